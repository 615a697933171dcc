#include <gtest/gtest.h>
#include <openjpeg.h>

#include "glue_fixtures.h"
#include "imaging/core/j2k_glue.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

struct J2kIo {
  TIEBitmap bmp;
  TImageIO io{&bmp};
};

J2kComponent Plane(int w, int h, int prec, const std::function<int32_t(int, int)>& f, int dx = 1, int dy = 1) {
  J2kComponent c;
  c.dx = dx;
  c.dy = dy;
  c.prec = prec;
  const int cw = (w + dx - 1) / dx, ch = (h + dy - 1) / dy;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) c.data.push_back(f(x, y));
  return c;
}

TEST(J2kGlue, RgbAndGreyInBothContainers) {
  for (bool jp2 : {true, false}) {
    J2kSpec s;
    s.width = 9;
    s.height = 7;
    s.jp2 = jp2;
    s.colorSpace = OPJ_CLRSPC_SRGB;
    s.comps = {Plane(9, 7, 8, [](int x, int) { return x * 20; }), Plane(9, 7, 8, [](int, int y) { return y * 30; }),
               Plane(9, 7, 8, [](int x, int y) { return x + y; })};
    J2kIo t;
    const Loaded r = LoadJ2k(t.io, EncodeJ2k(s));
    ASSERT_FALSE(r.aborting);
    EXPECT_EQ(r.fileFormat, jp2 ? fmtJP2 : fmtJ2K);
    ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
    EXPECT_EQ(t.bmp.BGRAt(4, 5), (TBGR{9, 150, 80}));
    EXPECT_EQ(t.io.Params().ChannelCount, 3);
    EXPECT_EQ(t.io.Params().ImageWidth, 9);
    EXPECT_EQ(t.io.Params().ResolutionX, 300);

    s.colorSpace = jp2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_UNSPECIFIED;
    s.comps.resize(1);
    J2kIo g;
    ASSERT_FALSE(LoadJ2k(g.io, EncodeJ2k(s)).aborting);
    EXPECT_EQ(g.bmp.BGRAt(6, 0), (TBGR{120, 120, 120}));
    EXPECT_EQ(g.io.Params().ChannelCount, 1);
  }
}

TEST(J2kGlue, PrecisionIsReducedToTheTopEightBits) {
  struct Case { int prec; int32_t value; uint8_t expect; };
  for (const Case& c : {Case{12, 0xABC, 0xAB}, Case{16, 0x1234, 0x12}, Case{4, 0x9, 0x90}, Case{8, 0x7F, 0x7F}}) {
    J2kSpec s;
    s.width = s.height = 4;
    s.colorSpace = OPJ_CLRSPC_GRAY;
    s.comps = {Plane(4, 4, c.prec, [&](int, int) { return c.value; })};
    J2kIo t;
    ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting) << c.prec;
    EXPECT_EQ(t.bmp.BGRAt(1, 1).g, c.expect) << c.prec;
    EXPECT_EQ(t.io.Params().SampleBits, c.prec);
  }
}

TEST(J2kGlue, OneBitGreyGivesABilevelRaster) {
  J2kSpec s;
  s.width = 10;
  s.height = 2;
  s.colorSpace = OPJ_CLRSPC_GRAY;
  s.comps = {Plane(10, 2, 1, [](int x, int) { return x % 3 == 0 ? 1 : 0; })};
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
  ASSERT_EQ(t.bmp.PixelFormat(), ie1g);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(t.bmp.BitAt(x, 1), x % 3 == 0) << x;
}

// Y, Cb, Cr with the chroma at half resolution: each pixel takes the chroma sample it falls in.
TEST(J2kGlue, YccUsesTheTablesAndSubsampledChroma) {
  J2kSpec s;
  s.width = 8;
  s.height = 4;
  s.colorSpace = OPJ_CLRSPC_SYCC;
  s.comps = {Plane(8, 4, 8, [](int, int) { return 100; }),
             Plane(8, 4, 8, [](int x, int) { return x == 1 ? 60 : 128; }, 2, 2),
             Plane(8, 4, 8, [](int x, int) { return x == 1 ? 200 : 128; }, 2, 2)};
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
  EXPECT_EQ(t.bmp.BGRAt(0, 0), (TBGR{100, 100, 100}));
  // Cb 60, Cr 200: R = 100 + 101, G = 100 + 23 - 51, B = 100 - 120 -> 0.
  for (int x : {2, 3})
    for (int y : {0, 3}) EXPECT_EQ(t.bmp.BGRAt(x, y), (TBGR{0, 72, 201})) << x << "," << y;
  EXPECT_EQ(t.bmp.BGRAt(4, 1), (TBGR{100, 100, 100}));
}

TEST(J2kGlue, ComponentCounts) {
  auto plane = [](int v) { return Plane(6, 5, 8, [=](int, int) { return v; }); };
  {  // grey plus alpha: the alpha is ignored
    J2kSpec s;
    s.width = 6;
    s.height = 5;
    s.colorSpace = OPJ_CLRSPC_GRAY;
    s.comps = {plane(77), plane(5)};
    J2kIo t;
    ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
    EXPECT_EQ(t.bmp.BGRAt(2, 2), (TBGR{77, 77, 77}));
  }
  {  // colour plus alpha: the raster stays as allocated, cleared
    J2kSpec s;
    s.width = 6;
    s.height = 5;
    s.colorSpace = OPJ_CLRSPC_SRGB;
    s.comps = {plane(200), plane(150), plane(100), plane(255)};
    J2kIo t;
    t.bmp.Reallocate(6, 5, ie24RGB);
    t.bmp.FillWith(0xFFFFFF);
    const Loaded r = LoadJ2k(t.io, EncodeJ2k(s));
    EXPECT_FALSE(r.aborting);
    ASSERT_EQ(t.bmp.Width(), 6);
    ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(t.bmp.BGRAt(x, y), (TBGR{0, 0, 0}));
    EXPECT_EQ(t.io.Params().ChannelCount, 3);
  }
}

TEST(J2kGlue, ParamsOnlyAndFailures) {
  J2kSpec s;
  s.width = 40;
  s.height = 30;
  s.colorSpace = OPJ_CLRSPC_GRAY;
  s.comps = {Plane(40, 30, 8, [](int x, int y) { return (x * y) & 0xFF; })};
  const Bytes good = EncodeJ2k(s);
  {
    TIEBitmap bmp;
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    ProgressRecord pr;
    pr.aborting = &abort;
    TIEMemoryStream ms(good.data(), good.size());
    ReadJ2kStream(ms, bmp, params, true, pr, nullptr);
    EXPECT_FALSE(abort.load());
    EXPECT_FALSE(bmp.HasPixels());
    EXPECT_EQ(params.ImageWidth, 40);
    EXPECT_EQ(params.StoredHeight, 30);
    TIEMemoryStream again(good.data(), good.size());
    EXPECT_EQ(J2kStreamFormat(again), fmtJP2);
    EXPECT_EQ(again.Position(), 0);
  }
  Bytes noSignature = good;
  noSignature[4] = 'x';
  const Bytes headerOnly(good.begin(), good.begin() + 60);
  Bytes badSiz = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29};
  badSiz.resize(64, 0xFF);
  for (const Bytes& data : {noSignature, headerOnly, badSiz, Bytes{}}) {
    J2kIo t;
    EXPECT_TRUE(LoadJ2k(t.io, data).aborting) << data.size() << " bytes";
  }
}

}  // namespace
}  // namespace vantrel::test
