/*
 * Tests StandardBuild, which sorts a picture's pixels into cells of 32 levels per channel, splits
 * the occupied cells into boxes and writes one palette entry per box. StandardLookup then maps a
 * packed colour to the index of its box, which is also its palette index. An entry is the box's
 * mean level, rounded and multiplied by 8, so the low three bits of a channel are lost. Slots
 * beyond BoxCount must stay as the caller left them, which the sentinel shows.
 */
#include "imaging/quant/stdquant.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "quant/quant_fixtures.h"

namespace vantrel {
namespace {

using test::MakePhotoLike;
using test::MakePicture;
using test::Packed;

constexpr TBGR kSentinel{1, 2, 3};

TEST(StandardBuild, SingleColourKeepsOneBox) {
  auto pic = MakePicture(10, 7, [](int, int) { return TBGR{7, 128, 255}; });
  std::vector<TBGR> palette(64, kSentinel);
  auto q = StandardBuild(*pic, palette.data(), 63, 64);
  EXPECT_EQ(q->BoxCount(), 1);
  EXPECT_EQ(q->Box(0).error, 0.0);
  // Each channel drops to a multiple of 8: 7 becomes 0, 128 stays, and 255 becomes 31 * 8 = 248.
  EXPECT_EQ(palette[0], (TBGR{0, 128, 248}));
  EXPECT_EQ(palette[1], kSentinel);
  // A single box answers for the whole colour space, including colours the picture lacks.
  for (int32_t c : {0, 0xFFFFFF, Packed(255, 128, 7), 0x808080}) EXPECT_EQ(StandardLookup(*q, c), 0);
}

TEST(StandardBuild, TwoColoursDifferingInBlueSplitOnBlue) {
  auto pic = MakePicture(8, 8, [](int x, int) { return x < 3 ? TBGR{16, 100, 50} : TBGR{200, 100, 50}; });
  for (int colours : {2, 3, 63}) {
    std::vector<TBGR> palette(64, kSentinel);
    auto q = StandardBuild(*pic, palette.data(), 63, colours);
    // Asking for 3 or 63 colours still gives two boxes, since a box holding one cell cannot be
    // split further.
    ASSERT_EQ(q->BoxCount(), 2) << colours;
    const int a = StandardLookup(*q, Packed(50, 100, 16));
    const int b = StandardLookup(*q, Packed(50, 100, 200));
    EXPECT_NE(a, b);
    EXPECT_EQ(palette[size_t(a)], (TBGR{16, 96, 48}));
    EXPECT_EQ(palette[size_t(b)], (TBGR{200, 96, 48}));
    EXPECT_EQ(palette[2], kSentinel);
    for (int i = 0; i < 2; ++i) {
      // Upper bounds are exclusive, so lower + 1 == upper means one level. Red 50 is level 6 and
      // gives the range 6 to 7: the boxes have shrunk to the cells in use.
      EXPECT_EQ(q->Box(i).lower[kBoxRed] + 1, q->Box(i).upper[kBoxRed]);
      EXPECT_EQ(q->Box(i).lower[kBoxGreen] + 1, q->Box(i).upper[kBoxGreen]);
    }
  }
}

TEST(StandardBuild, ColoursInOneCellStayTogether) {
  // Red 8 and red 15 are both level 1 (8 >> 3 and 15 >> 3), so no split can separate them.
  auto pic = MakePicture(4, 4, [](int x, int) { return x < 2 ? TBGR{0, 0, 8} : TBGR{0, 0, 15}; });
  std::vector<TBGR> palette(16, kSentinel);
  auto q = StandardBuild(*pic, palette.data(), 15, 16);
  EXPECT_EQ(q->BoxCount(), 1);
  EXPECT_EQ(palette[0], (TBGR{0, 0, 8}));
  EXPECT_EQ(palette[1], kSentinel);
}

TEST(StandardBuild, MeansRoundHalfToEven) {
  // One box (1 colour asked) over blue levels 2 and 3 (mean 2.5 -> 2 -> 16) and green
  // levels 3 and 4 (mean 3.5 -> 4 -> 32).
  auto pic = MakePicture(2, 2, [](int x, int) { return x == 0 ? TBGR{2 << 3, 3 << 3, 0} : TBGR{3 << 3, 4 << 3, 0}; });
  TBGR palette[1];
  auto q = StandardBuild(*pic, palette, 0, 1);
  EXPECT_EQ(q->Box(0).mean[kBoxBlue], 2.5);
  EXPECT_EQ(q->Box(0).mean[kBoxGreen], 3.5);
  // Two channels are needed to pin the rule: rounding halves up would turn blue into 24, and
  // cutting the fraction off would turn green into 24.
  EXPECT_EQ(palette[0], (TBGR{16, 32, 0}));
}

TEST(StandardBuild, NoMoreBoxesThanOccupiedCells) {
  // 40 occupied cells, 63 colours asked.
  auto pic = MakePicture(40, 3, [](int x, int) { return TBGR{uint8_t((x % 8) * 32), uint8_t((x / 8) * 48), 90}; });
  std::vector<TBGR> palette(64, kSentinel);
  auto q = StandardBuild(*pic, palette.data(), 63, 63);
  EXPECT_LE(q->BoxCount(), 40);
  EXPECT_GE(q->BoxCount(), 2);
  for (int i = q->BoxCount(); i < 64; ++i) EXPECT_EQ(palette[size_t(i)], kSentinel) << i;
  // Every colour of the picture still has its own entry.
  for (int x = 0; x < 40; ++x) {
    const TBGR c = pic->BGRAt(x, 0);
    // Forty different entries are needed for this to hold, so together with the upper limit above
    // it fixes the count at exactly 40.
    EXPECT_EQ(palette[size_t(StandardLookup(*q, PackBGR(c)))], (TBGR{c.b, c.g, 88})) << x;
  }
}

TEST(StandardBuild, BoxesPartitionThePictureAndLookupsAgree) {
  auto pic = MakePhotoLike(160, 120, 3);
  for (int colours : {64, 127, 16, 2}) {
    std::vector<TBGR> palette(256);
    auto q = StandardBuild(*pic, palette.data(), 255, colours);
    ASSERT_EQ(q->BoxCount(), colours);  // this picture has thousands of cells
    uint64_t total = 0;
    for (int i = 0; i < q->BoxCount(); ++i) total += q->Box(i).count;
    // Each pixel is counted in one box only: the counts add up to 160 * 120 = 19200.
    EXPECT_EQ(total, uint64_t(160 * 120));
    for (int y = 0; y < pic->Height(); y += 7) {
      for (int x = 0; x < pic->Width(); x += 5) {
        const TBGR c = pic->BGRAt(x, y);
        const int j = StandardLookup(*q, PackBGR(c));
        ASSERT_LT(j, q->BoxCount());
        const ColorBox& b = q->Box(j);
        const int level[3] = {c.r >> 3, c.g >> 3, c.b >> 3};
        for (int ch = 0; ch < 3; ++ch) {
          // The lower bound is inclusive and the upper one exclusive, so neighbouring boxes can
          // share a bound without sharing a cell.
          EXPECT_GE(level[ch], b.lower[ch]);
          EXPECT_LT(level[ch], b.upper[ch]);
        }
      }
    }
  }
}

TEST(StandardBuild, PaletteSmallerThanTheRequestIsNotOverrun) {
  auto pic = MakePhotoLike(50, 50);
  std::vector<TBGR> palette(8, kSentinel);
  auto q = StandardBuild(*pic, palette.data(), 7, 64);
  // The last index 7 caps the boxes at 8, although 64 were asked.
  EXPECT_EQ(q->BoxCount(), 8);
}

TEST(StandardBuild, WidePictureCountsEveryColumn) {
  // Columns past 65535 hold the second colour; both must be found.
  auto pic = MakePicture(70000, 1, [](int x, int) { return x < 65536 ? TBGR{0, 0, 0} : TBGR{255, 255, 255}; });
  std::vector<TBGR> palette(4, kSentinel);
  auto q = StandardBuild(*pic, palette.data(), 3, 4);
  // The last 4464 pixels are white; a 16-bit column counter would wrap before it reached them.
  EXPECT_EQ(q->TotalPixels(), 70000);
  ASSERT_EQ(q->BoxCount(), 2);
  EXPECT_NE(StandardLookup(*q, 0), StandardLookup(*q, 0xFFFFFF));
}

TEST(StandardBuild, SameResultEveryTime) {
  auto pic = MakePhotoLike(80, 60, 9);
  std::vector<TBGR> p1(64), p2(64);
  auto a = StandardBuild(*pic, p1.data(), 63, 63);
  auto b = StandardBuild(*pic, p2.data(), 63, 63);
  EXPECT_EQ(p1, p2);
  // Equal palettes do not prove equal lookups, so about 4000 colours are compared too. The step
  // 4099 is 0x1003, which changes the lowest byte as well as the higher ones.
  for (int c = 0; c < 0x1000000; c += 4099) EXPECT_EQ(StandardLookup(*a, c), StandardLookup(*b, c));
}

}  // namespace
}  // namespace vantrel
