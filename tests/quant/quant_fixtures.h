// Pictures built in code for the quantizer tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/core/bitmap.h"

namespace vantrel::test {

// An ie24RGB picture whose pixel (x, y) is colour(x, y).
inline std::unique_ptr<TIEBitmap> MakePicture(int width, int height, const std::function<TBGR(int, int)>& colour) {
  auto bmp = std::make_unique<TIEBitmap>(width, height, ie24RGB);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bmp->RowPointer(y);
    for (int x = 0; x < width; ++x) {
      const TBGR c = colour(x, y);
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
    }
  }
  return bmp;
}

// A deterministic colourful picture: smooth gradients plus hashed noise (many distinct colours).
inline std::unique_ptr<TIEBitmap> MakePhotoLike(int width, int height, uint32_t seed = 1) {
  return MakePicture(width, height, [=](int x, int y) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const int noise = int(h & 31) - 16;
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return TBGR{clamp(x * 255 / (width > 1 ? width - 1 : 1) + noise),
                clamp(y * 255 / (height > 1 ? height - 1 : 1) + noise / 2),
                clamp(((x + y) * 97) % 256 - noise)};
  });
}

inline int32_t Packed(uint8_t r, uint8_t g, uint8_t b) { return PackBGR(TBGR{b, g, r}); }

}  // namespace vantrel::test
