// Device-independent bitmaps of metafile records (BITMAPINFO + bits), decoded with our own BMP
// reader into 24-bit rasters and turned into cairo surfaces.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "imaging/core/bitmap.h"
#include "imaging/core/types.h"

namespace vantrel::metacanvas {

// Width and height the information header declares (false when it is too short or absurd).
bool DibDimensions(const uint8_t* info, size_t infoSize, int64_t& width, int64_t& height);

// Size of the information part of a packed DIB (header, bit-field masks, colour table),
// clamped to `size`.
size_t PackedDibInfoSize(const uint8_t* dib, size_t size);

// The first colour-table entry of a packed DIB, else mid gray: what a pattern brush falls
// back to when its DIB cannot be decoded.
TBGR DibFallbackColour(const uint8_t* dib, size_t size);

// Decodes info + bits into an ie24RGB raster; false when nothing usable came out. Rows the
// reader could not finish stay as it left them.
bool DecodeDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, TIEBitmap& out);

// An RGB24 cairo surface holding the w x h block of an ie24RGB raster at x, y (in range);
// null when cairo cannot make it.
cairo_surface_t* SurfaceFromRaster(const TIEBitmap& raster, int x, int y, int w, int h);

}  // namespace vantrel::metacanvas
