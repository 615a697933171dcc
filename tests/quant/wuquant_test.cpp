#include "imaging/quant/wuquant.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/quant/nearest_colour.h"
#include "imaging/quant/quantizer.h"
#include "quant/quant_fixtures.h"

namespace vantrel {
namespace {

using test::MakePhotoLike;
using test::MakePicture;

int SquaredDistance(TBGR a, TBGR b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int BruteNearest(const std::vector<TBGR>& palette, int count, TBGR c) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (SquaredDistance(palette[size_t(i)], c) < SquaredDistance(palette[size_t(best)], c)) best = i;
  return best;
}

// Mean squared error per channel of a picture mapped through a lookup.
template <typename Lookup>
double MeanSquaredError(const TIEBitmap& pic, const std::vector<TBGR>& palette, Lookup lookup) {
  double sum = 0;
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x) {
      const TBGR c = pic.BGRAt(x, y);
      sum += SquaredDistance(c, palette[size_t(lookup(PackBGR(c)))]);
    }
  return sum / (3.0 * pic.Width() * pic.Height());
}

TEST(NearestColour, AgreesWithScoringEveryEntry) {
  std::mt19937 rng(7);
  auto byte = [&] { return uint8_t(rng() & 255); };
  // Random palettes, one with clustered and repeated entries (ties go to the lower index).
  for (int count : {1, 2, 17, 256}) {
    std::vector<TBGR> palette(static_cast<size_t>(count));
    for (TBGR& e : palette) e = TBGR{byte(), byte(), byte()};
    if (count == 256)
      for (int i = 0; i < 64; ++i) palette[size_t(i)] = TBGR{uint8_t(120 + i % 8), 60, uint8_t(200 - i % 4)};
    // Lists for half of the cells only: the others answer by scoring every entry.
    std::vector<uint8_t> used(size_t(TNearestColour::kCells), 0);
    for (size_t c = 0; c < used.size(); c += 2) used[c] = 1;
    const TNearestColour all(palette.data(), count);
    const TNearestColour half(palette.data(), count, &used);
    for (int k = 0; k < 60000; ++k) {
      const TBGR c{byte(), byte(), byte()};
      const int expected = BruteNearest(palette, count, c);
      ASSERT_EQ(all.IndexOf(c.r, c.g, c.b), expected) << count << " " << int(c.r) << "," << int(c.g) << "," << int(c.b);
      ASSERT_EQ(half.IndexOf(PackBGR(c)), expected);
    }
  }
}

TEST(NearestColour, CellsListFewCandidates) {
  // A regular 6 x 6 x 6 grid of entries: a cell is a sixteenth of each axis, so only the few
  // entries around it can be nearest.
  std::vector<TBGR> palette;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) palette.push_back(TBGR{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51)});
  const TNearestColour nearest(palette.data(), int(palette.size()));
  int most = 0;
  for (int cell = 0; cell < TNearestColour::kCells; ++cell) most = std::max(most, nearest.CandidateCount(cell));
  EXPECT_LE(most, 27);
  EXPECT_EQ(nearest.IndexOf(255, 255, 255), 215);
}

// Four tight clusters of many distinct colours each.
std::unique_ptr<TIEBitmap> Clusters() {
  static const std::array<TBGR, 4> centres = {TBGR{30, 40, 200}, TBGR{220, 30, 40}, TBGR{40, 210, 60}, TBGR{200, 200, 200}};
  return MakePicture(64, 64, [](int x, int y) {
    const TBGR c = centres[size_t((x / 32) + 2 * (y / 32))];
    const int n = (x * 7 + y * 13) % 7 - 3;
    return TBGR{uint8_t(c.b + n), uint8_t(c.g - n), uint8_t(c.r + (x + y) % 5 - 2)};
  });
}

TEST(WuQuantizer, RecoversDistinctClusters) {
  auto pic = Clusters();
  std::vector<TBGR> palette(256);
  const WuQuantizer q(*pic, palette.data(), 4);
  ASSERT_EQ(q.EntryCount(), 4);
  // Each quarter maps to one entry, close to its centre, and the quarters to different ones.
  std::array<int, 4> entry{};
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int x0 = (quarter % 2) * 32, y0 = (quarter / 2) * 32;
    entry[size_t(quarter)] = q.Lookup(PackBGR(pic->BGRAt(x0, y0)));
    for (int y = y0; y < y0 + 32; ++y)
      for (int x = x0; x < x0 + 32; ++x) ASSERT_EQ(q.Lookup(PackBGR(pic->BGRAt(x, y))), entry[size_t(quarter)]);
    EXPECT_LE(SquaredDistance(palette[size_t(entry[size_t(quarter)])], pic->BGRAt(x0 + 3, y0 + 3)), 3 * 16);
  }
  std::sort(entry.begin(), entry.end());
  EXPECT_EQ(std::unique(entry.begin(), entry.end()), entry.end());
}

TEST(WuQuantizer, EntryCountWithinTheRequest) {
  auto photo = MakePhotoLike(80, 60);
  for (int colours : {1, 2, 16, 255, 256}) {
    std::vector<TBGR> palette(256);
    const WuQuantizer q(*photo, palette.data(), colours);
    EXPECT_EQ(q.EntryCount(), colours);
    for (int y = 0; y < 60; y += 2)
      for (int x = 0; x < 80; x += 2) ASSERT_LT(q.Lookup(PackBGR(photo->BGRAt(x, y))), colours);
  }
  // One colour asked: the picture's mean.
  auto halves = MakePicture(4, 2, [](int x, int) { return x < 2 ? TBGR{0, 100, 200} : TBGR{100, 200, 0}; });
  std::vector<TBGR> one(1);
  EXPECT_EQ(WuQuantizer(*halves, one.data(), 1).EntryCount(), 1);
  EXPECT_EQ(one[0], (TBGR{50, 150, 100}));
  // Fewer separable colours than asked: fewer entries, and the rest of the palette untouched.
  std::vector<TBGR> many(256, TBGR{1, 2, 3});
  EXPECT_EQ(WuQuantizer(*halves, many.data(), 200).EntryCount(), 2);
  EXPECT_EQ(many[2], (TBGR{1, 2, 3}));
}

TEST(WuQuantizer, MapsEveryColourToItsNearestEntry) {
  auto photo = MakePhotoLike(96, 64, 3);
  std::vector<TBGR> palette(256);
  const WuQuantizer q(*photo, palette.data(), 64);
  std::mt19937 rng(11);
  for (int k = 0; k < 50000; ++k) {
    // Colours of the picture and colours it lacks alike.
    const TBGR c = k % 2 ? photo->BGRAt(int(rng() % 96), int(rng() % 64)) : UnpackBGR(int32_t(rng() & 0xFFFFFF));
    ASSERT_EQ(SquaredDistance(palette[size_t(q.Lookup(PackBGR(c)))], c),
              SquaredDistance(palette[size_t(BruteNearest(palette, q.EntryCount(), c))], c));
  }
}

TEST(WuQuantizer, CloserThanTheNeuralNetAndRefinementHelps) {
  auto photo = MakePhotoLike(128, 96, 5);
  std::vector<TBGR> plain(256), refined(256), neural(256);
  const WuQuantizer q0(*photo, plain.data(), 256, 0);
  const WuQuantizer q1(*photo, refined.data(), 256, 1);
  TQuantizerSettings net;
  net.QuantizerChoice = TQuantizerChoice::Neural;
  const TIEQuantizer qn(*photo, neural.data(), 255, 256, net);
  const double e0 = MeanSquaredError(*photo, plain, [&](int32_t c) { return q0.Lookup(c); });
  const double e1 = MeanSquaredError(*photo, refined, [&](int32_t c) { return q1.Lookup(c); });
  const double en = MeanSquaredError(*photo, neural, [&](int32_t c) { return qn.PaletteIndexOf(c); });
  EXPECT_LE(e1, e0);
  EXPECT_LT(e1, en * 0.8) << "variance split " << e1 << " vs neural net " << en;
}

TEST(WuQuantizer, FewColoursKeepTheCommonOnesExact) {
  // 200 neighbouring grays of 40 pixels each (several share a histogram cell) and 100 stray
  // pixels of close colours: with 256 entries every gray keeps its exact colour.
  auto pic = MakePicture(90, 90, [](int x, int y) {
    const int i = y * 90 + x, k = i - 8000;
    if (k >= 0) return TBGR{uint8_t(90 + k / 25), uint8_t(50 + k / 5 % 5), uint8_t(200 + k % 5)};
    const uint8_t v = uint8_t(20 + i / 40);
    return TBGR{v, v, v};
  });
  std::vector<TBGR> palette(256);
  const WuQuantizer q(*pic, palette.data(), 256);
  for (int i = 0; i < 200; ++i) {
    const uint8_t v = uint8_t(20 + i);
    ASSERT_EQ(palette[size_t(q.Lookup(PackBGR(TBGR{v, v, v})))], (TBGR{v, v, v})) << i;
  }
}

TEST(WuQuantizer, SameInputSamePalette) {
  auto photo = MakePhotoLike(70, 50, 9);
  std::vector<TBGR> a(256), b(256);
  const WuQuantizer qa(*photo, a.data(), 255);
  const WuQuantizer qb(*photo, b.data(), 255);
  EXPECT_EQ(a, b);
}

TEST(WuQuantizer, ChosenByTheFrontEndForManyColoursOnly) {
  TQuantizerSettings settings;
  settings.QuantizerChoice = TQuantizerChoice::Variance;
  std::vector<TBGR> palette(256);
  auto photo = MakePhotoLike(64, 48);
  for (int colours : {255, 64}) {
    const TIEQuantizer q(*photo, palette.data(), 255, colours, settings);
    EXPECT_EQ(q.QuantizerMethod(), TQuantizerChoice::Variance);
    EXPECT_TRUE(q.HasEngine());
  }
  // Few colours keep the exact palette, gray pictures the ramp.
  auto few = MakePicture(8, 8, [](int x, int y) { return TBGR{uint8_t(x * 30), uint8_t(y * 30), 9}; });
  EXPECT_NE(TIEQuantizer(*few, palette.data(), 255, 255, settings).ExactColors(), nullptr);
  auto gray = MakePicture(64, 4, [](int x, int) { return TBGR{uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4)}; });
  const TIEQuantizer qg(*gray, palette.data(), 255, 16, settings);
  EXPECT_FALSE(qg.HasEngine());
  EXPECT_EQ(palette[1], (TBGR{16, 16, 16}));
}

}  // namespace
}  // namespace vantrel
