// Windows metafiles (WMF, EMF): header sizes and the raster size rules of the metafile loader.
#pragma once

#include <cstdint>

#include "imaging/core/stream.h"

namespace vantrel {

// The largest side a metafile is rasterised at.
inline constexpr int kMetafileMaxSide = 8000;

// The picture size a metafile declares, in pixels at 96 dpi: a placeable WMF from its bounding
// box and units per inch, an EMF from its frame (0.01 mm). False when the stream holds neither
// or declares no size (a plain WMF carries none). enhanced tells which kind it is.
bool MetafileSize(TIEStream& stream, int& width, int& height, bool& enhanced);

// The raster size for a metafile of mw x mh asked at w x h (-1 = not given): both given are
// used as they are, one given keeps the proportion, neither keeps the metafile's size; then a
// side above 8000 becomes 8000 with the other in proportion. False when mw or mh is not above 0.
bool MetafileRasterSize(int64_t mw, int64_t mh, int requestedWidth, int requestedHeight, int& width, int& height);

}  // namespace vantrel
