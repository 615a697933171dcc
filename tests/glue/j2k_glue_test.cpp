/*
 * Checks the JPEG 2000 reader by encoding small synthetic pictures, loading them back and
 * comparing pixels, alpha and parameters. Planes of samples are computed from a function of x and
 * y, and EncodeJ2k stores them without loss, so the expected values are exact. Headers the fixture
 * encoder does not produce are made by patching the encoded bytes. Most loads go through LoadJ2k
 * and a J2kIo, while the parameters-only and size-limit checks call ReadJ2kStream directly with
 * their own abort flag and progress record.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <openjpeg.h>

#include "glue_fixtures.h"
#include "imaging/core/j2k_glue.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

// bmp is declared before io because io takes its address; it is therefore built first and
// destroyed last.
struct J2kIo {
  TIEBitmap bmp;
  TImageIO io{&bmp};
};

// w and h are the picture size, but f receives coordinates of the component's own grid. An 8 x 4
// picture with dx = dy = 2 calls f for 4 x 2 samples. Odd sizes round up, which matches EncodeJ2k
// for a picture starting at 0, 0.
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
    // TBGR lists blue first: at (4, 5) blue is 4 + 5, green 5 * 30 and red 4 * 20. Three different
    // ramps reveal swapped channels as well as swapped axes.
    EXPECT_EQ(t.bmp.BGRAt(4, 5), (TBGR{9, 150, 80}));
    EXPECT_EQ(t.io.Params().ChannelCount, 3);
    EXPECT_EQ(t.io.Params().ImageWidth, 9);
    // EncodeJ2k stores no resolution, so 300 is what the loader reports without one.
    EXPECT_EQ(t.io.Params().ResolutionX, 300);

    // A raw code stream has no colour box, so the loader has to tell grey from the single
    // component.
    s.colorSpace = jp2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_UNSPECIFIED;
    s.comps.resize(1);
    J2kIo g;
    ASSERT_FALSE(LoadJ2k(g.io, EncodeJ2k(s)).aborting);
    // The component left after the resize is the x * 20 ramp, so x = 6 gives 120.
    EXPECT_EQ(g.bmp.BGRAt(6, 0), (TBGR{120, 120, 120}));
    EXPECT_EQ(g.io.Params().ChannelCount, 1);
  }
}

// Every precision is scaled to 0..255 (not cut to its top bits); signed samples are moved up by
// half their range first.
TEST(J2kGlue, SamplesAreScaledAndSignedOnesShifted) {
  // Values are scaled by 255 / (2^prec - 1) and rounded. 12-bit 0xFF0 gives 4080 * 255 / 4095 =
  // 254, where its top eight bits would give 255. 16-bit 0xFF gives 1 instead of 0. Signed 16-bit
  // 0 becomes 32768, which scales to 127.502 and rounds to 128.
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
    // Plane makes unsigned components, so the sign flag has to be set before encoding.
    s.comps[0].sgnd = c.sgnd;
    J2kIo t;
    ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
    EXPECT_EQ(t.bmp.BGRAt(1, 1).g, c.expect);
    // SampleBits reports the stored precision, not the eight bits of the decoded raster.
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
  // A width of 10 is no multiple of 8, so the row ends partway through a byte of one-bit pixels.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(t.bmp.BitAt(x, 1), x % 3 == 0) << x;
}

// Y, Cb, Cr with the chroma at half resolution: each pixel takes the chroma sample it falls in.
TEST(J2kGlue, YccUsesTheTablesAndSubsampledChroma) {
  J2kSpec s;
  s.width = 8;
  s.height = 4;
  s.colorSpace = OPJ_CLRSPC_SYCC;
  // The chroma functions see chroma columns: x == 1 there covers picture columns 2 and 3. The
  // other columns hold 128, the neutral value, and so decode to the grey of Y.
  s.comps = {Plane(8, 4, 8, [](int, int) { return 100; }),
             Plane(8, 4, 8, [](int x, int) { return x == 1 ? 60 : 128; }, 2, 2),
             Plane(8, 4, 8, [](int x, int) { return x == 1 ? 200 : 128; }, 2, 2)};
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(s)).aborting);
  EXPECT_EQ(t.bmp.BGRAt(0, 0), (TBGR{100, 100, 100}));
  // Cb 60, Cr 200: R = 100 + 101, G = 100 + 23 - 51, B = 100 - 120 -> 0.
  for (int x : {2, 3})
    for (int y : {0, 3}) EXPECT_EQ(t.bmp.BGRAt(x, y), (TBGR{0, 72, 201})) << x << "," << y;
  // Column 4 borders the coloured pair and must stay pure grey, which would fail if chroma were
  // blended between neighbours.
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
  // Adds the ramp as a component flagged as opacity, for the JP2 cases. The code stream cases add
  // it unflagged, since they have no box to carry the flag.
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
    // Opacity at (2, 3) is 2 * 40 + 3 = 83, yet the colour is expected unchanged: ordinary opacity
    // must not be mixed into it.
    EXPECT_EQ(t.bmp.BGRAt(2, 3), c.colour);
    ASSERT_TRUE(t.bmp.HasAlphaPlane());
    EXPECT_EQ(t.bmp.AlphaAt(0, 0), 0);
    // The ramp ends at 5 * 40 + 4 = 204.
    EXPECT_EQ(t.bmp.AlphaAt(5, 4), 204);
    // The count includes opacity, so grey with alpha reports 2.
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
  // Skips the four letters of the tag and the 2-byte entry count.
  const size_t entries = size_t(at - file.begin()) + 6;
  bool patched = false;
  // Entries are three big-endian 16-bit numbers, so e + 1 is the low byte of the component and e +
  // 3 that of the type. Component 3 is the opacity plane.
  for (size_t e = entries; e + 6 <= file.size() && e < entries + 6 * 4; e += 6)
    if (file[e + 1] == 3) {
      file[e + 3] = 2;
      patched = true;
    }
  // Stops the test if no entry was changed, as it would otherwise load ordinary opacity.
  ASSERT_TRUE(patched);
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, file).aborting);
  // Colours are multiplied by 255 / alpha and rounded: 100 * 255 / 200 = 127.5 gives 128 and 50 *
  // 255 / 200 = 63.75 gives 64.
  EXPECT_EQ(t.bmp.BGRAt(1, 0), (TBGR{0, 64, 128}));
  EXPECT_EQ(t.bmp.AlphaAt(1, 0), 200);
  // At zero opacity the original colour cannot be recovered, so only the alpha is checked.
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
    // With the parameters-only argument set, the sizes are filled in but the bitmap gets no
    // pixels.
    ReadJ2kStream(ms, bmp, params, true, pr, nullptr);
    EXPECT_FALSE(abort.load());
    EXPECT_FALSE(bmp.HasPixels());
    EXPECT_EQ(params.ImageWidth, 40);
    EXPECT_EQ(params.StoredHeight, 30);
    TIEMemoryStream again(good.data(), good.size());
    EXPECT_EQ(J2kStreamFormat(again), fmtJP2);
    // Detecting the format must leave the stream at its start, so that a reader can use it next.
    EXPECT_EQ(again.Position(), 0);
  }
  Bytes noSignature = good;
  // Byte 4 is the first letter of the signature box's type, so the file no longer starts as a JP2.
  noSignature[4] = 'x';
  // Sixty bytes keep the signature but cut the file off within its headers.
  const Bytes headerOnly(good.begin(), good.begin() + 60);
  // A code stream start whose SIZ length, 0x29 = 41, fits one component, while its fields are
  // filled with 0xFF and so claim 65535 components.
  Bytes badSiz = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29};
  badSiz.resize(64, 0xFF);
  struct Bad {
    Bytes data;
    TJ2kFailure why;
    TLoadOutcome outcome;
  };
  // A colour specification box naming CMYK (enumerated colour space 12).
  Bytes cmyk = good;
  const Bytes colr = {'c', 'o', 'l', 'r'};
  const auto at = std::search(cmyk.begin(), cmyk.end(), colr.begin(), colr.end());
  ASSERT_NE(at, cmyk.end());
  // at points to the tag; after it come three single bytes and the 4-byte colour space number,
  // whose low byte is at index 10.
  at[10] = 12;
  const Bad cases[] = {{noSignature, TJ2kFailure::NotJpeg2000, TLoadOutcome::NotFormat},
                       {headerOnly, TJ2kFailure::HeaderRefused, TLoadOutcome::BadHeader},
                       {badSiz, TJ2kFailure::HeaderRefused, TLoadOutcome::BadHeader},
                       {Bytes{}, TJ2kFailure::NotJpeg2000, TLoadOutcome::NotFormat},
                       {cmyk, TJ2kFailure::UnsupportedColours, TLoadOutcome::Unsupported}};
  for (const Bad& b : cases) {
    J2kIo t;
    const Loaded r = LoadJ2k(t.io, b.data);
    EXPECT_TRUE(r.aborting) << b.data.size() << " bytes";
    // Both reports are checked: the specific reason in the parameters and the general outcome from
    // the loader.
    EXPECT_EQ(t.io.Params().J2kFailure, b.why) << b.data.size() << " bytes";
    EXPECT_EQ(r.outcome, b.outcome) << b.data.size() << " bytes: " << r.detail;
  }
}

// The first eight fields are in the order WithSiz writes them. x1 and y1 are far edges, so the
// picture measures x1 - x0 by y1 - y0.
struct SizFields {
  uint32_t x1, y1, x0, y0, tw, th, tx0, ty0;
  uint16_t comps;
};

// A small encoded picture whose SIZ segment is replaced by one with these fields (8-bit
// components, not subsampled): its other main-header markers make it a header OpenJPEG reads.
Bytes WithSiz(const SizFields& f, bool jp2) {
  J2kSpec s;
  s.width = s.height = 4;
  s.jp2 = jp2;
  s.colorSpace = jp2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_UNSPECIFIED;
  s.comps = {Plane(4, 4, 8, [](int x, int) { return x; })};
  const Bytes file = EncodeJ2k(s);
  const Bytes soc = {0xFF, 0x4F, 0xFF, 0x51};
  const size_t at = size_t(std::search(file.begin(), file.end(), soc.begin(), soc.end()) - file.begin());
  // The segment length counts its own two bytes but not the marker, so adding it to at + 4 lands
  // on the next marker.
  const size_t rest = at + 4 + ((file[at + 4] << 8) | file[at + 5]);
  Bytes b(file.begin(), file.begin() + long(at) + 4);
  auto put16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  auto put32 = [&](uint32_t v) { put16(v >> 16), put16(v & 0xFFFF); };
  // 38 covers the length, capability, eight 32-bit and component count fields; each component adds
  // three bytes, so four components give 50.
  put16(38 + 3 * f.comps);
  put16(0);
  for (uint32_t v : {f.x1, f.y1, f.x0, f.y0, f.tw, f.th, f.tx0, f.ty0}) put32(v);
  put16(f.comps);
  // The depth is stored minus one, so 7 means 8 bits; the ones are the horizontal and vertical
  // steps.
  for (int i = 0; i < f.comps; ++i) b.insert(b.end(), {7, 1, 1});
  b.insert(b.end(), file.begin() + long(rest), file.end());
  if (jp2) {
    auto find = [&](const char* tag) { return size_t(std::search(b.begin(), b.end(), tag, tag + 4) - b.begin()); };
    auto patch32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    // The image header box agrees with SIZ; the jp2c box (the last one) holds the new segment.
    const size_t ihdr = find("ihdr") + 4;
    patch32(ihdr, f.y1 - f.y0);
    patch32(ihdr + 4, f.x1 - f.x0);
    b[ihdr + 8] = uint8_t(f.comps >> 8), b[ihdr + 9] = uint8_t(f.comps);
    // A box's length comes just before its type and counts from there. It must be updated because
    // the new segment may be longer than the old one.
    const size_t box = find("jp2c") - 4;
    patch32(box, uint32_t(b.size() - box));
  }
  return b;
}

// Pictures and tile grids beyond the decode limits are refused from our own reading of SIZ,
// in both containers and also when only the parameters are wanted, before OpenJPEG sets up
// its tiles.
TEST(J2kGlue, SizBeyondTheLimitsIsRefusedBeforeTheLibraryReadsIt) {
  // The cases cover a side, the pixel bytes and the tile count separately. In the third,
  // ceil(58631 / 7) * ceil(202016522 / 33554437) = 8376 * 7 = 58632 tiles. In the last, the
  // picture is only 255 x 255, but its grid starts at 0, 0 and has 2^31 tiles each way.
  struct Case {
    const char* name;
    SizFields siz;
  } cases[] = {
      {"wider than the limits", {40000, 8, 0, 0, 40000, 8, 0, 0, 1}},
      {"more pixel bytes than the limits", {30000, 30000, 0, 0, 1024, 1024, 0, 0, 3}},
      {"58631 x 202 million pixels in 58632 tiles", {58631, 202016522, 0, 0, 7, 33554437, 0, 0, 1}},
      {"a million one-pixel tiles", {1024, 1024, 0, 0, 1, 1, 0, 0, 1}},
      {"65536 tiles of five components", {512, 512, 0, 0, 2, 2, 0, 0, 5}},
      {"65535 one-pixel tiles in a few hundred bytes", {255, 257, 0, 0, 1, 1, 0, 0, 1}},
      {"a small picture on a grid of 2^62 tiles", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFF00, 2, 2, 0, 0, 4}},
  };
  for (const Case& c : cases)
    for (bool jp2 : {false, true})
      for (bool paramsOnly : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << (jp2 ? ", JP2" : ", code stream")
                                        << (paramsOnly ? ", parameters only" : ""));
        const Bytes file = WithSiz(c.siz, jp2);
        TIEBitmap bmp;
        TIOParamsVals params;
        std::atomic<bool> abort{false};
        ProgressRecord pr;
        pr.aborting = &abort;
        TIEMemoryStream ms(file.data(), file.size());
        ReadJ2kStream(ms, bmp, params, paramsOnly, pr, nullptr);
        EXPECT_TRUE(abort.load());
        EXPECT_EQ(params.J2kFailure, TJ2kFailure::HeaderRefused);
        // OverLimits tells these refusals apart from a damaged header, which shares the
        // HeaderRefused reason but reports BadHeader.
        EXPECT_EQ(pr.Outcome(), TLoadOutcome::OverLimits) << pr.failureDetail;
        EXPECT_EQ(params.ImageWidth, TIOParamsVals{}.ImageWidth);  // refused before the header was read
      }
  // The same picture with its own SIZ fields decodes, and so does one of more tiles than are
  // believed without data, since its stream holds them all.
  for (bool jp2 : {false, true}) {
    J2kIo t;
    // This control shows that the rebuilt segment itself is valid, so the refusals above come from
    // the field values.
    ASSERT_FALSE(LoadJ2k(t.io, WithSiz({4, 4, 0, 0, 4, 4, 0, 0, 1}, jp2)).aborting) << jp2;
    EXPECT_EQ(t.bmp.BGRAt(3, 2), (TBGR{3, 3, 3})) << jp2;
  }
  J2kSpec tiled;
  tiled.width = 130;
  tiled.height = 128;
  tiled.tileWidth = tiled.tileHeight = 2;  // 4160 tiles
  tiled.colorSpace = OPJ_CLRSPC_GRAY;
  tiled.comps = {Plane(130, 128, 8, [](int x, int y) { return (x * 7 + y) & 0xFF; })};
  J2kIo t;
  ASSERT_FALSE(LoadJ2k(t.io, EncodeJ2k(tiled)).aborting);
  // The last pixel lies in the last tile, so it is right only if decoding reached the end of the
  // grid: 1030 & 0xFF = 6.
  EXPECT_EQ(t.bmp.BGRAt(129, 127).g, (129 * 7 + 127) & 0xFF);
}

}  // namespace
}  // namespace vantrel::test
