// Writes the fuzz seeds of the PCX, DCX, TGA, PNM and WBMP targets (fuzz/seeds/<name>/) from the
// same builders the tests use. Runs only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_stillreaders --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to load, so a seed that no longer exercises the decoder is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "still_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// The target is the folder below the seeds folder, the name is the file name in it and also the
// trace text, and the reader is the one that must accept the bytes.
struct Seed {
  const char* target;
  std::string name;
  Bytes bytes;
  TReadProc reader;
};

Bytes PcxSeed(int bits, int planes, int width, int height, int encoding) {
  PcxSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.planes = planes;
  s.encoding = encoding;
  // The header map holds 16 colours of three bytes. The largest value is 47 x 5 = 235, so nothing
  // wraps.
  for (int i = 0; i < 48; ++i) s.headerMap[size_t(i)] = uint8_t(i * 5);
  const int bpl = PcxBytesPerLine(s);
  Bytes lines;
  // Each row holds its planes one after another. Dividing i by 3 gives short runs, and the mask
  // clears the low four bits except in every fifth byte, which breaks some runs up. In row 1 of
  // plane 0 the first three bytes start as 7 x 13 = 0x5B and become 0x5B, 0x50, 0x50.
  for (int y = 0; y < height; ++y)
    for (int p = 0; p < planes; ++p)
      for (int i = 0; i < bpl; ++i) lines.push_back(uint8_t((i / 3 + y * 7 + p * 31) * 13 % 256 & (i % 5 == 0 ? 0xFF : 0xF0)));
  // Only the layout with 8 bits in one plane takes its colours from a 256-entry map, which is 768
  // bytes; the others use the header map or none.
  if (bits == 8 && planes == 1) {
    s.map256.resize(768);
    for (int i = 0; i < 768; ++i) s.map256[size_t(i)] = uint8_t(i * 7);
  }
  return MakePcx(s, lines);
}

Bytes TgaSeed(int type, int depth, int width, int height, int descriptor, int mapBits = 0) {
  TgaSpec s;
  s.type = type;
  s.depth = depth;
  s.width = width;
  s.height = height;
  s.descriptor = descriptor;
  // A mapBits of 0 means no colour map. Otherwise the map covers indices 2 to 7 only, while the
  // pixel values made below start at 0 and go on to 37, so the seed also holds indices on both
  // sides of the map.
  if (mapBits) {
    s.mapType = 1;
    s.mapFirst = 2;
    s.mapLength = 6;
    s.mapBits = mapBits;
    // The entry size is rounded up to whole bytes: 15 bits take 2 bytes, so six entries make 12.
    s.map.assign(size_t(6 * ((mapBits + 7) / 8)), 0x5A);
  }
  // At depth 1 the unit is a byte of eight packed pixels, and each row is padded to a whole byte:
  // 12 pixels give 2 units per row.
  const size_t vb = depth == 1 ? 1 : size_t(depth / 8);
  const size_t units = depth == 1 ? size_t((width + 7) / 8) : size_t(width);
  Bytes values;
  // Four neighbouring units share a value, so the run-length types have runs to encode. Units 4 to
  // 7 of a 24-bit picture all hold the bytes 37, 48, 59.
  for (size_t i = 0; i < units * size_t(height); ++i)
    for (size_t b = 0; b < vb; ++b) values.push_back(uint8_t((i / 4) * 37 + b * 11));
  // The run-length types of TGA are 9, 10 and 11, the raw ones 1, 2 and 3, so comparing with 9 is
  // enough.
  return MakeTga(s, type >= 9 ? TgaRle(values, vb) : values);
}

std::vector<Seed> Seeds() {
  std::vector<Seed> s;
  struct PcxCase {
    int bits, planes;
  };
  // Seven layouts in both encodings give 14 seeds. The width of 13 makes rows end inside a byte in
  // the layouts below 8 bits.
  for (PcxCase c : {PcxCase{8, 1}, PcxCase{4, 1}, PcxCase{2, 1}, PcxCase{1, 1}, PcxCase{8, 3}, PcxCase{1, 4}, PcxCase{1, 3}})
    for (int enc : {0, 1})
      s.push_back({"pcx", "b" + std::to_string(c.bits) + "p" + std::to_string(c.planes) + (enc ? "_rle.pcx" : "_raw.pcx"),
                   PcxSeed(c.bits, c.planes, 13, 5, enc), ReadPcxStream});
  // Three pages of different layout and size, so that the page index changes the decoder as well
  // as the offset.
  s.push_back({"dcx", "three_pages.dcx", MakeDcx({PcxSeed(8, 1, 6, 3, 1), PcxSeed(8, 3, 5, 2, 1), PcxSeed(1, 4, 9, 2, 1)}),
               ReadDcxStream});
  s.push_back({"dcx", "one_page.dcx", MakeDcx({PcxSeed(4, 1, 7, 4, 1)}), ReadDcxStream});
  // Bit 0x20 of the descriptor means top row first, 0x10 right to left, and the low four bits
  // count the alpha bits: 0x28 is top-down with 8 bits of alpha.
  s.push_back({"tga", "grey8_raw.tga", TgaSeed(3, 8, 9, 4, 0x20), ReadTgaStream});
  s.push_back({"tga", "grey8_rle.tga", TgaSeed(11, 8, 9, 4, 0), ReadTgaStream});
  s.push_back({"tga", "mapped15.tga", TgaSeed(1, 8, 7, 3, 0, 15), ReadTgaStream});
  s.push_back({"tga", "mapped32_rle.tga", TgaSeed(9, 8, 7, 3, 0x10, 32), ReadTgaStream});
  s.push_back({"tga", "rgb16_rle.tga", TgaSeed(10, 16, 6, 3, 0x30), ReadTgaStream});
  s.push_back({"tga", "rgb24_raw.tga", TgaSeed(2, 24, 6, 3, 0), ReadTgaStream});
  s.push_back({"tga", "rgba32_rle.tga", TgaSeed(10, 32, 6, 3, 0x28), ReadTgaStream});
  s.push_back({"tga", "greyalpha16.tga", TgaSeed(3, 16, 5, 2, 0x28), ReadTgaStream});
  s.push_back({"tga", "mono1_rle.tga", TgaSeed(11, 1, 12, 3, 0x10), ReadTgaStream});
  // The second row has no spaces between its digits, which plain PBM permits.
  s.push_back({"pnm", "p1.pbm", FromString("P1\n# c\n5 2\n1 0 1 0 1\n01010\n"), ReadPnmStream});
  s.push_back({"pnm", "p2.pgm", FromString("P2 3 2 15\n0 5 15\n15 5 0\n"), ReadPnmStream});
  s.push_back({"pnm", "p3.ppm", FromString("P3 2 2 255\n255 0 0 0 255 0\n0 0 255 9 9 9\n"), ReadPnmStream});
  // Ten pixels take two bytes per row, and the low six bits of the second byte are padding.
  s.push_back({"pnm", "p4.pbm", FromString(std::string("P4 10 2\n") + "\xA5\x40\x0F\xC0"), ReadPnmStream});
  s.push_back({"pnm", "p5.pgm", FromString(std::string("P5 3 2 200\n") + "\x01\x64\xC8\x00\x10\x20"), ReadPnmStream});
  // A maxval above 255 makes each sample two bytes, high byte first: 0x03E8 is 1000, 0x01F4 is
  // 500.
  s.push_back({"pnm", "p5_16.pgm", FromString(std::string("P5 2 1 1000\n") + "\x03\xE8\x01\xF4"), ReadPnmStream});
  s.push_back({"pnm", "p6.ppm", FromString(std::string("P6 2 1 255\n") + "\x0A\x14\x1E\xC8\x64\x32"), ReadPnmStream});
  s.push_back({"pnm", "p6_16.ppm", FromString(std::string("P6 1 1 65535\n") + "\x12\x34\xAB\xCD\xFF\xFF"), ReadPnmStream});
  s.push_back({"pnm", "p7_rgba.pam",
               FromString(std::string("P7\n# c\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
                          "\x0A\x14\x1E\x01\xC8\x64\x32\xFF\x01\x02\x03\x80\x40\x50\x60\x70"),
               ReadPnmStream});
  // The tuple type is spread over two lines, and the maxval of 1000 makes the samples 16-bit: two
  // pixels of two samples need 8 bytes.
  s.push_back({"pnm", "p7_greyalpha16.pam",
               FromString(std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1000\nTUPLTYPE GRAYSCALE\nTUPLTYPE _ALPHA\nENDHDR\n") +
                          "\x03\xE8\x01\xF4\x01\x10\x03\xE8"),
               ReadPnmStream});
  // The samples include zero bytes, so the string is built with an explicit length of 9; a plain
  // literal would end at the first zero.
  s.push_back({"pnm", "p7_bw.pam",
               FromString(std::string("P7\nWIDTH 9\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n") +
                          std::string("\x01\x00\x01\x01\x00\x00\x01\x00\x01", 9)),
               ReadPnmStream});
  s.push_back({"wbmp", "checker.wbmp", MakeWbmp(8, 8, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}), ReadWbmpStream});
  // A width of 140 does not fit the 7 bits of a single size byte in WBMP. Each row takes 18 bytes,
  // hence 36 for two rows.
  s.push_back({"wbmp", "wide.wbmp", MakeWbmp(140, 2, Bytes(36, 0xC3)), ReadWbmpStream});
  return s;
}

TEST(StillFuzzSeeds, WriteSeeds) {
  // Null when the variable is not set; the loop then checks that every seed loads and writes
  // nothing.
  const char* out = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& s : Seeds()) {
    SCOPED_TRACE(s.name);
    EXPECT_FALSE(RunReader(s.reader, s.bytes)->aborted);
    if (!out) continue;
    const std::filesystem::path dir = std::filesystem::path(out) / s.target;
    // Creates missing parent folders too and accepts a folder that already exists, so seeds can be
    // written over an earlier set.
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir / s.name, s.bytes);
  }
}

}  // namespace
}  // namespace vantrel::test
