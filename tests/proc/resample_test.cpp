/*
 * Checks ResampleRaster against figures worked out by hand, against a floating-point area average,
 * and against its own output under other settings. The tests build small rasters in code and
 * mainly pass them through Scaled, which makes the target, requires success and returns it for
 * reading as bytes, alpha values or colours. Expected values cover rounding, the output format,
 * the alpha plane and the pixel positions of rfNone. Further tests require identical bytes with or
 * without a progress handler, for different thread counts, and for rasters held in memory or in a
 * temporary file. The storage test also changes the global temp folder setting and puts it back
 * when it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/proc/imageproc.h"
#include "proc_fixtures.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::MakeRaster;
using test::NoiseRaster;
using test::RowValues;
using test::UsedBytes;

// Scales `source` to w x h with ResampleRaster into a fresh raster of the source's format.
std::unique_ptr<TIEBitmap> Scaled(TIEBitmap& source, int w, int h, TResampleFilter f, int threads = 0) {
  // The target starts in the source's format, but ResampleRaster may switch it: a 1-bit source
  // scaled with rfFastLinear comes back as ie24RGB. Callers that care therefore check the format
  // of the result.
  auto t = std::make_unique<TIEBitmap>(w, h, source.PixelFormat());
  // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
  // returning void. After a failure the raster is still returned and the caller goes on.
  EXPECT_TRUE(ResampleRaster(source, *t, f, {}, threads));
  return t;
}

// Values must lie in 0..255, since each is cut to one byte. In ie8g a byte index is also a pixel
// index, so the same list can be laid out along a row or down a column.
std::unique_ptr<TIEBitmap> GrayLine(const std::vector<int>& values, bool vertical) {
  const int n = int(values.size());
  return vertical ? MakeRaster(1, n, ie8g, [&](int, int y) { return uint8_t(values[size_t(y)]); })
                  : MakeRaster(n, 1, ie8g, [&](int i, int) { return uint8_t(values[size_t(i)]); });
}

// Reads pixel 0 of each row through ByteAt, so it suits one-byte formats. It is the vertical
// counterpart of RowValues.
std::vector<int> Column(TIEBitmap& b) {
  std::vector<int> out;
  for (int y = 0; y < b.Height(); ++y) out.push_back(b.ByteAt(0, y));
  return out;
}

TEST(FastLinear, OneChannelFiguresInBothDirections) {
  struct Case {
    std::vector<int> in;
    int size;
    std::vector<int> out;
  };
  // Enlarging samples at i * in / out and stays on the last pixel beyond it. For {200, 10} to 3
  // the middle position is 2/3: -190 * 2/3 = -126.7 goes down to -127, giving 73, where truncation
  // would give 74. Reducing averages the covered stretch instead: for five pixels to 2, each
  // window is 2.5 wide, so half of the middle 100 counts in each, and 50 / 2.5 = 20.
  const Case cases[] = {
      {{0, 100}, 4, {0, 50, 100, 100}},     // positions 0, 0.5, 1, 1.5
      {{200, 10}, 3, {200, 73, 10}},        // negative differences round towards minus infinity
      {{0, 40, 80, 120}, 2, {20, 100}},     // the means of 0..1 and of 2..3
      {{0, 0, 100, 0, 0}, 2, {20, 20}},     // 5 -> 2: the middle pixel is shared half and half
      {{0, 0, 0, 0, 255}, 2, {0, 102}},     // 255 / 2.5
      {{0, 1, 1}, 1, {1}},                  // 2/3 is rounded, not truncated
      {{33, 200, 200, 200}, 1, {158}},      // a single target pixel averages the whole line
  };
  // Each line is scaled once as a row and once as a column against the same figures, so the two
  // passes must follow identical rounding rules.
  for (const Case& c : cases) {
    auto h = GrayLine(c.in, false);
    auto th = Scaled(*h, c.size, 1, rfFastLinear);
    EXPECT_EQ(th->PixelFormat(), ie8g);
    EXPECT_EQ(RowValues(*th, 0), c.out) << "horizontal, to " << c.size;
    auto v = GrayLine(c.in, true);
    auto tv = Scaled(*v, 1, c.size, rfFastLinear);
    EXPECT_EQ(Column(*tv), c.out) << "vertical, to " << c.size;
  }
}

TEST(FastLinear, SquareReductionsGiveTheRoundedMeanOfTheirArea) {
  struct Case {
    std::vector<int> in;  // 3 x 3, row by row
    int mean;
  };
  // The second case fails if rounding happens between the passes: each of the first two rows
  // averages 2/3, which would round to 1, and (1 + 1 + 0) / 3 would round to 1 again. The third is
  // 2294 / 9 = 254.9, which must round up to 255.
  const Case cases[] = {
      {{10, 20, 30, 40, 50, 60, 70, 80, 93}, 50},  // 453 / 9 = 50.3
      {{0, 0, 2, 0, 0, 2, 0, 0, 0}, 0},            // 4 / 9: rounding each row first would give 1
      {{255, 255, 255, 255, 255, 255, 255, 255, 254}, 255},
  };
  for (const Case& c : cases) {
    auto src = MakeRaster(3, 3, ie8g, [&](int i, int y) { return uint8_t(c.in[size_t(y * 3 + i)]); });
    EXPECT_EQ(Scaled(*src, 1, 1, rfFastLinear)->ByteAt(0, 0), c.mean);
  }
  // Enlarging one side and reducing the other: interpolated columns, averaged rows.
  auto mixed = MakeRaster(2, 3, ie8g, [](int i, int y) { return uint8_t(i == 0 ? 30 * y : 100); });
  // Row y enlarges to 30y, (30y + 100) / 2, 100, 100. Averaging over y = 0, 1, 2 then gives 30,
  // 65, 100, 100.
  EXPECT_EQ(RowValues(*Scaled(*mixed, 4, 1, rfFastLinear), 0), (std::vector<int>{30, 65, 100, 100}));
}

// The exact area average of each target pixel: source pixel k covers [k, k + 1) and target
// pixel i covers [i * w1 / w2, (i + 1) * w1 / w2), in both directions.
std::vector<double> ExactAreaAverage(TIEBitmap& src, int w2, int h2, int ch) {
  // This reference is slow but simple, with one loop per source pixel for each target pixel. It
  // reads one byte per channel, so it holds for ie8g with ch = 1 and ie24RGB with ch = 3.
  const int w1 = src.Width(), h1 = src.Height();
  auto overlap = [](int target, int t, int source, int k) {
    const double a = double(t) * source / target, b = double(t + 1) * source / target;
    // Length shared by target cell t and source pixel k, or 0 when they do not touch. For 5 to 2
    // with t = 0 and k = 2, the cell is [0, 2.5), so the overlap is min(2.5, 3) - max(0, 2) = 0.5.
    return std::max(0.0, std::min(b, double(k + 1)) - std::max(a, double(k)));
  };
  std::vector<double> out;
  for (int j = 0; j < h2; ++j)
    for (int i = 0; i < w2; ++i)
      for (int c = 0; c < ch; ++c) {
        double sum = 0, area = 0;
        for (int y = 0; y < h1; ++y) {
          const double wy = overlap(h2, j, h1, y);
          if (wy == 0) continue;
          for (int x = 0; x < w1; ++x) {
            const double wx = overlap(w2, i, w1, x);
            sum += wx * wy * src.RowPointer(y)[x * ch + c];
            area += wx * wy;
          }
        }
        // Dividing by the summed weights normalises the result without relying on the nominal
        // window size. Values are pushed by row, pixel, then channel, which is the order UsedBytes
        // gives.
        out.push_back(sum / area);
      }
  return out;
}

TEST(FastLinear, ReductionsAreAreaAveragesAtEveryRatio) {
  struct Case { int w1, h1, w2, h2; };
  const Case cases[] = {
      {12, 6, 4, 2},      // whole ratio 3 both ways
      {40, 24, 5, 3},     // whole ratio 8
      {30, 45, 6, 3},     // whole ratios 5 and 15
      {641, 9, 320, 4},   // windows of 2 and a bit, and 9 / 4
      {100, 40, 7, 4},    // about 14.3 across, whole ratio 10 down
      {100, 40, 7, 3},    // about 14.3 and 13.3
      {4, 12, 4, 3},      // only the height changes, by a whole ratio
      {4, 40, 4, 2},      // the same by 20
      {10, 9, 10, 4},     // only the height changes, by 9 / 4
      {12, 5, 4, 5},      // only the width changes, by a whole ratio
      {30, 3, 3, 3},      // the same by 10
      {9, 10, 4, 10},     // only the width changes, by 9 / 4
      {1000, 2, 30, 1},   // about 33
      {9000, 1, 2, 1},    // 4500
      {3, 9000, 1, 2},
  };
  for (TPixelFormatId f : {ie8g, ie24RGB})
    for (const Case& c : cases)
      for (bool saturated : {false, true}) {
        // An all-255 source has an exact average of 255, and within the tolerance below only the
        // byte 255 passes. Weights that sum to slightly too little, or a sum that wraps past a
        // byte, therefore show up at once.
        auto src = saturated ? MakeRaster(c.w1, c.h1, f, [](int, int) { return uint8_t(255); })
                             : NoiseRaster(c.w1, c.h1, f, 7);
        const int ch = f == ie8g ? 1 : 3;
        auto t = Scaled(*src, c.w2, c.h2, rfFastLinear);
        const std::vector<uint8_t> got = UsedBytes(*t);
        const std::vector<double> want = ExactAreaAverage(*src, c.w2, c.h2, ch);
        // Sizes must match before the loop indexes both vectors. The tolerance there is half a
        // step for rounding to a byte plus 1/64 for small errors in the weights.
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
          ASSERT_NEAR(got[k], want[k], 0.5 + 1.0 / 64)
              << c.w1 << "x" << c.h1 << " -> " << c.w2 << "x" << c.h2 << " channels " << ch << " byte " << k;
      }
}

TEST(FastLinear, TwentyFourBitChannelsAreScaledApart) {
  // The second channel falls from 255 to 155 while the other two rise, so a borrow or carry
  // leaking from one channel into its neighbour would change the expected 50, 205, 25 at the
  // halfway pixel.
  auto src = MakeRaster(2, 1, ie24RGB, [](int i, int) {
    static const uint8_t px[] = {0, 255, 0, 100, 155, 50};
    return px[i];
  });
  auto t = Scaled(*src, 4, 1, rfFastLinear);
  EXPECT_EQ(RowValues(*t, 0), (std::vector<int>{0, 255, 0, 50, 205, 25, 100, 155, 50, 100, 155, 50}));
}

TEST(FastLinear, HeightOnlyChangeKeepsAOnePixelLineSharp) {
  // Bytes 15 to 17 are 0, which makes column 5 black in every row. As the width stays 10, the
  // columns must not be mixed at all; any horizontal blending would turn columns 4 to 6 gray.
  auto src = MakeRaster(10, 6, ie24RGB, [](int i, int) { return uint8_t(i / 3 == 5 ? 0 : 255); });
  auto t = Scaled(*src, 10, 3, rfFastLinear);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t want = x == 5 ? 0 : 255;
      EXPECT_EQ(t->BGRAt(x, y), (TBGR{want, want, want})) << x << "," << y;
    }
}

TEST(FastLinear, ReportsProgressPerRowOfBothPasses) {
  auto src = NoiseRaster(8, 6, ie24RGB);
  TIEBitmap t(4, 3, ie24RGB);
  std::vector<int> seen;
  ASSERT_TRUE(ResampleRaster(*src, t, rfFastLinear, [&](int p) { seen.push_back(p); }));
  // Nine calls: six source rows in one pass and three target rows in the other. The divisor 9.5
  // keeps the last value at 84, so a handler must not wait for 100.
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 21, 31, 42, 52, 63, 73, 84}));  // row * 100 / 9.5

  // Without a handler the passes interleave; the bytes must not change.
  for (auto [w2, h2] : {std::pair{4, 3}, std::pair{13, 11}, std::pair{3, 17}}) {
    // The three sizes cover reducing both sides, enlarging both, and reducing the width while
    // enlarging the height. The first call passes an empty handler simply to select the path with
    // progress reports.
    TIEBitmap a(w2, h2, ie24RGB), b(w2, h2, ie24RGB);
    ASSERT_TRUE(ResampleRaster(*src, a, rfFastLinear, [](int) {}));
    ASSERT_TRUE(ResampleRaster(*src, b, rfFastLinear));
    EXPECT_EQ(UsedBytes(a), UsedBytes(b)) << w2 << "x" << h2;
  }
}

TEST(ResampleFormats, OutputFormatFollowsTheSource) {
  // 1-bit and palette pictures come out as 24-bit, 8-bit gray stays gray.
  auto mono = MakeRaster(2, 1, ie1g, [](int, int) { return uint8_t(0x80); });  // white, black
  auto m = Scaled(*mono, 4, 1, rfFastLinear);
  ASSERT_EQ(m->PixelFormat(), ie24RGB);
  // Halfway between white and black is 127.5, which enlarging rounds down to 127.
  EXPECT_EQ(RowValues(*m, 0), (std::vector<int>{255, 255, 255, 127, 127, 127, 0, 0, 0, 0, 0, 0}));

  auto pal = MakeRaster(2, 1, ie8p, [](int i, int) { return uint8_t(i); });
  pal->SetPaletteEntry(0, TBGR{10, 20, 30});
  pal->SetPaletteEntry(1, TBGR{200, 100, 50});
  auto p = Scaled(*pal, 4, 1, rfFastLinear);
  ASSERT_EQ(p->PixelFormat(), ie24RGB);
  // The second pixel is the mean of the two palette colours, such as (10 + 200) / 2 = 105, so the
  // indices are turned into colours before any blending.
  EXPECT_EQ(RowValues(*p, 0), (std::vector<int>{10, 20, 30, 105, 60, 40, 200, 100, 50, 200, 100, 50}));
  EXPECT_EQ(pal->PixelFormat(), ie8p);

  auto g = NoiseRaster(9, 7, ie8g);
  EXPECT_EQ(Scaled(*g, 4, 3, rfFastLinear)->PixelFormat(), ie8g);

  auto g16 = NoiseRaster(9, 7, ie16gray);
  // The filter decides here: rfFastLinear reduces 16-bit gray to 24-bit, while rfBilinear keeps it
  // at 16 bits.
  EXPECT_EQ(Scaled(*g16, 4, 3, rfFastLinear)->PixelFormat(), ie24RGB);
  EXPECT_EQ(Scaled(*g16, 4, 3, rfBilinear)->PixelFormat(), ie16gray);
}

TEST(ResampleFormats, MonoShrinksToTheShareOfWhiteInEachWindow) {
  // Checkerboard; windows overlap and the last row and column windows are wider.
  auto src = MakeRaster(4, 4, ie1g, [](int, int y) { return uint8_t(y % 2 == 0 ? 0x50 : 0xA0); });
  auto t = Scaled(*src, 2, 2, rfFastLinear);
  ASSERT_EQ(t->PixelFormat(), ie24RGB);
  EXPECT_EQ(t->BGRAt(0, 0), (TBGR{127, 127, 127}));
  EXPECT_EQ(t->BGRAt(1, 0), (TBGR{127, 127, 127}));  // 3 of 6
  EXPECT_EQ(t->BGRAt(0, 1), (TBGR{127, 127, 127}));
  // The last window spans columns 1 to 3 and rows 1 to 3, holding 1 + 2 + 1 white pixels, and 255
  // * 4 / 9 = 113.3 is cut to 113. An exact area average would give one half everywhere, so the
  // 1-bit path follows its own window rule.
  EXPECT_EQ(t->BGRAt(1, 1), (TBGR{113, 113, 113}));  // 4 of 9
}

TEST(ResampleFormats, MonoProjectionsKeepTheirColour) {
  auto src = MakeRaster(4, 1, ie1g, [](int, int) { return uint8_t(0xB0); });  // 1 0 1 1
  // The left pair 1 0 becomes black with rfProjectBW and white with rfProjectWB, while the pair 1
  // 1 stays white with both. Unlike rfFastLinear, these filters keep the 1-bit format.
  auto bw = Scaled(*src, 2, 1, rfProjectBW);
  ASSERT_EQ(bw->PixelFormat(), ie1g);
  EXPECT_FALSE(bw->BitAt(0, 0));
  EXPECT_TRUE(bw->BitAt(1, 0));
  auto wb = Scaled(*src, 2, 1, rfProjectWB);
  EXPECT_TRUE(wb->BitAt(0, 0));
  EXPECT_TRUE(wb->BitAt(1, 0));
}

TEST(ResampleAlpha, PlaneIsScaledAndItsOpacityFlagCarried) {
  auto src = MakeRaster(4, 1, ie24RGB, [](int, int) { return uint8_t(9); });
  for (int x = 0; x < 4; ++x) src->SetAlphaAt(x, 0, uint8_t(40 * x));
  src->AlphaPlane().SetAllOpaque(true);  // carried over as it is, not recomputed
  auto t = Scaled(*src, 2, 1, rfFastLinear);
  ASSERT_TRUE(t->HasAlphaPlane());
  // The alpha values 0, 40, 80, 120 are averaged in pairs like pixel data. They contradict the
  // flag set above, so a recomputed flag would come out false in the next check.
  EXPECT_EQ(RowValues(t->AlphaPlane(), 0), (std::vector<int>{20, 100}));
  EXPECT_TRUE(t->AlphaPlane().AllOpaque());

  src->AlphaPlane().SetAllOpaque(false);
  auto n = Scaled(*src, 8, 1, rfNone);
  EXPECT_EQ(RowValues(n->AlphaPlane(), 0), (std::vector<int>{0, 0, 40, 40, 80, 80, 120, 120}));
  EXPECT_FALSE(n->AlphaPlane().AllOpaque());

  // A palette source keeps its own plane while its 24-bit copy is scaled.
  auto pal = MakeRaster(4, 2, ie8p, [](int i, int) { return uint8_t(i); });
  pal->SetAlphaAt(1, 1, 7);
  auto p = Scaled(*pal, 2, 1, rfFastLinear);
  ASSERT_TRUE(pal->HasAlphaPlane());
  EXPECT_EQ(pal->AlphaAt(1, 1), 7);
  EXPECT_TRUE(p->HasAlphaPlane());
}

TEST(ResampleAlpha, TargetLosesAStalePlaneWhenTheSourceHasNone) {
  auto src = NoiseRaster(6, 6, ie24RGB);
  TIEBitmap t(3, 3, ie24RGB);
  // The target gets a plane before the call. If it survived, the new picture would carry an alpha
  // of 0 at this pixel that has nothing to do with the source.
  t.SetAlphaAt(0, 0, 0);
  ASSERT_TRUE(ResampleRaster(*src, t, rfFastLinear));
  EXPECT_FALSE(t.HasAlphaPlane());
}

TEST(Nearest, PicksTruncatedPositionsInEveryFormat) {
  // 4 -> 2 takes columns 0 and 2; 3 -> 5 takes 0, 0, 1, 1, 2 (3/5 * i truncated).
  for (TPixelFormatId f : {ie8g, ie16gray, ie24RGB, ie32BGRA, ieRGB48, ieCMYK}) {
    auto src = NoiseRaster(4, 3, f, 5);
    // Every format in the list uses whole bytes per pixel, so a pixel can be compared byte by
    // byte. The 1-bit format is checked separately below.
    const int bpp = src->BitsPerPixel() / 8;
    auto t = Scaled(*src, 2, 5, rfNone);
    ASSERT_EQ(t->PixelFormat(), f);
    const int srcRows[] = {0, 0, 1, 1, 2};
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 2; ++i)
        for (int k = 0; k < bpp; ++k)
          ASSERT_EQ(t->RowPointer(j)[i * bpp + k], src->RowPointer(srcRows[j])[2 * i * bpp + k])
              << "format " << int(f) << " at " << i << "," << j;
  }
  auto mono = MakeRaster(4, 1, ie1g, [](int, int) { return uint8_t(0x90); });  // 1 0 0 1
  auto m = Scaled(*mono, 8, 1, rfNone);
  ASSERT_EQ(m->PixelFormat(), ie1g);
  // Each bit of 1 0 0 1 is doubled to 1 1 0 0 0 0 1 1, which is 0xC3.
  EXPECT_EQ(m->RowPointer(0)[0], 0xC3);
  auto pal = MakeRaster(2, 2, ie8p, [](int i, int y) { return uint8_t(i + 2 * y); });
  pal->SetPaletteEntry(3, TBGR{1, 2, 3});
  auto p = Scaled(*pal, 4, 4, rfNone);
  // Target position 3 maps to 3 * 2 / 4 = 1.5, cut to 1, so the pixel holds index 3. Reading its
  // colour proves that the palette came along with the indices.
  EXPECT_EQ(p->ColorAt(3, 3), (TBGR{1, 2, 3}));
}

TEST(ResampleFilters, ConstantPictureStaysConstant) {
  // Normalised weights, mirrored edges and clamping: any error shows as a changed value.
  const TResampleFilter filters[] = {rfTriangle, rfHermite, rfBell,    rfBSpline, rfLanczos3, rfMitchell,
                                     rfNearest,  rfLinear,  rfBilinear, rfBicubic, rfFastLinear};
  struct Size { int w1, h1, w2, h2; };
  const Size sizes[] = {{17, 13, 7, 5}, {5, 4, 13, 11}, {1, 1, 6, 3}, {40, 2, 3, 9}, {1000, 1, 1, 1}};
  for (TPixelFormatId fmt : {ie24RGB, ie8g})
    for (TResampleFilter f : filters)
      for (const Size& s : sizes) {
        // The lambda gets a byte index, so in 24-bit every pixel is 200, 90, 90. In ie8g the same
        // rule would make stripes, hence the uniform raster on the next line.
        auto src = MakeRaster(s.w1, s.h1, fmt, [](int i, int) { return uint8_t(i % 3 == 0 ? 200 : 90); });
        if (fmt == ie8g) src = MakeRaster(s.w1, s.h1, fmt, [](int, int) { return uint8_t(77); });
        auto t = Scaled(*src, s.w2, s.h2, f);
        for (int y = 0; y < s.h2; ++y)
          for (int x = 0; x < s.w2; ++x) {
            const TBGR c = t->ColorAt(x, y);
            const TBGR want = fmt == ie8g ? TBGR{77, 77, 77} : TBGR{200, 90, 90};
            ASSERT_EQ(c, want) << "filter " << int(f) << " format " << int(fmt) << " " << s.w1 << "x" << s.h1
                               << " -> " << s.w2 << "x" << s.h2 << " at " << x << "," << y;
          }
      }
}

TEST(ResampleFilters, TriangleInterpolatesBetweenEndPixels) {
  auto src = GrayLine({0, 100}, false);
  // The outer target pixels land exactly on the end pixels and the middle one halfway.
  // rfFastLinear would instead place the middle at position 2/3.
  EXPECT_EQ(RowValues(*Scaled(*src, 3, 1, rfTriangle), 0), (std::vector<int>{0, 50, 100}));
}

TEST(ResampleThreads, OutputDoesNotDependOnTheNumberOfThreads) {
  const TResampleFilter filters[] = {rfTriangle, rfLanczos3, rfMitchell, rfBSpline, rfFastLinear};
  for (TPixelFormatId fmt : {ie24RGB, ie8g})
    for (TResampleFilter f : filters) {
      auto src = NoiseRaster(61, 47, fmt, 3);
      src->SetAlphaAt(3, 4, 9);
      std::vector<uint8_t> first;
      // The single-threaded run comes first and serves as the reference. 64 threads outnumber the
      // 47 source rows, so some may get no work in a pass over them.
      for (int threads : {1, 2, 3, 8, 64}) {
        auto t = Scaled(*src, 29, 83, f, threads);
        std::vector<uint8_t> bytes = UsedBytes(*t);
        const std::vector<uint8_t> alpha = UsedBytes(t->AlphaPlane());
        // Alpha is appended to the colour bytes so that one comparison covers both planes.
        bytes.insert(bytes.end(), alpha.begin(), alpha.end());
        if (first.empty())
          first = bytes;
        else
          ASSERT_EQ(bytes, first) << "filter " << int(f) << " with " << threads << " threads";
      }
    }
}

TEST(ResampleStorage, TemporaryFileSourceAndTargetGiveTheSameBytes) {
  test::TempDir dir;
  // The destructor puts the folder back even when an ASSERT leaves the test early. As it is
  // declared after dir, it is destroyed first, so the setting no longer names the folder when dir
  // goes.
  struct RestoreFolder {
    std::string saved = BitmapSettings().TempFolder;
    ~RestoreFolder() { BitmapSettings().TempFolder = saved; }
  } restore;
  BitmapSettings().TempFolder = dir.path().string();
  const TResampleFilter filters[] = {rfNone, rfFastLinear, rfLanczos3, rfBilinear, rfBicubic};
  for (TResampleFilter f : filters) {
    auto mem = NoiseRaster(37, 23, ie24RGB, 11);
    mem->SetAlphaAt(2, 2, 50);
    TIEBitmap file;
    // The threshold has to be set before CopyFrom or Reallocate allocates the pixels. The Location
    // checks make sure that files are really used, since otherwise the comparison would only cover
    // memory.
    file.SetTempFileThreshold(0);
    file.CopyFrom(*mem);
    ASSERT_EQ(file.Location(), ieTempFile);
    TIEBitmap fileTarget;
    fileTarget.SetTempFileThreshold(0);
    ASSERT_TRUE(fileTarget.Reallocate(53, 11, ie24RGB));
    ASSERT_EQ(fileTarget.Location(), ieTempFile);
    ASSERT_TRUE(ResampleRaster(file, fileTarget, f, {}, 4));
    auto want = Scaled(*mem, 53, 11, f, 4);
    EXPECT_EQ(UsedBytes(fileTarget), UsedBytes(*want)) << "filter " << int(f);
    EXPECT_EQ(UsedBytes(fileTarget.AlphaPlane()), UsedBytes(want->AlphaPlane())) << "filter " << int(f);
    EXPECT_EQ(UsedBytes(file), UsedBytes(*mem)) << "the source is left as it was";
  }
}

TEST(ResampleSizes, ExtremeAspectRatiosStayInBounds) {
  const TResampleFilter filters[] = {rfNone, rfFastLinear, rfTriangle, rfLanczos3, rfBilinear, rfBicubic};
  for (TResampleFilter f : filters) {
    // A single pixel fills the whole target.
    auto one = MakeRaster(1, 1, ie24RGB, [](int i, int) { return uint8_t(10 + i); });
    for (auto [w, h] : {std::pair{1000, 1}, std::pair{1, 1000}, std::pair{7, 5}}) {
      auto t = Scaled(*one, w, h, f);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(t->BGRAt(x, y), (TBGR{10, 11, 12})) << int(f) << " " << x << "," << y;
    }
    // Down to one pixel from a long line, both ways.
    auto line = NoiseRaster(1000, 1, ie24RGB);
    // The filters give different values here, so only success, checked in Scaled, and the size are
    // required.
    EXPECT_EQ(Scaled(*line, 1, 1, f)->Width(), 1);
    auto column = NoiseRaster(1, 1000, ie8g);
    EXPECT_EQ(Scaled(*column, 1, 1, f)->Height(), 1);
  }
  // A single target pixel averages the whole line: (33 + 999 * 200) / 1000.
  auto line = MakeRaster(1000, 1, ie8g, [](int i, int) { return uint8_t(i == 0 ? 33 : 200); });
  EXPECT_EQ(Scaled(*line, 1, 1, rfFastLinear)->ByteAt(0, 0), 200);
  auto mono = MakeRaster(1000, 3, ie1g, [](int, int) { return uint8_t(0xFF); });
  EXPECT_EQ(Scaled(*mono, 1, 1, rfFastLinear)->BGRAt(0, 0), (TBGR{255, 255, 255}));
}

TEST(ResampleSizes, EmptyRastersAreRefused) {
  TIEBitmap empty, target(2, 2, ie24RGB);
  EXPECT_FALSE(ResampleRaster(empty, target, rfFastLinear));
  auto src = NoiseRaster(3, 3, ie24RGB);
  EXPECT_FALSE(ResampleRaster(*src, empty, rfFastLinear));
  // Source and target must be distinct rasters. Scaling in place goes through
  // TImageProc::ResampleTo, which accepts its own raster.
  EXPECT_FALSE(ResampleRaster(*src, *src, rfFastLinear));
}

}  // namespace
}  // namespace vantrel
