// Runs arbitrary bytes through the TIFF reader: the page count, then every page (up to 8)
// parameters-only and fully, with a mask place, and once more with native pixel formats.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/readers.h"

using namespace vantrel;

namespace {

void Run(const uint8_t* data, size_t size, int page, bool paramsOnly, bool native) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.SetFrameIndex(page);
  params.NativePixelFormat = native;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  std::unique_ptr<TIEMask> mask;
  ReadTiffStream(stream, bitmap, params, paramsOnly, progress, native ? nullptr : &mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIEMemoryStream counter(data, size);
  const int pages = std::min(TiffPageCount(counter), 8);
  for (int page = 0; page < std::max(pages, 1); ++page) {
    Run(data, size, page, true, false);
    Run(data, size, page, false, false);
  }
  Run(data, size, 0, false, true);
  return 0;
}
