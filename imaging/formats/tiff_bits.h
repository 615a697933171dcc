// Small bit helpers shared by the TIFF reader and its decoders.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel {

// kBitReverse[b] is b with its bit order reversed (fill order 2).
inline constexpr std::array<uint8_t, 256> kBitReverse = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[i] = uint8_t(r);
  }
  return t;
}();

}  // namespace vantrel
