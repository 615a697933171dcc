#include "imaging/quant/dither.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/bitmap.h"
#include "quant/quant_fixtures.h"

namespace vantrel {
namespace {

using test::MakePicture;

const std::vector<TBGR> kBlackWhite = {TBGR{0, 0, 0}, TBGR{255, 255, 255}};

TBGR Gray(int v) { return TBGR{uint8_t(v), uint8_t(v), uint8_t(v)}; }

TEST(Dither, SecondRowRunsRightToLeft) {
  // Worked by hand: gray 96 on black and white. Row 0 left to right gives B W B; row 1, taken
  // right to left with the error row 0 left, gives W B B (left to right would give B B W).
  auto pic = MakePicture(3, 2, [](int, int) { return Gray(96); });
  std::vector<uint8_t> indices(6, 9);
  DiffuseOntoPalette(*pic, kBlackWhite.data(), 2, nullptr, 255, indices.data());
  EXPECT_EQ(indices, (std::vector<uint8_t>{0, 1, 0, 1, 0, 0}));
}

TEST(Dither, KeepsTheMeanOfEveryArea) {
  // A diagonal ramp on four grays: every 8 x 8 block averages close to its source.
  const std::vector<TBGR> grays = {Gray(0), Gray(85), Gray(170), Gray(255)};
  auto pic = MakePicture(128, 64, [](int x, int y) { return Gray(x + 2 * y); });
  std::vector<uint8_t> indices(128 * 64);
  DiffuseOntoPalette(*pic, grays.data(), 4, nullptr, 255, indices.data());
  for (int by = 0; by < 64; by += 8)
    for (int bx = 0; bx < 128; bx += 8) {
      double source = 0, shown = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          const uint8_t k = indices[size_t(y) * 128 + size_t(x)];
          ASSERT_LT(k, 4);
          source += pic->BGRAt(x, y).g;
          shown += grays[k].g;
        }
      EXPECT_NEAR(shown / 64, source / 64, 12) << bx << "," << by;
    }
}

TEST(Dither, TransparentPixelsNeitherTakeNorPassError) {
  // A transparent middle column: its indices stay as they were, and each side of it dithers
  // exactly as it would alone.
  auto pic = MakePicture(9, 6, [](int x, int) { return Gray(x == 4 ? 250 : 96); });
  TIEBitmap alpha(9, 6, ie8g);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) alpha.RowPointer(y)[x] = x == 4 ? 0 : 255;
  std::vector<uint8_t> indices(9 * 6, 7);
  DiffuseOntoPalette(*pic, kBlackWhite.data(), 2, &alpha, 255, indices.data());
  auto alone = MakePicture(4, 6, [](int, int) { return Gray(96); });
  std::vector<uint8_t> left(4 * 6);
  DiffuseOntoPalette(*alone, kBlackWhite.data(), 2, nullptr, 255, left.data());
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(indices[size_t(y) * 9 + 4], 7);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(indices[size_t(y) * 9 + size_t(x)], left[size_t(y) * 4 + size_t(x)]) << x << "," << y;
  }
}

}  // namespace
}  // namespace vantrel
