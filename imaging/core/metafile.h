// Windows metafiles (WMF, EMF): header sizes and the raster size rules of the metafile loader.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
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

// MetafileSize on bytes in memory, plus the size of a WMF without a placeable header: the first
// window extent it sets.
bool MetafileSizeOfBytes(const uint8_t* data, size_t size, int& width, int& height, bool& enhanced);

struct TMetafileRequest {
  int Width = -1;   // -1 = not given
  int Height = -1;
  TBGR Background{255, 255, 255};
  bool Transparency = false;  // alpha 0 where the metafile draws nothing
};

// Sizes the metafile in bytes by the rules above and fills the record (format, 8 bits x 3
// channels, size, 300 dpi); with a bitmap, also draws it there as ie24RGB on the background
// colour. Done, or why not: the bytes are not a metafile with a size, the size is beyond the
// limits, or drawing failed or stopped early (Truncated; what was drawn stays in the bitmap).
TLoadOutcome RasterizeMetafile(const std::vector<uint8_t>& bytes, const TMetafileRequest& request, TIEBitmap* bitmap,
                       TIOParamsVals& params);

}  // namespace vantrel
