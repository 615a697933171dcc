// Arbitrary coded data for the LZW decoder. Input: height byte, width byte, flags byte (bit 0
// interlaced, bits 1..3 palette depth - 1), then the stream from the code-size byte on.
// The block is an exact-size heap allocation so that ASan sees any stray access. Whatever was
// decoded must survive an encode/decode round trip at the given depth.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/core/stream.h"
#include "imaging/gif/giflzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  if (size < 3) return 0;
  const int height = 1 + data[0] % 32;
  const int width = 1 + data[1] % 32;
  const bool interlaced = data[2] & 1;
  const int bpp = 1 + ((data[2] >> 1) & 7);
  const size_t n = size_t(width) * size_t(height);

  // A stream with a little lead-in, so that "restored" and "at the start of the data" differ.
  auto file = std::make_unique<uint8_t[]>(size - 3 + 2);
  file[0] = 0x21;
  file[1] = 0xF9;
  std::memcpy(file.get() + 2, data + 3, size - 3);
  TIEMemoryStream stream(file.get(), size - 3 + 2);
  stream.SetPosition(2);

  auto pixels = std::make_unique<uint8_t[]>(n);
  std::memset(pixels.get(), 0, n);
  LzwDecodeImage(stream, height, width, interlaced, pixels.get());
  const int64_t end = stream.Position();
  if (end < 2 || end > stream.Size()) std::abort();

  // Round trip of the decoded block (indices reduced to the depth's range).
  const uint8_t mask = uint8_t((1u << (bpp < 2 ? 2 : bpp)) - 1);
  for (size_t i = 0; i < n; ++i) pixels[i] &= mask;
  TIEMemoryStream coded;
  LzwEncodeImage(coded, height, width, interlaced, pixels.get(), bpp);
  coded.SetPosition(0);
  auto back = std::make_unique<uint8_t[]>(n);
  std::memset(back.get(), 0xEE, n);
  LzwDecodeImage(coded, height, width, interlaced, back.get());
  if (coded.Position() != coded.Size() || std::memcmp(back.get(), pixels.get(), n) != 0) std::abort();
  return 0;
}
