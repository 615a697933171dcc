// Runs arbitrary bytes through the PNM reader: parameters only, then full loads (with and without mask and native formats).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/readers.h"

using namespace vantrel;

namespace {

void Run(const uint8_t* data, size_t size, bool paramsOnly, bool variant) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.FrameIndex = size > 0 ? data[size - 1] % 4 : 0;
  params.NativePixelFormat = variant;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  std::unique_ptr<TIEMask> mask;
  ReadPnmStream(stream, bitmap, params, paramsOnly, progress, variant ? nullptr : &mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size, true, false);
  Run(data, size, false, false);
  Run(data, size, false, true);
  return 0;
}
