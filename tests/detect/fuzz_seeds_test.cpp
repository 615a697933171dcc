// Writes the fuzz seeds of the detect_load, bmp and ico targets (fuzz/seeds/<name>/) from the
// same builders the tests use. Runs only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_detect --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to be detected as meant (and to load, for the BMP and icon ones).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bmp/bmp_fixture.h"
#include "ico/ico_fixture.h"
#include "imaging/core/detect.h"
#include "imaging/core/imageio.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One file to write. The same bytes go under every folder in targets, and when mustLoad is set the
// test reads targets[0] to pick the loader, so a seed that must load needs at least one target
// with the deciding one first.
struct Seed {
  std::vector<const char*> targets;
  std::string name;
  Bytes bytes;
  int format;      // what detection must say
  bool mustLoad;   // through the detected format's stream loader
};

// Builds one bitmap whose pixels, palette and masks follow from the depth and compression. A
// negative height is kept in the header, where it means rows stored top to bottom.
Bytes Bmp(int bits, uint32_t compression, int width, int height, uint32_t headerSize = 40) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = compression;
  s.headerSize = headerSize;
  // PackRows needs a plain row count, so height -3 gives 3 rows here while the header keeps -3.
  const int rows = height < 0 ? -height : height;
  if (bits <= 8) {
    // The palette is full, 2 to the power of bits entries. The products wrap at 256: entry 7 has 7
    // * 37 = 259, stored as 3.
    for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(TBGR{uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i)});
  }
  // The fourth mask is alpha: zero for the 5-6-5 layout, the lowest byte for 32 bits.
  if (compression == 3) s.masks = bits == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F, 0}
                                             : std::vector<uint32_t>{0xFF000000, 0xFF0000, 0xFF00, 0xFF};
  // RLE8 stream for 6 x 3: a run of three 1s, three literal indices with a pad byte to keep the
  // even length, end of line, a jump by one column and one row, a run of two 5s, end of bitmap.
  // The RLE4 stream needs no pad byte, since its four literal pixels fill two bytes.
  if (compression == 1) s.pixels = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 1, 2, 5, 0, 1};
  else if (compression == 2) s.pixels = {3, 0x12, 0, 4, 0x45, 0x67, 0, 0, 5, 0x89, 0, 1};
  else s.pixels = PackRows(width, rows, bits, [&](int x, int r) { return uint32_t(x * 0x1F3D5B + r * 0x9E3779B9u); });
  return BuildBmp(s);
}

// Bit fields given explicitly, with an optional colour table of `tableSize` entries.
Bytes BmpWithMasks(int bits, uint32_t compression, uint32_t headerSize, std::vector<uint32_t> masks, int tableSize) {
  BmpSpec s;
  s.width = 5;
  s.height = 3;
  s.bits = bits;
  s.compression = compression;
  s.headerSize = headerSize;
  s.masks = std::move(masks);
  for (int i = 0; i < tableSize; ++i) s.palette.push_back(TBGR{uint8_t(i), uint8_t(i * 3), uint8_t(i * 5)});
  // The 5 and 3 must stay equal to the width and height set above, or the rows no longer match the
  // header.
  s.pixels = PackRows(5, 3, bits, [](int x, int r) { return uint32_t(x * 0x1F3D5B + r * 0x9E3779B9u); });
  return BuildBmp(s);
}

// Makes one image per bit count in a single directory; type 1 is an icon and type 2 a cursor.
Bytes Icon(int type, const std::vector<int>& bitCounts) {
  std::vector<DirSpec> entries;
  int size = 4;
  for (int bits : bitCounts) {
    DibSpec d;
    d.width = size;
    d.height = size;
    d.bits = bits;
    if (bits <= 8)
      for (int i = 0; i < (1 << bits); ++i) d.palette.push_back(TBGR{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
    // Multiplying spreads the value over all four bytes at 32 bits, so alpha varies too. The other
    // depths take the small number itself.
    d.pixel = [bits](int x, int y) { return uint32_t((x * 5 + y * 3) * (bits == 32 ? 0x01030507u : 1u)); };
    d.transparent = [](int x, int y) { return x == y; };
    DirSpec e = IconEntry(d);
    // A cursor entry holds its hot spot in the two words where an icon has planes and bit count.
    // The colour count is one byte, so 256 colours are stored as 256 & 0xFF = 0.
    if (type == 2) {
      e.word1 = 1;
      e.word2 = 2;
      e.colours = bits <= 8 ? (1 << bits) & 0xFF : 0;
    }
    entries.push_back(e);
    // Each image gets its own size: five bit counts give 4, 7, 10, 13 and 16 pixels.
    size += 3;
  }
  return BuildDirectory(type, entries);
}

// The string is built from a C literal, which ends at the first zero byte, so the texts passed in
// must not contain one.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Seed> Seeds() {
  std::vector<Seed> s;
  const std::vector<const char*> bmp = {"bmp", "detect_load"};
  s.push_back({bmp, "pal1.bmp", Bmp(1, 0, 13, 3), fmtBMP, true});
  s.push_back({bmp, "pal4.bmp", Bmp(4, 0, 7, 3), fmtBMP, true});
  s.push_back({bmp, "pal8_topdown.bmp", Bmp(8, 0, 5, -3), fmtBMP, true});
  s.push_back({bmp, "rgb16.bmp", Bmp(16, 0, 5, 2), fmtBMP, true});
  s.push_back({bmp, "rgb16_565.bmp", Bmp(16, 3, 5, 2), fmtBMP, true});
  s.push_back({bmp, "rgb24.bmp", Bmp(24, 0, 5, 3), fmtBMP, true});
  s.push_back({bmp, "rgba32_v5.bmp", Bmp(32, 3, 4, 2, 124), fmtBMP, true});
  s.push_back({bmp, "rgb32.bmp", Bmp(32, 0, 4, 2), fmtBMP, true});
  s.push_back({bmp, "rle8.bmp", Bmp(8, 1, 6, 3), fmtBMP, true});
  s.push_back({bmp, "rle4.bmp", Bmp(4, 2, 6, 3), fmtBMP, true});
  s.push_back({bmp, "core24.bmp", Bmp(24, 0, 3, 2, 12), fmtBMP, true});
  s.push_back({bmp, "core8.bmp", Bmp(8, 0, 3, 2, 12), fmtBMP, true});
  s.push_back({bmp, "rgba16_5551.bmp", BmpWithMasks(16, 3, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0), fmtBMP, true});
  // Compression 6 puts four masks, alpha included, after a 40-byte header.
  s.push_back({bmp, "rgba32_alpha_fields.bmp", BmpWithMasks(32, 6, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0),
               fmtBMP, true});
  // 16-bit pixels do not index a colour table, so these 256 entries only have to be stepped over.
  s.push_back({bmp, "rgb16_565_table.bmp", BmpWithMasks(16, 3, 40, {0xF800, 0x07E0, 0x001F}, 256), fmtBMP, true});
  const std::vector<const char*> ico = {"ico", "detect_load"};
  s.push_back({ico, "icon_all_depths.ico", Icon(1, {1, 4, 8, 24, 32}), fmtICO, true});
  s.push_back({ico, "icon_pal4.ico", Icon(1, {4}), fmtICO, true});
  s.push_back({ico, "cursor_pal1.cur", Icon(2, {1, 32}), fmtCUR, true});
  // Detection goes by content and must say BMP, yet the test loads this one through the icon
  // loader.
  s.push_back({{"ico"}, "bitmap_named_icon.ico", Bmp(24, 0, 3, 2), fmtBMP, true});

  // Headers of the other formats, so that detection's structural tests are explored.
  auto put16 = [](Bytes& b, size_t at, uint32_t v, bool big) {
    // Writes 42 as 0, 42 when big and as 42, 0 otherwise. Neither helper checks bounds, so the
    // buffer must already be long enough.
    b[at + (big ? 1 : 0)] = uint8_t(v);
    b[at + (big ? 0 : 1)] = uint8_t(v >> 8);
  };
  auto put32 = [](Bytes& b, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) b[at + size_t(big ? 3 - i : i)] = uint8_t(v >> (8 * i));
  };
  // The same small directory in both byte orders: 8 header bytes, a count of 3, then 12-byte
  // entries from offset 10 to 46. The zeros after them mean that no further directory follows.
  for (bool big : {false, true}) {
    Bytes t(64, 0);
    t[0] = t[1] = big ? 'M' : 'I';
    put16(t, 2, 42, big);
    put32(t, 4, 8, big);
    put16(t, 8, 3, big);
    const uint16_t tags[3][2] = {{256, 4}, {257, 4}, {262, 2}};
    for (int i = 0; i < 3; ++i) {
      put16(t, 10 + size_t(i) * 12, tags[i][0], big);
      put16(t, 12 + size_t(i) * 12, 3, big);
      put32(t, 14 + size_t(i) * 12, 1, big);
      // A short value sits at the start of the 4-byte value field in either byte order, hence a
      // 16-bit write at offset 18.
      put16(t, 18 + size_t(i) * 12, tags[i][1], big);
    }
    s.push_back({{"detect_load"}, big ? "tiff_mm_header.tif" : "tiff_ii_header.tif", t, fmtTIFF, false});
  }
  s.push_back({{"detect_load"}, "pnm_p6.ppm", Text("P6\n# c\n2 1\n255\n\x0A\x14\x1E\xC8\x64\x32"), fmtPXM, false});
  s.push_back({{"detect_load"}, "pnm_p7.pam",
               Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x0A\x14\x1E\x01\xC8\x64\x32\xFF"),
               fmtPXM, false});
  {
    // 18 header bytes and 2 x 1 pixels of 3 bytes. The format has no signature at its start, so
    // the header fields must be plausible.
    Bytes t(18 + 6, 0);
    t[2] = 2;
    t[12] = 2;
    t[14] = 1;
    t[16] = 24;
    s.push_back({{"detect_load"}, "tga_rgb24.tga", t, fmtTGA, false});
  }
  {
    // The placeable header takes 22 bytes; the ordinary one follows with type 1 and its length of
    // 9 words.
    Bytes w(40, 0);
    put32(w, 0, 0x9AC6CDD7, false);
    put16(w, 22, 1, false);
    put16(w, 24, 9, false);
    s.push_back({{"detect_load"}, "wmf_placeable.wmf", w, fmtWMF, false});
  }
  {
    Bytes p(40, 0);
    std::copy_n("8BPS", 4, p.begin());
    put16(p, 4, 1, true);
    put16(p, 12, 3, true);
    put16(p, 22, 8, true);
    put16(p, 24, 3, true);
    s.push_back({{"detect_load"}, "psd_header.psd", p, fmtPSD, false});
  }
  {
    // The page table starts at 4: one offset, 12, just past the zero that ends the table.
    Bytes d(16, 0);
    put32(d, 0, 0x3ADE68B1, false);
    put32(d, 4, 12, false);
    s.push_back({{"detect_load"}, "dcx_table.dcx", d, fmtDCX, false});
  }
  s.push_back({{"detect_load"}, "jpeg_soi.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0}, fmtJPEG, false});
  s.push_back({{"detect_load"}, "gif_header.gif",
               Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, ';'}, fmtGIF, false});
  return s;
}

// The checks run in every test run. They do not stop the loop, so a seed that fails one is still
// written when the variable is set.
TEST(DetectFuzzSeeds, WriteSeeds) {
  const char* out = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    TIEMemoryStream probe(seed.bytes.data(), seed.bytes.size());
    EXPECT_EQ(DetectStreamFormat(probe), seed.format);
    if (seed.mustLoad) {
      TIEBitmap bitmap;
      TImageIO io(&bitmap);
      // A new stream, so that loading starts at the first byte wherever detection left the probe.
      TIEMemoryStream stream(seed.bytes.data(), seed.bytes.size());
      const bool viaIcon = std::string(seed.targets[0]) == "ico" && seed.format == fmtBMP;
      io.LoadFromStreamFormat(stream, viaIcon ? fmtICO : seed.format);
      EXPECT_FALSE(io.Aborting());
      EXPECT_TRUE(bitmap.HasPixels());
    }
    if (!out) continue;
    for (const char* target : seed.targets) {
      const std::filesystem::path dir = std::filesystem::path(out) / target;
      std::filesystem::create_directories(dir);
      WriteFileBytes(dir / seed.name, seed.bytes);
    }
  }
}

}  // namespace
}  // namespace vantrel::test
