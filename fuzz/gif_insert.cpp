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

  // The copy: when complete it is a GIF holding exactly `count` images.
  std::vector<uint8_t> copy;
  bool complete = false, isGif = false;
  {
    TIEMemoryStream in(data, size);
    TIOParamsVals p = params;
    const int count = BuildGifInsertion(in, frame, p, progress, copy, complete, isGif);
    if (complete) {
      if (copy.size() < 14 || std::memcmp(copy.data(), "GIF89a", 6) != 0 || copy.back() != 0x3B) __builtin_trap();
      TIEMemoryStream back(copy.data(), copy.size());
      if (GifFrameCountOfStream(back) != count) __builtin_trap();
    }
  }

  // In place: a stream is rewritten only with a complete copy.
  aborting = false;
  TIEMemoryStream stream(std::vector<uint8_t>(data, data + size));
  InsertGifFrameStream(stream, frame, params, progress);
  const std::vector<uint8_t>& out = stream.Bytes();
  if (complete ? out != copy : (out.size() != size || (size > 0 && std::memcmp(out.data(), data, size) != 0)))
    __builtin_trap();

  std::vector<uint8_t> looped;
  if (complete && SetGifLoopCountBytes(out, 0, params.GifScreenWidth, params.GifScreenHeight, looped)) {
    TIEMemoryStream a(out.data(), out.size()), b(looped.data(), looped.size());
    if (GifFrameCountOfStream(a) != GifFrameCountOfStream(b)) __builtin_trap();
  }
  return 0;
}
