// Runs arbitrary bytes through the GIF reader: frame counting, parameters only, one raw frame
// (24-bit and native), and the composition of every frame up to the last.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/readers.h"
#include "imaging/gif/gif_reader.h"

using namespace vantrel;

namespace {

// Keeps single runs short: the reader accepts far larger pictures when the data supports them.
constexpr int64_t kHarnessMaxPixels = int64_t(1) << 22;

bool Small(const uint8_t* data, size_t size) {
  TIEMemoryStream s(data, size);
  TGifFileInfo info;
  if (!ScanGif(s, info, 256)) return true;
  int64_t w = info.screenWidth, h = info.screenHeight;
  if (w * h > kHarnessMaxPixels) return false;
  for (const TGifFrameInfo& f : info.frames) {
    w = std::max<int64_t>(w, f.width);
    h = std::max<int64_t>(h, f.height);
    if (w * h > kHarnessMaxPixels) return false;
  }
  return true;
}

void Read(const uint8_t* data, size_t size, int frameIndex, bool paramsOnly, bool native, bool compose) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.FrameIndex = frameIndex;
  params.NativePixelFormat = native;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  std::unique_ptr<TIEMask> mask;
  if (compose) {
    ReadGifStream(stream, bitmap, params, paramsOnly, progress, &mask);
  } else {
    int count = 0;
    ReadGifFrame(stream, bitmap, count, false, &mask, paramsOnly, progress, params);
  }
  if (mask && bitmap.HasPixels() && (mask->Width() != bitmap.Width() || mask->Height() != bitmap.Height())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIEMemoryStream counted(data, size);
  const int count = GifFrameCountOfStream(counted);
  const int pick = size > 0 ? data[size - 1] % 8 : 0;
  Read(data, size, pick, true, false, false);
  Read(data, size, pick, true, false, true);
  if (!Small(data, size)) return 0;
  Read(data, size, pick, false, false, false);
  Read(data, size, pick, false, true, false);
  Read(data, size, std::min(std::max(count - 1, 0), 255), false, false, true);
  return 0;
}
