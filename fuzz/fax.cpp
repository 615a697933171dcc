// Runs arbitrary bytes through each fax row decoder. The first three bytes choose the row
// width (1..4096), the fill order and the end-of-line recognition; the rest is the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/formats/tifccitt.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + ((data[0] | (data[1] << 8)) & 4095);
  const int fillOrder = (data[2] & 1) ? 2 : 1;
  const bool eol = data[2] & 2;
  const uint8_t* bits = data + 3;
  const int64_t n = int64_t(size) - 3;
  const int maxRows = 64;
  std::vector<uint8_t> row(size_t(width + 7) / 8), ref(row.size(), 0xFF);

  int64_t byte = 0;
  for (int r = 0; r < maxRows && byte < n; ++r) {
    int64_t used = DecodeCcittMHRow(row.data(), bits + byte, n - byte, fillOrder, width);
    if (used < 0 || used > n - byte) __builtin_trap();
    byte += used > 0 ? used : 1;
  }
  int64_t pos = 0;
  for (int r = 0; r < maxRows; ++r) {
    pos = DecodeCcitt1DRow(row.data(), bits, n, fillOrder, pos, width);
    if (pos < 0 || pos > n * 8) __builtin_trap();
  }
  pos = 0;
  std::vector<int32_t> changes;  // the reference row's changing elements as coded
  for (int r = 0; r < maxRows; ++r) {
    pos = DecodeCcitt2DRow(row.data(), bits, n, eol, fillOrder, pos, ref.data(), width, &changes);
    if (pos < 0 || pos > n * 8) __builtin_trap();
  }
  return 0;
}
