#include <gtest/gtest.h>
#include <algorithm>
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

// Every precision is scaled to 0..255 (not cut to its top bits); signed samples are moved up by
// half their range first.
TEST(J2kGlue, SamplesAreScaledAndSignedOnesShifted) {
  struct Case { int prec; bool sgnd; int32_t value; uint8_t expect; };
  const Case cases[] = {{12, false, 0xFF0, 254}, {16, false, 0xFF, 1},   {4, false, 9, 153},    {2, false, 3, 255},
                        {8, false, 0x7F, 0x7F},  {8, true, -128, 0},     {8, true, 0, 128},     {8, true, 127, 255},
                        {12, true, -2048, 0},    {12, true, 2047, 255},  {16, true, 0, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prec << (c.sgnd ? "s " : "u ") << c.value);
    J2kSpec s;
    s.width = s.height = 4;
    s.colorSpace = OPJ_CLRSPC_GRAY;
    s.comps = {Plane(4, 4, c.prec, [&](int, int) { return c.value; })};
    s.comps[0].sgnd = c.sgnd;
    J2kIo t;
    ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
    EXPECT_EQ(t.bmp.BGRAt(1, 1).g, c.expect);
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

// The opacity component becomes the alpha plane: named by the channel definition box in JP2
// files, the component after the colours in raw code streams.
TEST(J2kGlue, OpacityBecomesTheAlphaPlane) {
  auto plane = [](int v) { return Plane(6, 5, 8, [=](int, int) { return v; }); };
  auto ramp = Plane(6, 5, 8, [](int x, int y) { return x * 40 + y; });
  struct Case {
    const char* name;
    bool jp2;
    int colorSpace;
    std::vector<J2kComponent> comps;
    TBGR colour;
  };
  auto marked = [&](std::vector<J2kComponent> c) {
    c.push_back(ramp);
    c.back().alpha = 1;
    return c;
  };
  const Case cases[] = {
      {"RGBA", true, OPJ_CLRSPC_SRGB, marked({plane(200), plane(150), plane(100)}), TBGR{100, 150, 200}},
      {"grey + alpha", true, OPJ_CLRSPC_GRAY, marked({plane(77)}), TBGR{77, 77, 77}},
      {"YCbCr + alpha", true, OPJ_CLRSPC_SYCC, marked({plane(100), plane(60), plane(200)}), TBGR{0, 72, 201}},
      {"code stream RGBA", false, OPJ_CLRSPC_UNSPECIFIED, {plane(200), plane(150), plane(100), ramp},
       TBGR{100, 150, 200}},
      {"code stream grey + alpha", false, OPJ_CLRSPC_UNSPECIFIED, {plane(77), ramp}, TBGR{77, 77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    J2kSpec s;
    s.width = 6;
    s.height = 5;
    s.jp2 = c.jp2;
    s.colorSpace = c.colorSpace;
    s.comps = c.comps;
    J2kIo t;
    ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
    EXPECT_EQ(t.bmp.BGRAt(2, 3), c.colour);
    ASSERT_TRUE(t.bmp.HasAlphaPlane());
    EXPECT_EQ(t.bmp.AlphaAt(0, 0), 0);
    EXPECT_EQ(t.bmp.AlphaAt(5, 4), 204);
    EXPECT_EQ(t.io.Params().ChannelCount, int(c.comps.size()));
    EXPECT_TRUE(t.io.Params().J2kHasAlpha);
  }
}

// A channel definition of premultiplied opacity: the colours are divided by it again.
TEST(J2kGlue, PremultipliedOpacityIsUndone) {
  J2kSpec s;
  s.width = 4;
  s.height = 4;
  s.colorSpace = OPJ_CLRSPC_SRGB;
  s.comps = {Plane(4, 4, 8, [](int, int) { return 100; }), Plane(4, 4, 8, [](int, int) { return 50; }),
             Plane(4, 4, 8, [](int, int) { return 0; }), Plane(4, 4, 8, [](int x, int) { return x ? 200 : 0; })};
  s.comps[3].alpha = 1;
  Bytes file = EncodeJ2k(s);
  // The cdef box: count, then (component, type, association) for each entry; type 2 premultiplied.
  const Bytes tag = {'c', 'd', 'e', 'f'};
  auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
  ASSERT_NE(at, file.end());
  const size_t entries = size_t(at - file.begin()) + 6;
  bool patched = false;
  for (size_t e = entries; e + 6 <= file.size() && e < entries + 6 * 4; e += 6)
    if (file[e + 1] == 3) {
      file[e + 3] = 2;
      patched = true;
    }
  ASSERT_TRUE(patched);
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, file).aborting);
  EXPECT_EQ(t.bmp.BGRAt(1, 0), (TBGR{0, 64, 128}));
  EXPECT_EQ(t.bmp.AlphaAt(1, 0), 200);
  EXPECT_EQ(t.bmp.AlphaAt(0, 0), 0);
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
  struct Bad {
    Bytes data;
    TJ2kFailure why;
  };
  // A colour specification box naming CMYK (enumerated colour space 12).
  Bytes cmyk = good;
  const Bytes colr = {'c', 'o', 'l', 'r'};
  const auto at = std::search(cmyk.begin(), cmyk.end(), colr.begin(), colr.end());
  ASSERT_NE(at, cmyk.end());
  at[10] = 12;
  const Bad cases[] = {{noSignature, TJ2kFailure::NotJpeg2000},
                       {headerOnly, TJ2kFailure::HeaderRefused},
                       {badSiz, TJ2kFailure::HeaderRefused},
                       {Bytes{}, TJ2kFailure::NotJpeg2000},
                       {cmyk, TJ2kFailure::UnsupportedColours}};
  for (const Bad& b : cases) {
    J2kIo t;
    EXPECT_TRUE(LoadJ2k(t.io, b.data).aborting) << b.data.size() << " bytes";
    EXPECT_EQ(t.io.Params().J2kFailure, b.why) << b.data.size() << " bytes";
  }
}

}  // namespace
}  // namespace vantrel::test
