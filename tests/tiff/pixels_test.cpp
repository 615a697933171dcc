// Row production and conversion: every conversion rule, unpacking, predictor, strips, tiles,
// planes and alpha.
#include <gtest/gtest.h>

#include <functional>

#include "tiff/tiff_fixtures.h"

namespace vantrel::test {
namespace {

// Builds a TIFF colour map as three runs of size values: the reds, then the greens, then the
// blues. TBGR lists blue first, so entry 5 of {40, 50, 60} in a map of 16 sets map[5] = 60,
// map[21] = 50 and map[37] = 40. Entries not listed stay black. The size has to be 2 to the power
// of the page's bits per sample, or the greens and blues land at the wrong offsets.
std::vector<uint32_t> MapWith(std::initializer_list<std::pair<int, TBGR>> entries, int size = 256) {
  std::vector<uint32_t> map(size_t(3 * size), 0);
  for (auto [i, c] : entries) {
    map[size_t(i)] = c.r;
    map[size_t(size + i)] = c.g;
    map[size_t(2 * size + i)] = c.b;
  }
  return map;
}

// A load without a mask counts as fully opaque, so cases with and without alpha can share one
// check. Only row 0 is read, which is enough for pages one row high.
uint8_t AlphaAt(const TiffLoad& l, int x) { return l.mask ? l.mask->RowPointer(0)[x] : 255; }

// Builds a 2 x 1 page per case and checks the second pixel, so a wrong pixel stride or bit offset
// shows up as a wrong colour.
TEST(TiffConversion, EveryRuleOnOneRow) {
  struct Case {
    const char* name;
    int photometric, spp, bps;
    std::vector<uint8_t> row;  // two pixels
    // Asks the loader to keep the stored layout where a bitmap format exists for it; otherwise the
    // row is converted to 24-bit colour.
    bool native;
    // Adds the tags a case needs beyond the basic ones, such as the colour map (320), extra
    // samples (338) or YCbCr subsampling (530). It is null when none are needed.
    std::function<void(TiffPage&)> edit;
    TPixelFormatId format;
    TBGR pixel1;  // colour of the second pixel
    uint8_t alpha1;
  };
  // Results are truncated, not rounded. Associated alpha 128 turns 100 into 100 * 255 / 128 = 199
  // and 50 into 99, while 200 would give 398 and is clamped to 255. The 5-5-5 word 0x7C1F has red
  // and blue at 31, and 31 * 8 = 248. In the 2 x 1 YCbCr row the pixels have luma 100 and 200 and
  // share Cb 128 and Cr 228, so the second has red 200 + 140 clamped to 255.
  const Case cases[] = {
      {"RGB", 2, 3, 8, {1, 2, 3, 10, 20, 30}, false, nullptr, ie24RGB, {30, 20, 10}, 255},
      {"RGBA", 2, 4, 8, {1, 2, 3, 4, 10, 20, 30, 40}, false, nullptr, ie24RGB, {30, 20, 10}, 40},
      {"associated alpha divides, clamped at 255", 2, 5, 8, {0, 0, 0, 0, 0, 100, 50, 200, 128, 9}, false,
       [](TiffPage& p) { p.Short(338, {1, 0}); }, ie24RGB, {255, 99, 199}, 128},
      {"unassociated alpha", 2, 5, 8, {0, 0, 0, 0, 0, 100, 50, 200, 128, 9}, false,
       [](TiffPage& p) { p.Short(338, {2, 0}); }, ie24RGB, {200, 50, 100}, 128},
      {"RGB 16-bit high bytes", 2, 3, 16, {0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, false, nullptr, ie24RGB,
       {0x9A, 0x56, 0x12}, 255},
      {"RGB 16-bit native", 2, 3, 16, {0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, true, nullptr, ieRGB48,
       {0x9A, 0x56, 0x12}, 255},
      {"RGB 5-5-5 word", 2, 1, 16, {0, 0, 0x1F, 0x7C}, false, nullptr, ie24RGB, {248, 0, 248}, 255},
      {"palette, one bit", 3, 1, 1, {0x40}, false,
       [](TiffPage& p) { p.Short(320, MapWith({{0, {1, 2, 3}}, {1, {7, 8, 9}}}, 2)); }, ie24RGB, {7, 8, 9}, 255},
      {"palette with alpha", 3, 2, 8, {0, 0, 5, 200}, false,
       [](TiffPage& p) { p.Short(320, MapWith({{5, {40, 50, 60}}})); }, ie24RGB, {40, 50, 60}, 200},
      {"palette, 4-bit", 3, 1, 4, {0x05}, false,
       [](TiffPage& p) { p.Short(320, MapWith({{5, {40, 50, 60}}}, 16)); }, ie24RGB, {40, 50, 60}, 255},
      {"palette, native", 3, 1, 8, {0, 5}, true, [](TiffPage& p) { p.Short(320, MapWith({{5, {40, 50, 60}}})); }, ie8p,
       {40, 50, 60}, 255},
      {"grey, white is zero", 0, 1, 8, {0, 60}, false, nullptr, ie24RGB, {195, 195, 195}, 255},
      {"grey, native", 1, 1, 8, {0, 60}, true, nullptr, ie8g, {60, 60, 60}, 255},
      {"grey and alpha", 1, 2, 8, {0, 0, 60, 70}, false, nullptr, ie24RGB, {60, 60, 60}, 70},
      {"grey 16-bit", 1, 1, 16, {0, 0, 0xCD, 0xAB}, false, nullptr, ie24RGB, {0xAB, 0xAB, 0xAB}, 255},
      {"grey 16-bit, white is zero, native", 0, 1, 16, {0, 0, 0xCD, 0xAB}, true, nullptr, ie16gray,
       {0x54, 0x54, 0x54}, 255},
      {"CMYK", 5, 4, 8, {0, 0, 0, 0, 255, 0, 0, 0}, false, nullptr, ie24RGB, {255, 255, 0}, 255},
      {"CMYK, half black", 5, 4, 8, {0, 0, 0, 0, 0, 0, 0, 128}, false, nullptr, ie24RGB, {127, 127, 127}, 255},
      {"CMYK, native", 5, 4, 8, {0, 0, 0, 0, 255, 0, 0, 0}, true, nullptr, ieCMYK, {255, 255, 0}, 255},
      {"CMYK 16-bit", 5, 4, 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}, false, nullptr, ie24RGB,
       {255, 0, 255}, 255},  // magenta word 0xFF00
      {"CMYK with alpha", 5, 5, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 33}, false, [](TiffPage& p) { p.Short(338, {2}); },
       ie24RGB, {255, 255, 255}, 33},
      {"CIE L*a*b* white", 8, 3, 8, {0, 0, 0, 255, 0, 0}, false, nullptr, ie24RGB, {255, 255, 255}, 255},
      {"YCbCr 2 x 1", 6, 3, 8, {100, 200, 128, 228}, false, [](TiffPage& p) { p.Short(530, {2, 1}); }, ie24RGB,
       {200, 128, 255}, 255},
      {"3-bit grey", 1, 1, 3, {0x3F}, false, nullptr, ie24RGB, {255, 255, 255}, 255},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // Page takes bits, samples, photometric, while Case lists photometric, samples, bits. All are
    // ints, so a swapped pair would compile without complaint.
    TiffPage& p = b.Page(2, 1, c.bps, c.spp, c.photometric).Strips({c.row});
    // Has to run before Build, which turns the page into bytes. The test guards against null
    // because calling an empty std::function throws.
    if (c.edit) c.edit(p);
    TiffLoad l(b.Build(), 0, c.native);
    ASSERT_FALSE(l.Aborted()) << c.name;
    EXPECT_EQ(l.bitmap.PixelFormat(), c.format) << c.name;
    // Color gives the displayed colour for native formats too: the native CMYK case stores four
    // inks but is compared as blue, green, red.
    EXPECT_EQ(l.Color(1, 0), c.pixel1) << c.name;
    EXPECT_EQ(AlphaAt(l, 1), c.alpha1) << c.name;
  }
}

TEST(TiffConversion, NativeFormatsKeepTheStoredValues) {
  TiffBuilder b;
  // Little-endian words 0x1234, 0x5678 and 0x9ABC. A native 48-bit bitmap has to keep both bytes
  // of a sample, where the 24-bit conversion keeps the high byte alone.
  b.Page(1, 1, 16, 3, 2).Strips({{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}});
  TiffLoad rgb48(b.Build(), 0, true);
  uint16_t words[3];
  rgb48.bitmap.RGB48At(0, 0, words);
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[2], 0x9ABC);

  TiffBuilder g(false);
  g.Page(1, 1, 16, 1, 0).Strips({{0x12, 0x34}});
  // White-is-zero is still undone in native mode, over the full 16 bits: 0xFFFF - 0x1234 = 0xEDCB.
  EXPECT_EQ(TiffLoad(g.Build(), 0, true).bitmap.WordAt(0, 0), 0xFFFF - 0x1234);

  TiffBuilder k;
  k.Page(1, 1, 8, 4, 5).Strips({{10, 20, 30, 40}});
  // Cyan sits in the lowest byte: 255 - 10 = 0xF5, then 255 - 20 = 0xEB, 255 - 30 = 0xE1 and 255 -
  // 40 = 0xD7 for black at the top.
  EXPECT_EQ(TiffLoad(k.Build(), 0, true).bitmap.DWordAt(0, 0), 0xD7E1EBF5u) << "C M Y K stored inverted";
}

TEST(TiffConversion, OpaqueAlphaLeavesNoMask) {
  TiffBuilder b;
  // Samples alternate between palette index and alpha, so both pixels are index 1 with alpha 255.
  // The page has an alpha channel, yet its mask carries no information.
  b.Page(2, 1, 8, 2, 3).Short(320, MapWith({{1, {9, 9, 9}}})).Strips({{1, 255, 1, 255}});
  TiffLoad l(b.Build());
  ASSERT_FALSE(l.Aborted());
  EXPECT_EQ(l.Color(0, 0), (TBGR{9, 9, 9}));
  EXPECT_EQ(l.mask, nullptr) << "an all-opaque mask is dropped";
}

// One-pixel pages whose sample occupies the top bits of a single byte. Four-bit values scale by 17
// and two-bit values by 85, so both reach 255. Seven-bit values are only shifted: 127 becomes 254.
// Inversion applies to the scaled value, as 0x10 gives 17 and then 255 - 17 = 238.
TEST(TiffUnpacking, GreyDepthsScaleToEightBits) {
  struct Case {
    int bps;
    uint8_t byte;
    int photometric;
    uint8_t expected;
  } cases[] = {
      {4, 0xF0, 1, 255}, {2, 0xC0, 1, 255}, {7, 0xFE, 1, 254}, {4, 0xF0, 0, 0}, {2, 0x40, 1, 85}, {4, 0x10, 0, 238},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    b.Page(1, 1, c.bps, 1, c.photometric).Strips({{c.byte}});
    TiffLoad l(b.Build());
    EXPECT_EQ(l.Color(0, 0).g, c.expected) << c.bps << " bits, byte " << int(c.byte);
  }
}

// In the loaded ie1g bitmap a set bit is white. Uncompressed and PackBits rows are inverted when
// photometric is 0, the fax codings when it is 1, so the decision needs both tags.
TEST(TiffUnpacking, BilevelInversionFollowsPhotometricAndCompression) {
  // A white 8-pixel row in each coding: uncompressed bits, or a fax row (white 8 = "10011").
  const std::vector<uint8_t> rawWhiteIsZero = {0x00}, rawBlackIsZero = {0xFF};
  const std::vector<uint8_t> faxWhite1D = BitWriter().Bits("10011").Bytes();  // Modified Huffman / G3
  const std::vector<uint8_t> faxWhite2D = BitWriter().Bits("1").Bytes();      // G4: V0 on a white row
  struct Case {
    const char* name;
    int compression, photometric;
    std::vector<uint8_t> data;
    // The expected bit at pixel 5. The whole row has one colour, so the choice of pixel does not
    // matter.
    bool white;
  } cases[] = {
      {"uncompressed, white is zero: inverted", 1, 0, rawWhiteIsZero, true},
      {"uncompressed, black is zero", 1, 1, rawBlackIsZero, true},
      {"Group 4, white is zero: not inverted", 4, 0, faxWhite2D, true},
      {"Group 4, black is zero: inverted", 4, 1, faxWhite2D, false},
      {"Group 3, black is zero: inverted", 3, 1, faxWhite1D, false},
      {"Modified Huffman, black is zero: inverted", 2, 1, faxWhite1D, false},
      {"fax tagged RGB reads as white is zero", 3, 2, faxWhite1D, true},
      {"PackBits, white is zero: inverted", 32773, 0, {0x00, 0x00}, true},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // The compression goes last: 1 is uncompressed, 2 Modified Huffman, 3 Group 3, 4 Group 4 and
    // 32773 PackBits.
    b.Page(8, 1, 1, 1, c.photometric, c.compression).Strips({c.data});
    TiffLoad l(b.Build());
    ASSERT_FALSE(l.Aborted()) << c.name;
    EXPECT_EQ(l.bitmap.PixelFormat(), ie1g) << c.name;
    EXPECT_EQ(l.bitmap.BitAt(5, 0), c.white) << c.name;
  }
}

// The software tag decides how a 16-bit grey value becomes 8 bits. With v1.1, text after the
// version included, it is 12-bit data: 0x0FF0 >> 4 = 0xFF. With other text the high byte is taken,
// giving 0x0F. White-is-zero is undone before the shift: 0xF00F becomes 0x0FF0 and then 0xFF.
TEST(TiffUnpacking, LookAtMolliGreyIsShiftedByFour) {
  struct Case {
    const char* software;
    int photometric;
    uint16_t value;
    uint8_t expected;
  } cases[] = {
      {"Look@Molli v1.1 build 7", 1, 0x0FF0, 0xFF},
      {"Look@Molli v1.0", 1, 0x0FF0, 0x0F},
      {"Look@Molli v1.1", 1, 0x1000, 0xFF},  // above 4095: clamped
      {"Look@Molli v1.1", 0, 0xF00F, 0xFF},
      {"", 1, 0x0FF0, 0x0F},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    // The builder writes little-endian files by default, so the low byte of the value goes first.
    b.Page(1, 1, 16, 1, c.photometric).Ascii(305, c.software).Strips({{uint8_t(c.value), uint8_t(c.value >> 8)}});
    EXPECT_EQ(TiffLoad(b.Build()).Color(0, 0).r, c.expected) << c.software << " " << c.value;
  }
}

TEST(TiffPredictor, UndoneForLzwAndBothDeflateCodesNotForPackBits) {
  // Two rows of three RGB pixels.
  const std::vector<uint8_t> pixels = {10, 20, 30, 11, 22, 33, 250, 5, 9, 1, 2, 3, 4, 5, 6, 200, 100, 0};
  // Rows are 9 bytes with 3 samples per pixel, and differences are taken modulo 256 against the
  // same sample of the pixel to the left. The third pixel of the first row becomes 239, 239, 232,
  // from 250 - 11, 5 - 22 and 9 - 33. The second row starts afresh with 1, 2, 3.
  const auto predicted = PredictRows(pixels, 9, 3);
  // Stores one literal run per 9-byte row. The input length must be a multiple of 9, because the
  // insert copies 9 bytes without looking at the end.
  auto packbits = [](const std::vector<uint8_t>& d) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < d.size(); i += 9) {
      out.push_back(8);  // a literal run of 9 bytes
      out.insert(out.end(), d.begin() + long(i), d.begin() + long(i) + 9);
    }
    return out;
  };
  struct Case {
    int compression;
    std::vector<uint8_t> data;
    // When false, the predictor tag is expected to be ignored and the stored differences come out
    // as the pixels.
    bool undone;
  } cases[] = {
      {5, LzwEncode(predicted), true},
      {8, DeflateEncode(predicted), true},
      {32946, DeflateEncode(predicted), true},
      {32773, packbits(predicted), false},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    b.Page(3, 2, 8, 3, 2, c.compression).Short(317, {2}).Strips({c.data});
    TiffLoad l(b.Build());
    ASSERT_FALSE(l.Aborted()) << c.compression;
    const auto& expected = c.undone ? pixels : predicted;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const uint8_t* e = &expected[size_t(y * 9 + x * 3)];
        EXPECT_EQ(l.Color(x, y), (TBGR{e[2], e[1], e[0]})) << c.compression << " at " << x << "," << y;
      }
  }
  // 16-bit samples of a big-endian file are swapped before the predictor.
  TiffBuilder be(false);
  // The samples are 0x1000 and the difference 0x0102, so the second pixel is 0x1102. Native mode
  // keeps all 16 bits for the check.
  be.Page(2, 1, 16, 1, 1, 5).Short(317, {2}).Strips({LzwEncode({0x10, 0x00, 0x01, 0x02})});
  TiffLoad l(be.Build(), 0, true);
  EXPECT_EQ(l.bitmap.WordAt(1, 0), 0x1102);
}

TEST(TiffStrips, RowsComeFromEveryStripAndMissingDataIsZero) {
  // Five rows in strips of two; the last strip holds one row.
  TiffBuilder b;
  // In PackBits a header of n from 0 to 127 is followed by n + 1 literal bytes, so 3 introduces
  // the four bytes of two rows and 1 the two bytes of the last row. Row 4 is then the first row of
  // strip 4 / 2 = 2.
  b.Page(2, 5, 8, 1, 1, 32773).Long(278, {2}).Strips({{3, 1, 2, 3, 4}, {3, 5, 6, 7, 8}, {1, 9, 10}});
  TiffLoad l(b.Build());
  ASSERT_FALSE(l.Aborted());
  EXPECT_EQ(l.Color(1, 4).r, 10);
  EXPECT_EQ(l.Color(0, 2).r, 5);

  // PackBits: -128 is skipped, -2 repeats three times, bytes past the row are dropped.
  TiffBuilder pb;
  pb.Page(6, 1, 8, 1, 1, 32773).Strips({{0x80, 0x02, 'a', 'b', 'c', 0xFE, 'z', 0x01, 'q', 'q'}});
  TiffLoad p(pb.Build());
  std::string row;
  for (int x = 0; x < 6; ++x) row += char(p.Color(x, 0).r);
  EXPECT_EQ(row, "abczzz");

  // A Deflate strip that inflates to two of its four rows leaves the other two zero.
  TiffBuilder d;
  // Six bytes inflate where 4 rows of 3 need twelve. Missing data is no failure: the load succeeds
  // and the rest reads as 0.
  d.Page(3, 4, 8, 1, 1, 8).Strips({DeflateEncode({9, 9, 9, 8, 8, 8})});
  TiffLoad dl(d.Build());
  ASSERT_FALSE(dl.Aborted());
  EXPECT_EQ(dl.Color(2, 1).r, 8);
  EXPECT_EQ(dl.Color(2, 2).r, 0);
  EXPECT_EQ(dl.Color(0, 3).r, 0);
}

TEST(TiffStrips, LzwTableOverflowAbortsAndKeepsEarlierRows) {
  // Literals with no Clear: the table is full after 3838 codes.
  BitWriter w;
  for (int i = 0; i < 3839; ++i) {
    int nextFree = i == 0 ? 258 : 258 + i;
    // The code width grows one code early, as TIFF LZW does: 10 bits from next free entry 511, not
    // 512. That is at i = 253, with 11 bits from i = 765 and 12 from i = 1789. A wrong switch
    // point would garble the codes long before the table fills.
    w.Code(uint32_t(1 + i % 200), nextFree >= 2047 ? 12 : nextFree >= 1023 ? 11 : nextFree >= 511 ? 10 : 9);
  }
  TiffBuilder b;
  b.Page(1000, 5, 8, 1, 1, 5).Strips({w.Bytes()});
  TiffLoad l(b.Build());
  EXPECT_TRUE(l.Aborted());
  // Pixel (999, 2) is byte 2 * 1000 + 999 = 2999, the last of the three complete rows, with value
  // 200.
  EXPECT_EQ(l.Color(999, 2).r, 1 + 2999 % 200);
  // Byte 3000 came from the stream before the table filled, but row 3 was not complete, so it
  // stays zero.
  EXPECT_EQ(l.Color(0, 3).r, 0);
}

TEST(TiffStrips, FillOrderTwoReversesUncompressedBits) {
  TiffBuilder b;
  // Reversing the bits of 0x01 gives 0x80, which moves the set bit from pixel 7 to pixel 0.
  b.Page(8, 1, 1, 1, 1).Short(266, {2}).Strips({{0x01}});
  TiffLoad l(b.Build());
  EXPECT_TRUE(l.bitmap.BitAt(0, 0));
  EXPECT_FALSE(l.bitmap.BitAt(7, 0));
}

TEST(TiffStrips, PlanarRgbAndCmyk) {
  TiffBuilder b;
  // Planar configuration 2 stores one strip per sample, so each strip holds that sample for both
  // pixels: the reds are 1 and 10.
  b.Page(2, 1, 8, 3, 2).Short(284, {2}).Strips({{1, 10}, {2, 20}, {3, 30}});
  TiffLoad rgb(b.Build());
  ASSERT_FALSE(rgb.Aborted());
  EXPECT_EQ(rgb.Color(1, 0), (TBGR{30, 20, 10}));

  TiffBuilder c;
  c.Page(1, 1, 8, 4, 5, 5).Short(284, {2}).Strips({LzwEncode({255}), LzwEncode({0}), LzwEncode({0}), LzwEncode({0})});
  EXPECT_EQ(TiffLoad(c.Build()).Color(0, 0), (TBGR{255, 255, 0}));
}

TEST(TiffTiles, TilesAreLaidOutLeftToRightAndCutAtTheEdges) {
  // 1000 x 700 in 256 x 256 tiles: 4 x 3 tiles; each tile holds its index, and the parts of
  // the edge tiles outside the picture hold 250.
  const int W = 1000, H = 700, T = 256;
  std::vector<std::vector<uint8_t>> tiles;
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 4; ++tx) {
      // Edge tiles are stored at full size as well, padding included.
      std::vector<uint8_t> tile(size_t(T * T));
      for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x)
          tile[size_t(y * T + x)] = uint8_t(tx * T + x < W && ty * T + y < H ? ty * 4 + tx : 250);
      tiles.push_back(std::move(tile));
    }
  TiffBuilder b;
  // A tiled page is described by tags 322 and 323, so the rows-per-strip tag is taken out.
  b.Page(W, H, 8, 1, 1).Long(322, {uint32_t(T)}).Long(323, {uint32_t(T)}).Remove(278).Tiles(tiles);
  TiffLoad l(b.Build(), 0, true);
  ASSERT_FALSE(l.Aborted());
  ASSERT_EQ(l.bitmap.Width(), W);
  ASSERT_EQ(l.bitmap.Height(), H);
  // The points sit on both sides of tile borders and at the picture's far corners. (767, 511) is
  // column 2, row 1, so 1 * 4 + 2 = 6, and one step further on both axes is 2 * 4 + 3 = 11. A
  // value of 250 would mean padding was copied.
  struct Probe {
    int x, y;
    uint8_t tile;
  } probes[] = {{0, 0, 0}, {255, 255, 0}, {256, 0, 1}, {999, 0, 3}, {767, 511, 6}, {768, 512, 11}, {999, 699, 11},
                {0, 699, 8}};
  for (const Probe& p : probes) EXPECT_EQ(l.bitmap.ByteAt(p.x, p.y), p.tile) << p.x << "," << p.y;
}

TEST(TiffTiles, BilevelTilesNotOnByteBoundariesArePlacedBitwise) {
  // 20 x 1 picture in tiles 12 wide: the second tile starts at bit 12.
  TiffBuilder b;
  // A 12-bit tile row fills two bytes, with the low four bits as padding. The second tile reads
  // 0000 1111 1111, and the picture has room for its first 20 - 12 = 8 bits, which are four black
  // and four white.
  b.Page(20, 1, 1, 1, 1).Long(322, {12}).Long(323, {1}).Tiles({{0xFF, 0xF0}, {0x0F, 0xF0}});
  TiffLoad l(b.Build());
  ASSERT_FALSE(l.Aborted());
  std::string row;
  for (int x = 0; x < 20; ++x) row += l.bitmap.BitAt(x, 0) ? 'w' : 'b';
  EXPECT_EQ(row, "wwwwwwwwwwwwbbbbwwww");
}

}  // namespace
}  // namespace vantrel::test
