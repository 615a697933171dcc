// Camera RAW files against LibRaw's own dcraw emulator, developed as our reader develops them:
// the camera's white balance (-w), and LibRaw's defaults otherwise (AHD demosaic, sRGB, the
// BT.709 gamma curve, automatic brightening, 8-bit output). Besides the corpus, a few DNGs
// built here cover what its one file does not: other colour-filter layouts, packed samples,
// a black level, a colour matrix with an as-shot white, and rotated pictures.
#include <gtest/gtest.h>

#include <cmath>

#include "reference/reference_check.h"
#include "support/test_support.h"
#include "tiff/tiff_fixtures.h"

namespace vantrel::test::reference {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDcrawEmu = "/usr/bin/dcraw_emu";

// dcraw_emu writes a PPM; ImageMagick turns that into PAM.
std::vector<std::string> Reference(const fs::path& file) {
  const std::string script = std::string("t=$(mktemp --suffix=.ppm) && ") + kDcrawEmu +
                             " -w -Z - \"$1\" >\"$t\" && /usr/bin/convert \"PPM:$t\" -depth 8 PAM:-; "
                             "r=$?; rm -f \"$t\"; exit $r";
  return {"/bin/sh", "-c", script, "sh", file.string()};
}

TEST(Reference, Raw) {
  if (!fs::exists(kDcrawEmu)) GTEST_SKIP() << kDcrawEmu << " not installed (libraw-bin, scripts/setup); skipping raw";
  FormatCheck check("raw", Reference);
  CheckFormat(check);
}

// A DNG of one colour-filter raw picture.
struct DngLayout {
  const char* name;
  int width, height;
  const char* cfa;    // the 2x2 pattern, row by row: "RGGB", ...
  int bits;           // 16: one word per sample; otherwise packed, rows starting on a byte
  int black, white;
  int orientation;    // the TIFF orientation
  bool colourMatrix;  // a camera colour matrix and an as-shot white; else neither
};

// A scene with smooth ramps and sharp edges, values 0..1 (colour 0 red, 1 green, 2 blue).
double Scene(int x, int y, int colour, int width, int height) {
  const bool block = ((x / 8) + (y / 6)) % 2 == 0;
  switch (colour) {
    case 0:
      return 0.5 + 0.45 * std::sin(x / 5.0);
    case 1:
      return 0.1 + 0.8 * y / double(height) * (block ? 1.0 : 0.6);
    default:
      return 0.15 + 0.7 * x / double(width) * (block ? 0.5 : 1.0);
  }
}

std::vector<uint8_t> Mosaic(const DngLayout& d) {
  std::vector<uint8_t> out;
  for (int y = 0; y < d.height; ++y) {
    uint64_t acc = 0;
    int held = 0;
    for (int x = 0; x < d.width; ++x) {
      const char c = d.cfa[(y % 2) * 2 + x % 2];
      const int colour = c == 'R' ? 0 : c == 'G' ? 1 : 2;
      const auto v = uint32_t(std::lround(d.black + Scene(x, y, colour, d.width, d.height) * (d.white - d.black)));
      if (d.bits == 16) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        continue;
      }
      acc = (acc << d.bits) | v;
      for (held += d.bits; held >= 8; held -= 8) out.push_back(uint8_t(acc >> (held - 8)));
    }
    if (held > 0) out.push_back(uint8_t(acc << (8 - held)));
  }
  return out;
}

// RATIONAL (5) or SRATIONAL (10) values as little-endian bytes.
std::vector<uint8_t> Rationals(std::initializer_list<std::pair<int32_t, int32_t>> values) {
  std::vector<uint8_t> b;
  for (auto [num, den] : values)
    for (int32_t v : {num, den})
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return b;
}

std::vector<uint8_t> BuildDng(const DngLayout& d) {
  TiffBuilder tiff;
  TiffPage& page = tiff.Page(d.width, d.height, d.bits, 1, 32803);
  std::vector<uint8_t> pattern;
  for (int i = 0; i < 4; ++i) pattern.push_back(d.cfa[i] == 'R' ? 0 : d.cfa[i] == 'G' ? 1 : 2);
  page.Long(254, {0})
      .Ascii(271, "Vantrel")
      .Ascii(272, "Reference DNG")
      .Short(274, {uint32_t(d.orientation)})
      .Raw(50706, 1, {1, 4, 0, 0})
      .Ascii(50708, "Vantrel Reference DNG")
      .Short(33421, {2, 2})
      .Raw(33422, 1, pattern)
      .Long(50714, {uint32_t(d.black)})
      .Long(50717, {uint32_t(d.white)})
      .Strips({Mosaic(d)});
  if (d.colourMatrix) {
    page.Raw(50721, 10,
             Rationals({{8200, 10000}, {-2400, 10000}, {-800, 10000},
                        {-4300, 10000}, {12100, 10000}, {2000, 10000},
                        {-900, 10000}, {1800, 10000}, {6200, 10000}}))
        .Short(50778, {21})  // D65
        .Raw(50728, 5, Rationals({{480, 1000}, {1000, 1000}, {690, 1000}}));
  }
  return tiff.Build();
}

TEST(Reference, RawBuiltDngs) {
  if (!fs::exists(kDcrawEmu)) GTEST_SKIP() << kDcrawEmu << " not installed (libraw-bin, scripts/setup); skipping raw";
  const DngLayout layouts[] = {
      {"rggb-16-matrix", 64, 48, "RGGB", 16, 0, 65535, 1, true},
      {"bggr-12-packed-black-rot90", 61, 45, "BGGR", 12, 256, 4095, 6, true},
      {"gbrg-14-rot180", 50, 40, "GBRG", 16, 0, 16383, 3, false},
      {"grbg-10-packed-rot270", 47, 33, "GRBG", 10, 64, 1023, 8, true},
  };
  const FormatCheck check("raw", Reference);
  TempDir dir;
  for (const DngLayout& layout : layouts) {
    const fs::path file = dir / (std::string(layout.name) + ".dng");
    WriteFileBytes(file, BuildDng(layout));
    std::string detail;
    const Outcome outcome = CompareBuiltFile(check, file, &detail);
    EXPECT_TRUE(outcome == Outcome::Match) << layout.name << ": " << OutcomeName(outcome) << " " << detail;
  }
}

}  // namespace
}  // namespace vantrel::test::reference
