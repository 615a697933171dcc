// Conversion of core rasters into Qt images for display.
#pragma once

#include <QImage>

namespace vantrel {
class TIEBitmap;
}

namespace vantrel::app {

// A copy of the raster as a 32-bit Qt image: ARGB32 (not premultiplied) when the raster has an
// alpha plane, RGB32 otherwise. An empty raster gives a null image. Safe on any thread as long
// as nobody writes to the raster meanwhile.
QImage ToQImage(const TIEBitmap& bitmap);

}  // namespace vantrel::app
