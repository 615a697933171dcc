/*
 * Checks pixel format conversion on rasters of a few pixels. In the ConvertFrom tests the
 * destination is built in the wanted format and pulls its pixels from a source, and the result is
 * read back as raw bytes or through the pixel accessors. The ChangePixelFormat tests convert one
 * bitmap in place, in memory and through a temporary file. The last tests cover one-bit output,
 * where the destination's mono setting picks between a threshold at the mean and an ordered
 * dither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/core/bitmap.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

// Gives the float's bytes as they lie in memory, so ie32f pixels fit the same byte table as the
// integer formats. The match is bit for bit: an expected value has to round to the very same
// float.
std::vector<uint8_t> FloatBytes(float f) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &f, 4);
  return b;
}

// One source pixel converted into each target format: the target pixel's bytes.
TEST(ConvertFrom, ConversionTable) {
  // Both vectors hold the raw bytes of a single pixel, and the length of `expected` decides how
  // many target bytes are compared.
  struct Case {
    TPixelFormatId from;
    std::vector<uint8_t> pixel;
    TPixelFormatId to;
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> half = FloatBytes(0.5f);
  // Words are listed low byte first, so {0x34, 0x12} is 0x1234. In the ieCMYK rows the last byte
  // is the largest channel and the others are scaled by it: red 200, green 100, blue 50 give 200 x
  // 255 / 200 = 255, 100 x 255 / 200 = 127 and 50 x 255 / 200 = 63, then 200. Black has no channel
  // to scale by and is expected as 0, 0, 0, 1.
  const Case cases[] = {
      // ie1g (bit 7 set = white)
      {ie1g, {0x80}, ie8g, {255}},
      {ie1g, {0x80}, ie16gray, {0xFF, 0xFF}},
      {ie1g, {0x00}, ie24RGB, {0, 0, 0}},
      {ie1g, {0x80}, ieRGB48, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {ie1g, {0x80}, ie32f, FloatBytes(1.0f)},
      {ie1g, {0x80}, ie32BGRA, {255, 255, 255, 255}},
      // ie8g
      {ie8g, {128}, ie16gray, {0x80, 0x80}},
      {ie8g, {128}, ie24RGB, {128, 128, 128}},
      {ie8g, {51}, ie32f, FloatBytes(float(51 / 255.0))},
      {ie8g, {1}, ieRGB48, {1, 1, 1, 1, 1, 1}},
      {ie8g, {7}, ie32BGRA, {7, 7, 7, 255}},
      {ie8g, {9}, ie8p, {9}},
      // ie16gray: high byte unless a window is set (see below)
      {ie16gray, {0x34, 0x12}, ie8g, {0x12}},
      {ie16gray, {0x34, 0x12}, ie24RGB, {0x12, 0x12, 0x12}},
      {ie16gray, {0x34, 0x12}, ieRGB48, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
      {ie16gray, {0x34, 0x12}, ie8p, {0x12}},
      {ie16gray, {0xFF, 0xFF}, ie32f, FloatBytes(1.0f)},
      // ie24RGB (bytes blue, green, red)
      {ie24RGB, {255, 255, 255}, ie8g, {255}},
      {ie24RGB, {0, 0, 255}, ie8g, {53}},  // 21 x 255 div 100
      {ie24RGB, {30, 20, 10}, ie16gray, {0xB3, 0x12}},  // (10*54484 + 20*183241 + 30*19275) div 1000 = 4787
      {ie24RGB, {0, 0, 255}, ie32f, FloatBytes(float(0.2126 * 255 / 255))},
      {ie24RGB, {50, 100, 200}, ieCMYK, {255, 127, 63, 200}},
      {ie24RGB, {0, 0, 0}, ieCMYK, {0, 0, 0, 1}},
      {ie24RGB, {1, 2, 3}, ieRGB48, {0x03, 0x03, 0x02, 0x02, 0x01, 0x01}},  // red first
      {ie24RGB, {1, 2, 3}, ie32BGRA, {1, 2, 3, 255}},
      {ie24RGB, {255, 255, 255}, ieCIELab, {255, 0, 0}},
      {ie24RGB, {0, 0, 0}, ieCIELab, {0, 0, 0}},
      // ie32f: Trunc, limited to the format's range
      {ie32f, half, ie8g, {127}},
      {ie32f, half, ie16gray, {0xFF, 0x7F}},
      {ie32f, FloatBytes(3.0f), ie24RGB, {255, 255, 255}},
      {ie32f, FloatBytes(-1.0f), ie8g, {0}},
      {ie32f, FloatBytes(std::numeric_limits<float>::quiet_NaN()), ie8g, {0}},
      {ie32f, half, ieRGB48, {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}},
      // ieCMYK, ieCIELab, ie32BGRA
      {ieCMYK, {255, 127, 63, 200}, ie24RGB, {49, 99, 200}},
      {ieCMYK, {255, 255, 255, 255}, ie32BGRA, {255, 255, 255, 255}},
      {ieCIELab, {255, 0, 0}, ie24RGB, {255, 255, 255}},
      {ie32BGRA, {1, 2, 3, 4}, ie24RGB, {1, 2, 3}},
      // ieRGB48 (words red, green, blue): red 0x1234, green 0x5678, blue 0x9ABC
      {ieRGB48, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, ie24RGB, {0x9A, 0x56, 0x12}},
      {ieRGB48, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, ie8g, {(0x12 * 21 + 0x56 * 71 + 0x9A * 8) / 100}},
      {ieRGB48, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, ie32BGRA, {0x9A, 0x56, 0x12, 255}},
      // (10000*212 + 20000*713 + 30000*75) div 1000 = 18630 = 0x48C6
      {ieRGB48, {0x10, 0x27, 0x20, 0x4E, 0x30, 0x75}, ie16gray, {0xC6, 0x48}},
      // Via 24 bits: CMYK -> 8-bit gray, BGRA -> 16-bit gray, RGB48 -> CMYK
      {ieCMYK, {255, 255, 255, 255}, ie8g, {255}},
      {ie32BGRA, {0, 0, 0, 9}, ie16gray, {0, 0}},
      {ieRGB48, {0, 200, 0, 100, 0, 50}, ieCMYK, {255, 127, 63, 200}},
      {ie8g, {255}, ieCIELab, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    // Both bitmaps are made anew for each case, because a conversion that goes through 24 bits
    // changes the source's own format.
    TIEBitmap src(1, 1, c.from);
    std::memcpy(src.RowPointer(0), c.pixel.data(), c.pixel.size());
    TIEBitmap dst(1, 1, c.to);
    dst.ConvertFrom(src);
    // Must hold before the bytes are read: in another format the row could be shorter than
    // `expected`, or its bytes mean something else.
    ASSERT_EQ(dst.PixelFormat(), c.to);
    const uint8_t* p = dst.RowPointer(0);
    // Takes the pixel's own bytes only; the padding that fills the row to 32 bits is not compared.
    std::vector<uint8_t> got(p, p + c.expected.size());
    EXPECT_EQ(got, c.expected) << "from " << int(c.from) << " to " << int(c.to);
  }
}

TEST(ConvertFrom, PaletteSources) {
  TIEBitmap src(2, 1, ie8p);
  // TBGR lists blue, green, red. Entry 0 is therefore the colour that gives 4787 in the table
  // above, and entry 1 is pure red, which gives 21 x 255 div 100 = 53.
  src.SetPaletteEntry(0, TBGR{30, 20, 10});
  src.SetPaletteEntry(1, TBGR{0, 0, 255});
  src.SetByteAt(0, 0, 0);
  src.SetByteAt(1, 0, 1);
  TIEBitmap g16(2, 1, ie16gray);
  g16.ConvertFrom(src);
  EXPECT_EQ(g16.WordAt(0, 0), 4787);
  TIEBitmap g8(2, 1, ie8g);
  g8.ConvertFrom(src);
  EXPECT_EQ(g8.ByteAt(1, 0), 53);
  TIEBitmap w(2, 1, ieRGB48);
  w.ConvertFrom(src);
  uint16_t rgb[3];
  w.RGB48At(1, 0, rgb);
  // An 8-bit channel is widened by repeating its byte, so 255 becomes 0xFFFF and not 0xFF00.
  EXPECT_EQ(rgb[0], 65535);
  EXPECT_EQ(rgb[2], 0);

  // ie1g -> ie8p: black and white entries, index = bit.
  TIEBitmap mono(2, 1, ie1g);
  mono.FillWith(0);
  mono.SetBitAt(1, 0, true);
  TIEBitmap pal(2, 1, ie8p);
  pal.ConvertFrom(mono);
  EXPECT_EQ(pal.ByteAt(1, 0), 1);
  EXPECT_EQ(pal.GetPaletteEntry(1), (TBGR{255, 255, 255}));
  EXPECT_EQ(pal.GetPaletteEntry(0), TBGR{});
}

TEST(ConvertFrom, Gray16WindowMapsOntoFullRange) {
  TIEBitmap src(4, 1, ie16gray);
  const uint16_t values[4] = {10, 1500, 2000, 60000};
  for (int x = 0; x < 4; ++x) src.SetWordAt(x, 0, values[x]);
  // The window belongs to the source bitmap. 1500 lies halfway between the limits and gives 127,
  // while 10 and 60000 fall outside and are held at 0 and 255. With no window set, 1500 (0x05DC)
  // would give its high byte, 5.
  src.Gray16Low = 1000;
  src.Gray16High = 2000;
  TIEBitmap dst(4, 1, ie24RGB);
  dst.ConvertFrom(src);
  EXPECT_EQ(dst.ColorAt(0, 0).r, 0);
  EXPECT_EQ(dst.ColorAt(1, 0).r, 127);  // Trunc(0.5 x 255)
  EXPECT_EQ(dst.ColorAt(2, 0).r, 255);
  EXPECT_EQ(dst.ColorAt(3, 0).r, 255);
}

TEST(ConvertFrom, ViaTrueColourChangesTheSourceAndSizesMustMatch) {
  TIEBitmap src(2, 2, ieCMYK);
  src.FillWith(0xFFFFFF);
  TIEBitmap dst(2, 2, ie8g);
  dst.ConvertFrom(src);
  // A caller that still needs the ieCMYK pixels has to convert from a copy.
  EXPECT_EQ(src.PixelFormat(), ie24RGB);  // converted in place on the way
  EXPECT_EQ(dst.ByteAt(1, 1), 255);

  TIEBitmap other(3, 2, ie8g);
  other.FillWith(7);
  // The source is 2 pixels wide and the target 3, so nothing is converted and the fill value 7
  // stays.
  other.ConvertFrom(src);
  EXPECT_EQ(other.ByteAt(0, 0), 7);
}

TEST(ConvertFrom, LabRoundTripStaysClose) {
  const TBGR colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 120, 200}, {128, 128, 128}};
  for (const TBGR& c : colours) {
    TIEBitmap rgb(1, 1, ie24RGB);
    rgb.SetBGRAt(0, 0, c);
    TIEBitmap lab(1, 1, ieCIELab);
    lab.ConvertFrom(rgb);
    // ColorAt turns the Lab pixel back into blue, green and red, which makes this the return half
    // of the round trip.
    const TBGR back = lab.ColorAt(0, 0);
    // a* and b* are truncated to signed bytes and saturate for the most vivid colours.
    EXPECT_NEAR(back.r, c.r, 40);
    EXPECT_NEAR(back.g, c.g, 40);
    EXPECT_NEAR(back.b, c.b, 40);
  }
  TIEBitmap gray(1, 1, ie24RGB);
  // A neutral gray has a* and b* near zero, so cutting them to bytes costs almost nothing and the
  // tolerance can be 1.
  gray.SetBGRAt(0, 0, TBGR{128, 128, 128});
  TIEBitmap lab(1, 1, ieCIELab);
  lab.ConvertFrom(gray);
  const TBGR back = lab.ColorAt(0, 0);
  EXPECT_NEAR(back.r, 128, 1);
  EXPECT_EQ(back.r, back.g);
}

TEST(ChangePixelFormat, KeepsPixelsAndAlphaInEveryStorage) {
  test::TempDir dir;
  const std::string saved = BitmapSettings().TempFolder;
  BitmapSettings().TempFolder = dir.path().string();
  // The large threshold keeps the 3 x 2 raster in memory; zero sends it to a temporary file in
  // `dir`, which outlives the bitmaps made in the loop.
  for (uint64_t threshold : {uint64_t(1) << 30, uint64_t(0)}) {
    TIEBitmap b;
    b.SetTempFileThreshold(threshold);
    ASSERT_TRUE(b.Reallocate(3, 2, ie8g));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) b.SetByteAt(x, y, uint8_t(10 * x + y));
    // One alpha value that differs from the opaque default shows whether the plane is carried over
    // or made again.
    b.SetAlphaAt(2, 1, 5);
    b.ChangePixelFormat(ie24RGB);
    ASSERT_EQ(b.PixelFormat(), ie24RGB);
    EXPECT_EQ(b.ColorAt(2, 1), (TBGR{21, 21, 21}));
    EXPECT_EQ(b.ColorAt(1, 0), (TBGR{10, 10, 10}));
    EXPECT_EQ(b.AlphaAt(2, 1), 5);
  }
  BitmapSettings().TempFolder = saved;
}

TEST(ChangePixelFormat, TrueColourToPaletteKeepsAFewColours) {
  TIEBitmap b(4, 4, ie24RGB);
  b.FillWith(0x0000FF);
  // The corners are inclusive, so columns 0 and 1 turn green over all four rows and the rest stays
  // red (platform colours keep red in the low byte). Two colours fit the palette exactly; the
  // checks go through ColorAt because the order of the entries does not matter.
  b.FillArea(0, 0, 1, 3, 0x00FF00);
  b.ChangePixelFormat(ie8p);
  ASSERT_EQ(b.PixelFormat(), ie8p);
  EXPECT_EQ(b.ColorAt(0, 0), (TBGR{0, 255, 0}));
  EXPECT_EQ(b.ColorAt(3, 3), (TBGR{0, 0, 255}));
}

TEST(ConvertToMono, ThresholdAtMeanLuminance) {
  // Every pixel equal to the mean: not below the threshold, so all white.
  TIEBitmap flat(5, 3, ie24RGB);
  flat.FillWith(0x336699);
  TIEBitmap m(5, 3, ie1g);
  m.ConvertFrom(flat);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_TRUE(m.BitAt(x, y));

  // Dark and light halves split at the mean; 16-bit gray works the same way.
  TIEBitmap g(4, 1, ie16gray);
  // The mean is 128535 / 4, about 32134, so the first two values fall below it and turn black.
  const uint16_t values[4] = {1000, 2000, 60000, 65535};
  for (int x = 0; x < 4; ++x) g.SetWordAt(x, 0, values[x]);
  TIEBitmap m2(4, 1, ie1g);
  m2.ConvertFrom(g);
  EXPECT_FALSE(m2.BitAt(0, 0));
  EXPECT_FALSE(m2.BitAt(1, 0));
  EXPECT_TRUE(m2.BitAt(2, 0));
  EXPECT_TRUE(m2.BitAt(3, 0));
  // The leftmost pixel is bit 7, so four pixels take the high half of the byte and 0x0F covers the
  // unused half.
  EXPECT_EQ(m2.RowPointer(0)[0] & 0x0F, 0);  // bits past the width stay clear
}

TEST(ConvertToMono, OrderedDither) {
  struct Case { TPixelFormatId from; double fill; int whitePer64; };
  // A pixel is white when its value, scaled to 0..63, is above the matrix entry at its place. An 8
  // x 8 picture meets each entry once, so the number of white pixels equals the scaled value: 128
  // shr 2 = 32. Gray 255 scales to 63, which leaves one pixel black even in a full white picture.
  const Case cases[] = {
      {ie8g, 128, 32},          // value 32: entries 0..31 are below
      {ie8g, 0, 0},
      {ie8g, 255, 63},          // value 63: entry 63 is not below
      {ie16gray, 32768, 32},    // v shr 10
      {ie24RGB, 0x808080, 32},  // Luminance shr 2
  };
  for (const Case& c : cases) {
    TIEBitmap src(8, 8, c.from);
    src.FillWith(c.fill);
    TIEBitmap m(8, 8, ie1g);
    // Set on the destination and before ConvertFrom, which reads it. Under the default threshold
    // at the mean, a flat fill would come out all white.
    m.SetMonoConversion(0);
    m.ConvertFrom(src);
    int white = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) white += m.BitAt(x, y);
    EXPECT_EQ(white, c.whitePer64) << "format " << int(c.from);
  }
  // Orientation: M[x][y] with M[1][0] = 48 and M[0][1] = 32; value 40 (gray 160).
  TIEBitmap src(2, 2, ie8g);
  // 160 shr 2 is 40, between the two entries: pixel (1, 0) meets 48 and is black, pixel (0, 1)
  // meets 32 and is white. Swapping the matrix indices would exchange these two results, which the
  // white counts above cannot show.
  src.FillWith(160);
  TIEBitmap m(2, 2, ie1g);
  m.SetMonoConversion(0);
  m.ConvertFrom(src);
  EXPECT_TRUE(m.BitAt(0, 0));
  EXPECT_FALSE(m.BitAt(1, 0));
  EXPECT_TRUE(m.BitAt(0, 1));
}

}  // namespace
}  // namespace vantrel
