/*
 * Tests how TIEQuantizer fills a palette and maps colours to it: exact entries when a picture has
 * few colours, an engine's entries when it has more than asked, a ramp for gray, and the picture's
 * own entries when it is paletted. Each test builds a small picture, lets the constructor write
 * into an array the test owns, then queries PaletteIndexOf. The third constructor argument is the
 * last index that may be written, the fourth the number of colours asked. The later tests call the
 * helper functions beside the class directly.
 */
#include "imaging/quant/quantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/palette_conversion.h"
#include "quant/quant_fixtures.h"

namespace vantrel {
namespace {

using test::MakePhotoLike;
using test::MakePicture;
using test::Packed;

// Marks palette slots that must stay unwritten. Its three channels differ, so no entry of a gray
// ramp can equal it.
constexpr TBGR kSentinel{1, 2, 3};

// A picture whose first `distinct` pixels (row-major) are distinct colours and the rest
// repeat the first; pixel 0 is pure blue.
std::unique_ptr<TIEBitmap> DistinctColours(int distinct, int width = 32, int height = 20) {
  return MakePicture(width, height, [=](int x, int y) {
    // Blue holds i itself, which keeps pixels 1 to 255 apart. Pixel 255 becomes {255, 249, 105},
    // still different from the pure blue of pixel 0.
    const int i = (y * width + x) < distinct ? y * width + x : 0;
    if (i == 0) return TBGR{255, 0, 0};
    return TBGR{uint8_t(i), uint8_t(i * 7), uint8_t(100 + i % 50)};
  });
}

// The limit is inclusive: 255 distinct colours with 255 asked still get an exact palette and no
// engine.
TEST(Quantizer, ExactColoursInOrderOfFirstAppearance) {
  auto pic = DistinctColours(255);
  std::vector<TBGR> palette(256, kSentinel);
  TIEQuantizer q(*pic, palette.data(), 255, 255);
  ASSERT_NE(q.ExactColors(), nullptr);
  EXPECT_FALSE(q.HasEngine());
  EXPECT_EQ(palette[0], (TBGR{255, 0, 0}));  // the top-left pixel is blue
  // One slot past the 255 entries must keep the sentinel.
  EXPECT_EQ(palette[255], kSentinel);
  for (int y = 0; y < pic->Height(); ++y)
    for (int x = 0; x < pic->Width(); ++x) {
      const TBGR c = pic->BGRAt(x, y);
      const int j = q.PaletteIndexOf(c);
      ASSERT_GE(j, 0);
      ASSERT_EQ(palette[size_t(j)], c);
    }
  // Packed takes red first, so this is TBGR{3, 2, 1}. Red in this picture is either 0 or at least
  // 100, so the colour is absent, and a miss in the exact table gives -1.
  EXPECT_EQ(q.PaletteIndexOf(Packed(1, 2, 3)), -1);
  EXPECT_EQ(q.PaletteIndexOf(int32_t(0x7F0000FF)), 0);  // bits 24-31 ignored
}

TEST(Quantizer, OneColourTooManyTakesARealQuantizer) {
  auto pic = DistinctColours(256);
  std::vector<TBGR> palette(256);
  TIEQuantizer q(*pic, palette.data(), 255, 255);
  EXPECT_EQ(q.ExactColors(), nullptr);
  EXPECT_TRUE(q.HasEngine());
  EXPECT_EQ(q.QuantizerMethod(), TQuantizerChoice::Neural);
}

TEST(Quantizer, MethodFromChoiceAndCount) {
  auto pic = MakePhotoLike(64, 48);
  using C = TQuantizerChoice;
  struct Case {
    C choice;
    int colours;
    C method;
  };
  // BySize changes method between 127 and 128 colours, so both sides of that border are listed. An
  // explicit choice holds whatever the count: Neural at 16, Standard at 255.
  const Case cases[] = {{C::BySize, 255, C::Neural},   {C::BySize, 128, C::Neural},  {C::BySize, 127, C::Standard},
                        {C::BySize, 63, C::Standard},  {C::BySize, 2, C::Standard},  {C::Neural, 16, C::Neural},
                        {C::Standard, 255, C::Standard}, {C(7), 16, C::Neural}};  // an unnamed value: the neural net
  for (const Case& c : cases) {
    TQuantizerSettings settings;
    settings.QuantizerChoice = c.choice;
    std::vector<TBGR> palette(256);
    TIEQuantizer q(*pic, palette.data(), 255, c.colours, settings);
    EXPECT_EQ(q.QuantizerMethod(), c.method) << int(c.choice) << " / " << c.colours;
    // Every pixel maps to an entry the quantizer filled.
    for (int y = 0; y < pic->Height(); y += 3)
      for (int x = 0; x < pic->Width(); x += 3) {
        const int j = q.PaletteIndexOf(pic->BGRAt(x, y));
        ASSERT_GE(j, 0);
        ASSERT_LT(j, c.colours);
      }
  }
}

TEST(Quantizer, GrayPictureGetsTheRamp) {
  // Only three gray levels, still the ramp (not the exact colours).
  auto pic = MakePicture(9, 9, [](int x, int) { const uint8_t v = uint8_t(x % 3 * 100); return TBGR{v, v, v}; });
  std::vector<TBGR> palette(256, kSentinel);
  TIEQuantizer q(*pic, palette.data(), 255, 256);
  EXPECT_TRUE(q.IsGray());
  EXPECT_EQ(q.ExactColors(), nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(palette[size_t(i)], (TBGR{uint8_t(i), uint8_t(i), uint8_t(i)}));
  // The lookup also takes colours that are not gray. Here red 200 gives entry 200 while green and
  // blue are ignored.
  EXPECT_EQ(q.PaletteIndexOf(Packed(200, 3, 250)), 200);  // red alone decides

  std::vector<TBGR> p16(256, kSentinel);
  TIEQuantizer q16(*pic, p16.data(), 255, 16);
  // With 16 entries the ramp steps by 256 / 16 = 16, so the last entry is 240, not 255. The
  // lookups below divide the same way: 255 falls in entry 15, 15 in entry 0 and 16 in entry 1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p16[size_t(i)].g, i * 16);
  EXPECT_EQ(p16[16], kSentinel);
  EXPECT_EQ(q16.PaletteIndexOf(Packed(255, 255, 255)), 15);
  EXPECT_EQ(q16.PaletteIndexOf(Packed(15, 15, 15)), 0);
  EXPECT_EQ(q16.PaletteIndexOf(Packed(16, 16, 16)), 1);

  std::vector<TBGR> p6(6);  // 256 / 6 x 3 is exactly 128
  TIEQuantizer q6(*pic, p6.data(), 5, 6);
  // The step must keep its fraction. 256 / 6 is about 42.67, so entry 5 is 213.33, stored as 213;
  // a whole step of 42 would give 126 and 210 here.
  EXPECT_EQ(p6[3].r, 128);
  EXPECT_EQ(p6[5].r, 213);
}

TEST(Quantizer, PalettePictureHandsOverItsPalette) {
  TIEBitmap pic(4, 4, ie8p);
  // Entry i is {255 - i, i, i / 2}, so entry 3 is {252, 3, 1}. The pixels are never set: only the
  // picture's palette matters to this test.
  for (int i = 0; i < 256; ++i) pic.SetPaletteEntry(i, TBGR{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2)});
  std::vector<TBGR> palette(256, kSentinel);
  TIEQuantizer q(pic, palette.data(), 255, 16);
  EXPECT_EQ(palette[3], (TBGR{252, 3, 1}));
  // Only the 16 entries asked for are copied, though the picture has 256.
  EXPECT_EQ(palette[16], kSentinel);
  EXPECT_EQ(q.PaletteIndexOf(TBGR{252, 3, 1}), 3);
  // The answer for a missing colour depends on the kind of picture: here the source palette's
  // size, past the 16 copied entries, but -1 with an exact table. Check the range before using it
  // as an index.
  EXPECT_EQ(q.PaletteIndexOf(TBGR{0, 0, 0}), 256);  // absent: PaletteCount

  // A gray palette in reverse order: lookups must follow the palette that was handed over.
  TIEBitmap gray(4, 4, ie8p);
  for (int i = 0; i < 256; ++i) gray.SetPaletteEntry(i, TBGR{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)});
  std::vector<TBGR> gp(256);
  TIEQuantizer qg(gray, gp.data(), 255, 256);
  EXPECT_EQ(gp[10], (TBGR{245, 245, 245}));
  // The plain ramp formula would answer 245 here, which is the wrong slot in a reversed palette.
  EXPECT_EQ(qg.PaletteIndexOf(TBGR{245, 245, 245}), 10);
}

// For an ie32BGRA colour picture the constructor writes no entry, and a lookup answers 0, so a 0
// does not prove that a match was found.
TEST(Quantizer, ColourPictureOfAnotherFormatLeavesThePalette) {
  TIEBitmap pic(3, 3, ie32BGRA);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) pic.SetDWordAt(x, y, 0xFF0000FFu + uint32_t(x) * 0x100);
  std::vector<TBGR> palette(256, kSentinel);
  TIEQuantizer q(pic, palette.data(), 255, 256);
  EXPECT_EQ(palette[0], kSentinel);
  EXPECT_EQ(q.PaletteIndexOf(0x123456), 0);
}

TEST(Quantizer, CountIsKeptWithinThePalette) {
  auto pic = MakePhotoLike(40, 40);
  std::vector<TBGR> palette(16, kSentinel);
  // The array has 16 slots, so the last index 15 must win over the 256 colours asked; otherwise
  // the constructor would write past the end.
  TIEQuantizer q(*pic, palette.data(), 15, 256);
  EXPECT_EQ(q.ColorCount(), 16);
  for (int x = 0; x < 40; ++x) EXPECT_LT(q.PaletteIndexOf(pic->BGRAt(x, x)), 16);
}

TEST(Quantizer, CollectExactColorsGivesUpPastTheLimit) {
  auto pic = DistinctColours(10, 5, 5);
  std::vector<TBGR> palette(16, kSentinel);
  // Ten colours against a limit of 9 give null, and against 10 a table. Neither call may touch
  // slot 10, as the sentinel check below confirms for both.
  EXPECT_EQ(CollectExactColors(*pic, 9, palette.data()), nullptr);
  auto table = CollectExactColors(*pic, 10, palette.data());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Count(), 10);
  EXPECT_EQ(palette[10], kSentinel);
  TIEBitmap gray(2, 2, ie8g);
  // An 8-bit gray picture gets no table, however few colours it has.
  EXPECT_EQ(CollectExactColors(gray, 10, palette.data()), nullptr);
}

TEST(Quantizer, NearestPaletteIndex) {
  const TBGR pal[4] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {200, 200, 200}};
  EXPECT_EQ(NearestPaletteIndex(pal, 4, TBGR{5, 0, 0}), 0);  // tie 0 / 1 -> lower
  EXPECT_EQ(NearestPaletteIndex(pal, 4, TBGR{0, 0, 9}), 2);
  EXPECT_EQ(NearestPaletteIndex(pal, 4, Packed(190, 190, 190)), 3);
  // With no entries to compare, the result is still 0, so a caller with an empty palette must not
  // use it as an index.
  EXPECT_EQ(NearestPaletteIndex(pal, 0, TBGR{200, 200, 200}), 0);
}

TEST(Quantizer, ReduceToTwoColours) {
  const TBGR white{255, 255, 255}, black{0, 0, 0};
  // White page with a black stroke; the top-left pixel is white.
  auto text = MakePicture(13, 5, [&](int x, int y) { return (x == 3 || y == 2) ? black : white; });
  TBGR first{}, second{};
  auto bits = ReduceToTwoColors(*text, first, second);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->PixelFormat(), ie1g);
  // The darker colour comes first even though white appears first in the picture. A set bit stands
  // for the second colour, so the strokes are 0 bits.
  EXPECT_EQ(first, black);
  EXPECT_EQ(second, white);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(bits->BitAt(x, y), !(x == 3 || y == 2)) << x << "," << y;

  // Equal brightness: order of appearance stays.
  auto two = MakePicture(4, 4, [](int x, int) { return x < 2 ? TBGR{100, 0, 0} : TBGR{0, 0, 38}; });
  ASSERT_NE(ReduceToTwoColors(*two, first, second), nullptr);  // both round to 8
  EXPECT_EQ(first, (TBGR{100, 0, 0}));

  auto one = MakePicture(4, 4, [&](int, int) { return white; });
  // Exactly two colours are required: one colour gives null, and so do the three below.
  EXPECT_EQ(ReduceToTwoColors(*one, first, second), nullptr);
  auto three = MakePicture(4, 4, [&](int x, int) { return x == 3 ? TBGR{0, 255, 0} : x ? white : black; });
  EXPECT_EQ(ReduceToTwoColors(*three, first, second), nullptr);
}

TEST(PaletteConversion, TrueColourToPalette) {
  // Few colours: exact palette, every index gives back the pixel's colour.
  auto pic = MakePicture(11, 7, [](int x, int y) { return TBGR{uint8_t(x * 20), uint8_t(y * 30), 77}; });
  TIEBitmap target(11, 7, ie8p);
  ConvertTrueColorToPalette(*pic, target);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(target.GetPaletteEntry(target.ByteAt(x, y)), pic->BGRAt(x, y));

  // Many colours, 16 asked: indexes stay within the 16 entries and land near the colour.
  auto photo = MakePhotoLike(48, 32);
  // The number of colours is read from the source picture, not from the target.
  photo->SetQuantizeColorCount(16);
  TIEBitmap small(48, 32, ie8p);
  ConvertTrueColorToPalette(*photo, small);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      ASSERT_LT(small.ByteAt(x, y), 16);
      const TBGR p = small.GetPaletteEntry(small.ByteAt(x, y)), c = photo->BGRAt(x, y);
      // The three differences could add up to 765. The bound of 200 catches indexes that point to
      // unrelated entries and is no measure of quality.
      EXPECT_LT(std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b), 200);
    }
}

}  // namespace
}  // namespace vantrel
