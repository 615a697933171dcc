// Shared driver of the still-reader fuzz targets: the reader in parameters-only mode, then a
// full load with an alpha mask, then a native-format load without one. The last byte of the
// input picks the frame or page, so multi-page readers get every index.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/readers.h"

namespace vantrel::fuzz {

inline void RunStillReaderOnce(TReadProc reader, const uint8_t* data, size_t size, bool paramsOnly, bool native) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.FrameIndex = size > 0 ? data[size - 1] % 4 : 0;
  params.NativePixelFormat = native;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  std::unique_ptr<TIEMask> mask;
  reader(stream, bitmap, params, paramsOnly, progress, native ? nullptr : &mask);
}

inline void RunStillReader(TReadProc reader, const uint8_t* data, size_t size) {
  RunStillReaderOnce(reader, data, size, true, false);
  RunStillReaderOnce(reader, data, size, false, false);
  RunStillReaderOnce(reader, data, size, false, true);
}

}  // namespace vantrel::fuzz
