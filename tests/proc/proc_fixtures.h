// Small rasters built in code for the resampling and processing tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel::test {

// A raster whose every used byte of row y, byte i is byteAt(i, y).
inline std::unique_ptr<TIEBitmap> MakeRaster(int w, int h, TPixelFormatId f,
                                             const std::function<uint8_t(int, int)>& byteAt) {
  auto b = std::make_unique<TIEBitmap>(w, h, f);
  const int used = int((int64_t(w) * b->BitsPerPixel() + 7) / 8);
  for (int y = 0; y < h; ++y) {
    uint8_t* r = b->RowPointer(y);
    for (int i = 0; i < used; ++i) r[i] = byteAt(i, y);
  }
  return b;
}

// A deterministic noisy raster.
inline std::unique_ptr<TIEBitmap> NoiseRaster(int w, int h, TPixelFormatId f, uint32_t seed = 1) {
  return MakeRaster(w, h, f, [seed](int i, int y) {
    uint32_t v = uint32_t(i) * 2654435761u ^ uint32_t(y) * 40503u ^ seed * 97u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return uint8_t(v >> 24);
  });
}

// The used bytes of every row, top to bottom (padding left out).
inline std::vector<uint8_t> UsedBytes(TIEBitmap& b) {
  std::vector<uint8_t> out;
  const int used = int((int64_t(b.Width()) * b.BitsPerPixel() + 7) / 8);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* r = b.RowPointer(y);
    out.insert(out.end(), r, r + used);
  }
  return out;
}

// The bytes of one row as a vector.
inline std::vector<int> RowValues(TIEBitmap& b, int y) {
  const int used = int((int64_t(b.Width()) * b.BitsPerPixel() + 7) / 8);
  const uint8_t* r = b.RowPointer(y);
  return std::vector<int>(r, r + used);
}

}  // namespace vantrel::test
