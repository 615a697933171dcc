// Inserts a small frame into arbitrary bytes taken as a GIF file in memory, then adds the
// looping extension and reads the result back. A completed insertion must give a GIF.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/readers.h"
#include "imaging/gif/gif_insert.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t last = size > 0 ? data[size - 1] : 0;
  // The frame: 1..8 x 1..4 pixels, with or without an alpha plane, 1 or 8 bits.
  const int w = 1 + (last & 7), h = 1 + ((last >> 3) & 3);
  TIEBitmap frame(w, h, ie24RGB);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame.RowPointer(y);
    for (int x = 0; x < w * 3; ++x) row[x] = uint8_t(size > 0 ? data[size_t(y * w * 3 + x) % size] : x);
  }
  if (last & 0x20) frame.SetAlphaAt(0, 0, 0);

  TIOParamsVals params;
  params.FrameIndex = (last >> 6) & 3;
  params.SampleBits = (last & 0x10) ? 1 : 8;
  params.GifLeft = w;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;

  std::vector<uint8_t> copy(data, data + size);
  TIEMemoryStream stream(std::move(copy));
  const int count = InsertGifFrameStream(stream, frame, params, progress);
  const std::vector<uint8_t>& out = stream.Bytes();
  if (count > 0 && (out.size() < 14 || std::memcmp(out.data(), "GIF89a", 6) != 0)) __builtin_trap();
  if (count == 0 && !(out.size() == size && (size == 0 || std::memcmp(out.data(), data, size) == 0))) __builtin_trap();

  std::vector<uint8_t> looped;
  if (SetGifLoopCountBytes(out, 0, params.GifScreenWidth, params.GifScreenHeight, looped)) {
    TIEMemoryStream back(looped.data(), looped.size());
    const int again = GifFrameCountOfStream(back);
    if (count > 0 && again != count) __builtin_trap();
  }
  return 0;
}
