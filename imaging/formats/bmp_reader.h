// The BMP reader with its full set of switches (the icon reader hands "BM" files to it).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imaging/core/reader.h"

namespace vantrel {

struct TBmpReadOptions {
  int64_t byteCount = 0;     // bytes the bitmap occupies, 0 when unknown
  bool ignoreAlpha = true;   // skip the fourth byte of 32-bit pixels
  bool headerless = false;   // the stream starts with the information header
  bool paramsOnly = false;   // fill the record only
};

void ReadBmpStreamEx(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, std::unique_ptr<TIEMask>* mask,
                     const TBmpReadOptions& options, ProgressRecord& progress);

// Whether a raster of rasterBytes is a sane allocation for a file that holds availableBytes
// of pixel data: small rasters always are (truncated files still load what they hold);
// larger ones may expand the data at most 1024-fold, and never beyond kMaxRasterBytes.
inline bool RasterFitsStream(int64_t rasterBytes, int64_t availableBytes) {
  constexpr int64_t kAlwaysAllowed = int64_t(4) << 20;
  constexpr int64_t kMaxExpansion = 1024;
  if (rasterBytes < 0 || uint64_t(rasterBytes) > kMaxRasterBytes) return false;
  return rasterBytes <= kAlwaysAllowed || rasterBytes / kMaxExpansion <= availableBytes;
}

// An alpha mask of width x height in *mask, every pixel opaque, for a reader to fill; null (and
// *mask emptied) when it cannot be allocated.
TIEMask* NewOpaqueMask(int width, int height, std::unique_ptr<TIEMask>* mask);

// Allocates a width x height raster of format for a file whose stored rows take fileRowBytes,
// when it fits the decode limits for the availableBytes of data; otherwise fails the load as
// over the limits or out of memory, naming the format by what.
bool AllocateRasterFor(TIEBitmap& bitmap, int width, int height, TPixelFormatId format, int64_t fileRowBytes,
                       int64_t availableBytes, std::string_view what, ProgressRecord& progress);

}  // namespace vantrel
