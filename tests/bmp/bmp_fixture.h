// Builds small BMP files (and DIB images for icons) byte by byte for the reader tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel::test {

inline void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

inline int StoredRowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Stored rows in file order from a per-pixel value (an index, or a packed pixel of bits/8
// bytes, little-endian); the caller says which picture row a stored row holds.
inline std::vector<uint8_t> PackRows(int width, int rows, int bits, const std::function<uint32_t(int x, int row)>& value) {
  const int rowBytes = StoredRowBytes(width, bits);
  std::vector<uint8_t> out(size_t(rowBytes) * rows, 0);
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = out.data() + size_t(r) * rowBytes;
    for (int x = 0; x < width; ++x) {
      uint32_t v = value(x, r);
      if (bits < 8) {
        int bit = x * bits;
        row[bit / 8] |= uint8_t((v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
      } else {
        for (int b = 0; b < bits / 8; ++b) row[x * (bits / 8) + b] = uint8_t(v >> (8 * b));
      }
    }
  }
  return out;
}

struct BmpSpec {
  int width = 2;
  int height = 2;  // stored as given; negative means top-down
  int bits = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  std::vector<TBGR> palette;    // written as 4-byte entries (3-byte for the core header)
  int colorsUsed = -1;          // -1: the palette's size (0 for a core header)
  std::vector<uint32_t> masks;  // red, green, blue[, alpha]: in the header for >= 52 bytes, else after it
  int32_t ppm = 2835;           // 72 dpi
  std::vector<uint8_t> pixels;  // stored pixel data
  bool fileHeader = true;
  uint32_t dataOffset = 0xFFFFFFFF;  // default: where the pixels start
};

inline std::vector<uint8_t> BuildBmp(const BmpSpec& s) {
  std::vector<uint8_t> out;
  if (s.fileHeader) {
    out.insert(out.end(), {'B', 'M'});
    PutLe32(out, 0);  // file size, patched below
    PutLe32(out, 0);
    PutLe32(out, 0);  // data offset, patched below
  }
  const size_t headerAt = out.size();
  if (s.headerSize == 12) {
    PutLe32(out, 12);
    PutLe16(out, uint32_t(s.width));
    PutLe16(out, uint32_t(s.height));
    PutLe16(out, 1);
    PutLe16(out, uint32_t(s.bits));
    for (const TBGR& c : s.palette) out.insert(out.end(), {c.b, c.g, c.r});
  } else {
    std::vector<uint8_t> h;
    PutLe32(h, s.headerSize);
    PutLe32(h, uint32_t(s.width));
    PutLe32(h, uint32_t(s.height));
    PutLe16(h, 1);
    PutLe16(h, uint32_t(s.bits));
    PutLe32(h, s.compression);
    PutLe32(h, uint32_t(s.pixels.size()));
    PutLe32(h, uint32_t(s.ppm));
    PutLe32(h, uint32_t(s.ppm));
    PutLe32(h, uint32_t(s.colorsUsed >= 0 ? s.colorsUsed : int(s.palette.size())));
    PutLe32(h, 0);
    const bool masksInHeader = s.headerSize >= 52 && s.headerSize != 64;
    if (masksInHeader)
      for (uint32_t m : s.masks) PutLe32(h, m);
    h.resize(s.headerSize, 0);
    out.insert(out.end(), h.begin(), h.end());
    if (!masksInHeader)
      for (uint32_t m : s.masks) PutLe32(out, m);
    for (const TBGR& c : s.palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  (void)headerAt;
  const size_t dataAt = out.size();
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  if (s.fileHeader) {
    SetLe32(out, 2, uint32_t(out.size()));
    SetLe32(out, 10, s.dataOffset == 0xFFFFFFFF ? uint32_t(dataAt) : s.dataOffset);
  }
  return out;
}

}  // namespace vantrel::test
