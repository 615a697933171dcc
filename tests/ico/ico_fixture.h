// Builds small icon and cursor files (directory plus device-independent-bitmap images).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bmp/bmp_fixture.h"

namespace vantrel::test {

// One image of an icon or cursor file: a 40-byte header (height doubled), colour table,
// colour bitmap and AND mask, rows bottom-up. Pixel functions take picture coordinates.
struct DibSpec {
  // The defaults make a 4 x 4, 4-bit image, all index 0 and fully opaque, with an empty palette.
  int width = 4;
  int height = 4;
  int bits = 4;
  // Lets the header claim another depth than the one the pixels are packed with.
  int headerBits = -1;  // -1: bits
  std::vector<TBGR> palette;
  std::function<uint32_t(int x, int y)> pixel = [](int, int) { return 0u; };
  std::function<bool(int x, int y)> transparent = [](int, int) { return false; };
  bool withMask = true;
  int32_t ppm = 0;
};

inline std::vector<uint8_t> BuildDib(const DibSpec& s) {
  std::vector<uint8_t> out;
  PutLe32(out, 40);
  PutLe32(out, uint32_t(s.width));
  PutLe32(out, uint32_t(s.height * 2));
  PutLe16(out, 1);
  PutLe16(out, uint32_t(s.headerBits >= 0 ? s.headerBits : s.bits));
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, uint32_t(s.ppm));
  PutLe32(out, uint32_t(s.ppm));
  // The header's colour count stays 0 however long the palette is.
  PutLe32(out, 0);
  PutLe32(out, 0);
  for (const TBGR& c : s.palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
  // Row r counts from the bottom, as stored: with a height of 4, r = 0 asks for y = 3.
  auto colour = PackRows(s.width, s.height, s.bits, [&](int x, int r) { return s.pixel(x, s.height - 1 - r); });
  out.insert(out.end(), colour.begin(), colour.end());
  if (s.withMask) {
    auto mask = PackRows(s.width, s.height, 1, [&](int x, int r) { return uint32_t(s.transparent(x, s.height - 1 - r)); });
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

// One directory entry and its image bytes. Its fields are written as given, so a test can make
// them contradict the image; a negative offsetOverride means the true offset.
struct DirSpec {
  int widthByte = 4, heightByte = 4, colours = 0;
  int word1 = 1, word2 = 4;  // icons: planes, bit count; cursors: hot spot
  std::vector<uint8_t> image;
  int64_t offsetOverride = -1;
};

inline std::vector<uint8_t> BuildDirectory(int type, const std::vector<DirSpec>& entries) {
  std::vector<uint8_t> out;
  PutLe16(out, 0);
  PutLe16(out, uint32_t(type));
  PutLe16(out, uint32_t(entries.size()));
  // Images follow the 6-byte header and the 16-byte entries, so a single image starts at 22 and
  // the first of three at 54.
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const DirSpec& e : entries) {
    out.insert(out.end(), {uint8_t(e.widthByte), uint8_t(e.heightByte), uint8_t(e.colours), 0});
    PutLe16(out, uint32_t(e.word1));
    PutLe16(out, uint32_t(e.word2));
    PutLe32(out, uint32_t(e.image.size()));
    PutLe32(out, e.offsetOverride >= 0 ? uint32_t(e.offsetOverride) : offset);
    // Advances even when an entry's offset is overridden, so the other entries still point at
    // their images.
    offset += uint32_t(e.image.size());
  }
  for (const DirSpec& e : entries) out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

// Makes an entry that agrees with its image; a width of 256 becomes 0, as the format wants. The
// image is built at once, so later changes to dib do not reach the entry. word2 takes the packed
// depth, not headerBits.
inline DirSpec IconEntry(const DibSpec& dib) {
  DirSpec e;
  e.widthByte = dib.width & 0xFF;
  e.heightByte = dib.height & 0xFF;
  e.word2 = dib.bits;
  e.image = BuildDib(dib);
  return e;
}

}  // namespace vantrel::test
