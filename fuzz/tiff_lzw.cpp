// Runs arbitrary bytes through the TIFF LZW row decoder. The first two bytes choose the row
// length (1..4096) and the fill order; the rest is the strip.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/formats/tiflzw.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rowBytes = 1 + (((data[0] << 8) | data[1]) & 4095);
  const int fillOrder = (data[0] & 0x80) ? 2 : 1;
  const uint8_t* strip = data + 2;
  const int64_t n = int64_t(size) - 2;
  TTiffLzwState* state = nullptr;
  // Enough rows to use most strips (at most 4 MiB of output, 20000 calls); every row must be readable.
  const int64_t rows = std::min<int64_t>(std::min<int64_t>(n * 8 / 9 * 4096, int64_t(4) << 20) / rowBytes, 20000) + 2;
  volatile uint8_t sink = 0;
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = TiffLzwDecodeRow(strip, n, rowBytes, state, fillOrder);
    if (!row) break;
    sink = sink ^ row[0] ^ row[rowBytes - 1];
  }
  TiffLzwDecodeRow(nullptr, 0, 0, state, fillOrder);
  return 0;
}
