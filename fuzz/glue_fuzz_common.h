// Shared driver of the library-glue fuzz targets: smaller decode limits, then the reader in
// parameters-only mode and in full loads with different record requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/core/glue_limits.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

namespace vantrel::fuzz {

inline void UseFuzzLimits() {
  TDecodeLimits& l = DecodeLimits();
  l.MaxWidth = 4096;
  l.MaxHeight = 4096;
  l.MaxPixelBytes = uint64_t(48) << 20;
}

template <typename Setup>
inline void RunReader(TReadProc reader, const uint8_t* data, size_t size, bool paramsOnly, Setup setup) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  setup(params);
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  reader(stream, bitmap, params, paramsOnly, progress, nullptr);
  if (bitmap.HasPixels()) {
    // Touch the first and last rows so that a short allocation shows up.
    volatile uint8_t sink = bitmap.RowPointer(0)[0];
    sink = bitmap.RowPointer(bitmap.Height() - 1)[bitmap.RowBytes() - 1];
    (void)sink;
  }
}

}  // namespace vantrel::fuzz
