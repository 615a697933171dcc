// The composite of every colour mode and depth, raw and PackBits, converted and native; the
// resources the reader uses; the loader's protocol around it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/core/imageio.h"
#include "psd_fixtures.h"

namespace vantrel::test {
namespace {

// The sample formulas in ModeCases stay within a byte only at this size: at x = 12, y = 2 the
// largest grey is 234 and the largest index 184. A fourth row would already overflow, since g
// gives 40 + 3 * 90 = 310.
constexpr int W = 13, H = 3;  // 13 columns: bitmap rows end inside a byte

// One document and what the reader must make of it: `planes` are the samples as they go into the
// file, `native` is the format expected when conversion is off, and `rgb` predicts the converted
// pixel without using any reader code.
struct ModeCase {
  const char* name;
  int mode, depth, channels;
  std::vector<Bytes> planes;
  TPixelFormatId native;
  std::function<uint32_t(int x, int y)> rgb;  // expected ie24RGB (or ie1g) pixel
};

// Builds each case from a few sample formulas, used once to fill the planes and again to predict
// the pixels. The stored predictions outlive this call, so the lambdas capture by value; a
// reference to a local formula would dangle.
std::vector<ModeCase> ModeCases() {
  auto g8 = [](int x, int y) { return x * 19 + y * 3; };
  auto g16 = [](int x, int y) { return ((x * 19 + y * 3) << 8) | 0x7F; };
  auto r = [](int x, int) { return x * 19; };
  auto g = [](int, int y) { return 40 + y * 90; };
  auto b = [](int x, int y) { return 250 - x * 7 - y; };
  // Puts an 8-bit formula into the high byte and a fixed 0xA5 below it. The expected pixel is the
  // high byte alone: 0x00A5 must become 0, whereas scaling by 255/65535 with rounding would give
  // 1.
  auto wide = [](const std::function<int(int, int)>& f) { return [f](int x, int y) { return (f(x, y) << 8) | 0xA5; }; };
  auto k = [](int x, int) { return 255 - x * 9; };
  // The stored samples count upwards to 255 for no ink, so each colour is simply multiplied by
  // black and divided by 255, rounding down. At x = 3 red is 57 * 228 / 255 = 50.96, and the exact
  // comparison in the test wants 50.
  auto cmykRgb = [=](int x, int y) {
    const int kk = k(x, y);
    return uint32_t(r(x, y) * kk / 255) << 16 | uint32_t(g(x, y) * kk / 255) << 8 | uint32_t(b(x, y) * kk / 255);
  };
  // Gives each index its own colour with three different components, so swapped channels show up:
  // index 64 is 0x40BF80. SpecOf writes the same formula into the file, and the two must change
  // together.
  auto palette = [](int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 2) & 255); };
  auto index = [](int x, int y) { return x * 7 + y * 50; };
  // A set sample means black in a bitmap document, hence the inversion in the expected pixel of
  // the "bitmap" case below. The diagonal pattern shifts from row to row, so a wrong row or bit
  // offset is noticed.
  auto black = [](int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; };
  std::vector<ModeCase> v;
  v.push_back({"grey8", 1, 8, 1, {Plane(W, H, 8, g8)}, ie8g,
               [=](int x, int y) { return uint32_t(g8(x, y)) * 0x010101; }});
  v.push_back({"duotone8", 8, 8, 1, {Plane(W, H, 8, g8)}, ie8g,
               [=](int x, int y) { return uint32_t(g8(x, y)) * 0x010101; }});
  v.push_back({"multichannel8", 7, 8, 1, {Plane(W, H, 8, g8)}, ie8g,
               [=](int x, int y) { return uint32_t(g8(x, y)) * 0x010101; }});
  v.push_back({"grey16", 1, 16, 1, {Plane(W, H, 16, g16)}, ie16gray,
               [=](int x, int y) { return uint32_t(g8(x, y)) * 0x010101; }});
  v.push_back({"rgb8", 3, 8, 3, {Plane(W, H, 8, r), Plane(W, H, 8, g), Plane(W, H, 8, b)}, ie24RGB,
               [=](int x, int y) { return uint32_t(r(x, y)) << 16 | uint32_t(g(x, y)) << 8 | uint32_t(b(x, y)); }});
  v.push_back({"rgb16", 3, 16, 3, {Plane(W, H, 16, wide(r)), Plane(W, H, 16, wide(g)), Plane(W, H, 16, wide(b))},
               ieRGB48,
               [=](int x, int y) { return uint32_t(r(x, y)) << 16 | uint32_t(g(x, y)) << 8 | uint32_t(b(x, y)); }});
  v.push_back({"cmyk8", 4, 8, 4, {Plane(W, H, 8, r), Plane(W, H, 8, g), Plane(W, H, 8, b), Plane(W, H, 8, k)},
               ieCMYK, cmykRgb});
  // Shares the 8-bit prediction and the 8-bit native format, so the low bytes must have no
  // influence on the result.
  v.push_back({"cmyk16", 4, 16, 4,
               {Plane(W, H, 16, wide(r)), Plane(W, H, 16, wide(g)), Plane(W, H, 16, wide(b)), Plane(W, H, 16, wide(k))},
               ieCMYK, cmykRgb});
  v.push_back({"indexed", 2, 8, 1, {Plane(W, H, 8, index)}, ie8p,
               [=](int x, int y) { return palette(index(x, y)); }});
  v.push_back({"bitmap", 0, 1, 1, {Plane(W, H, 1, black)}, ie1g,
               [=](int x, int y) { return black(x, y) ? 0u : 0xFFFFFFu; }});
  return v;
}

// Turns a case into a document for MakePsd. Only indexed mode (2) needs colour mode data, because
// its samples mean nothing without the palette.
PsdSpec SpecOf(const ModeCase& c, int compression) {
  PsdSpec s;
  s.width = W;
  s.height = H;
  s.mode = c.mode;
  s.depth = c.depth;
  s.channels = c.channels;
  s.planes = c.planes;
  s.compression = compression;
  if (c.mode == 2)
    s.colourModeData =
        PaletteData([](int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 2) & 255); });
  return s;
}

TEST(PsdComposite, EveryModeAndDepthDecodesRawAndPackBits) {
  for (const ModeCase& c : ModeCases()) {
    for (int compression : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << " compression " << compression);
      const Bytes file = MakePsd(SpecOf(c, compression));
      auto d = RunPsd(file);
      ASSERT_FALSE(d->aborted);
      ASSERT_EQ(d->bitmap.Width(), W);
      ASSERT_EQ(d->bitmap.Height(), H);
      // A bitmap document stays at one bit per pixel even in the converting path; the other modes
      // all arrive as ie24RGB.
      EXPECT_EQ(d->bitmap.PixelFormat(), c.native == ie1g ? ie1g : ie24RGB);
      EXPECT_FALSE(d->bitmap.HasAlphaPlane());
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(Rgb(d->bitmap, x, y), c.rgb(x, y)) << x << "," << y;
      EXPECT_EQ(d->params.ImageWidth, W);
      EXPECT_EQ(d->params.StoredHeight, H);
      EXPECT_EQ(d->params.SampleBits, c.depth);
      EXPECT_EQ(d->params.ChannelCount, c.channels);
      EXPECT_EQ(d->params.FrameCount, 1);

      // Reads the same bytes again without conversion. Only the format is checked here; the sample
      // values are covered by NativeFormatsHoldTheSamplesAsPlaced.
      auto n = RunPsd(file, {.native = true});
      ASSERT_FALSE(n->aborted);
      EXPECT_EQ(n->bitmap.PixelFormat(), c.native);
    }
  }
}

TEST(PsdComposite, NativeFormatsHoldTheSamplesAsPlaced) {
  const auto cases = ModeCases();
  // Looks a case up by name and makes a PackBits document of it. An unknown name returns a default
  // spec instead of failing here, so the names used below must match those in ModeCases.
  auto find = [&](const char* name) {
    for (const ModeCase& c : cases)
      if (std::string(c.name) == name) return SpecOf(c, 1);
    return PsdSpec{};
  };
  // 16-bit grey: the words in host order.
  auto g16 = RunPsd(MakePsd(find("grey16")), {.native = true});
  // The sample is 82 * 256 + 0x7F = 0x527F. The file stores the high byte first, so a missing swap
  // on a little-endian host would read 0x7F52.
  EXPECT_EQ(g16->bitmap.WordAt(4, 2), uint16_t(((4 * 19 + 2 * 3) << 8) | 0x7F));
  // RGB48: red into word 0.
  auto rgb48 = RunPsd(MakePsd(find("rgb16")), {.native = true});
  uint16_t w[3];
  rgb48->bitmap.RGB48At(5, 1, w);
  EXPECT_EQ(w[0], (5 * 19) << 8 | 0xA5);
  EXPECT_EQ(w[1], (40 + 90) << 8 | 0xA5);
  EXPECT_EQ(w[2], (250 - 35 - 1) << 8 | 0xA5);
  // CMYK: the file's bytes as stored (255 = no ink); 16-bit samples give their high bytes.
  for (const char* name : {"cmyk8", "cmyk16"}) {
    auto cmyk = RunPsd(MakePsd(find(name)), {.native = true});
    // Four bytes per pixel, so column 3 starts at byte 12 of row 2. There the formulas give 57,
    // 220, 227 and 228.
    const uint8_t* px = cmyk->bitmap.RowPointer(2) + 3 * 4;
    EXPECT_EQ(px[0], 3 * 19) << name;
    EXPECT_EQ(px[1], 40 + 180) << name;
    EXPECT_EQ(px[2], 250 - 21 - 2) << name;
    EXPECT_EQ(px[3], 255 - 27) << name;
  }
  // Indexed: the palette from the colour mode data travels with the raster.
  auto idx = RunPsd(MakePsd(find("indexed")), {.native = true});
  EXPECT_EQ(idx->bitmap.ByteAt(2, 1), 2 * 7 + 50);
  // TBGR lists blue first: entry 200 has blue 400 & 255 = 144, green 255 - 200 = 55 and red 200.
  EXPECT_EQ(idx->bitmap.GetPaletteEntry(200), (TBGR{144, 55, 200}));
  EXPECT_TRUE(idx->params.Palette.empty());
}

TEST(PsdComposite, LabIsConvertedByTheLabRuleOrKeptNative) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    // Columns: white, black, and the Lab value of pure sRGB red (L* 53.3, a* 80, b* 67).
    const int L[] = {255, 0, 136}, A[] = {128, 128, 208}, B[] = {128, 128, 195};
    // In the 16-bit round the value moves to the high byte over a filler of 0x5A. Both depths then
    // share the expectations below, which hold only if the filler is dropped.
    auto at = [&](const int* v) {
      return [v, depth](int x, int) { return depth == 16 ? (v[x] << 8 | 0x5A) : v[x]; };
    };
    PsdSpec s;
    s.width = 3;
    s.mode = 9;
    s.depth = depth;
    s.planes = {Plane(3, 1, depth, at(L)), Plane(3, 1, depth, at(A)), Plane(3, 1, depth, at(B))};
    auto d = RunPsd(MakePsd(s));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(d->bitmap, 1, 0), 0u);
    // Rounding L*, a* and b* to whole bytes moves the colour slightly off pure red, so the
    // components get bounds rather than exact values.
    const uint32_t red = Rgb(d->bitmap, 2, 0);
    EXPECT_GE(int(red >> 16), 250);
    EXPECT_LE(int((red >> 8) & 0xFF), 12);
    EXPECT_LE(int(red & 0xFF), 12);

    auto n = RunPsd(MakePsd(s), {.native = true});
    ASSERT_EQ(n->bitmap.PixelFormat(), ieCIELab);
    // Three bytes per pixel, third column. The file stores a* and b* with an offset of 128 and the
    // native raster holds them signed: 208 becomes 80 and 195 becomes 67.
    const uint8_t* px = n->bitmap.RowPointer(0) + 2 * 3;
    EXPECT_EQ(px[0], 136);
    EXPECT_EQ(int8_t(px[1]), 80);
    EXPECT_EQ(int8_t(px[2]), 67);
  }
}

// Two 1 x 1 layers: enough for a layer section whose count can be negative without the
// single-layer transparency taking over.
std::vector<PsdLayerSpec> TwoTinyLayers(int colours, int depth) {
  PsdLayerSpec l;
  l.bottom = l.right = 1;
  // The layers get colour channels only and no transparency channel (-1), so an alpha plane in the
  // tests below has to come from the composite.
  for (int i = 0; i < colours; ++i) l.channels.push_back({i, FlatPlane(1, 1, depth, 0)});
  return {l, l};
}

TEST(PsdComposite, TheFirstExtraChannelIsTransparencyOnlyWithANegativeLayerCount) {
  struct Case {
    int mode, depth, channels;
  };
  // Covers one extra channel after one, three and four colours, and in the five-channel RGB case a
  // second extra channel behind the alpha.
  for (Case c : {Case{3, 8, 4}, Case{3, 16, 5}, Case{1, 8, 2}, Case{1, 16, 2}, Case{4, 8, 5}, Case{9, 8, 4}}) {
    for (bool negative : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " depth " << c.depth << " channels " << c.channels
                                      << (negative ? " negative count" : " positive count"));
      PsdSpec s;
      s.width = 4;
      s.height = 2;
      s.mode = c.mode;
      s.depth = c.depth;
      s.channels = c.channels;
      s.compression = 1;
      const int colours = c.mode == 3 || c.mode == 9 ? 3 : c.mode == 4 ? 4 : 1;
      for (int i = 0; i < colours; ++i) s.planes.push_back(FlatPlane(4, 2, c.depth, c.depth == 16 ? 0x8000 : 0x80));
      // A ramp that tells positions apart and peaks at 3 * 60 + 10 = 190. At 16 bits the low byte
      // is 0xFF, so rounding up instead of taking the high byte would give 191.
      s.planes.push_back(Plane(4, 2, c.depth, [&](int x, int y) {
        const int a = x * 60 + y * 10;
        return c.depth == 16 ? (a << 8 | 0xFF) : a;
      }));
      // Any channel beyond the alpha is read past.
      while (int(s.planes.size()) < c.channels) s.planes.push_back(FlatPlane(4, 2, c.depth, 0));
      s.layers = TwoTinyLayers(colours, c.depth);
      s.negativeLayerCount = negative;
      auto d = RunPsd(MakePsd(s));
      ASSERT_FALSE(d->aborted);
      EXPECT_EQ(d->bitmap.PixelFormat(), ie24RGB);
      // A positive count: the extra channel is a saved selection, not transparency.
      ASSERT_EQ(d->bitmap.HasAlphaPlane(), negative);
      if (!negative) continue;
      EXPECT_EQ(Alpha(d->bitmap, 0, 0), 0);
      EXPECT_EQ(Alpha(d->bitmap, 3, 1), 190);
    }
  }
  // Without any layer section the extra channel is no transparency either.
  PsdSpec s;
  // The fourth channel is 0 throughout: taken for transparency it would clear the pixel. The
  // colour must also stay 9, so no unblending from white may happen.
  s.channels = 4;
  s.planes = {FlatPlane(1, 1, 8, 9), FlatPlane(1, 1, 8, 9), FlatPlane(1, 1, 8, 9), FlatPlane(1, 1, 8, 0)};
  auto flat = RunPsd(MakePsd(s));
  ASSERT_FALSE(flat->aborted);
  EXPECT_FALSE(flat->bitmap.HasAlphaPlane());
  EXPECT_EQ(Rgb(flat->bitmap, 0, 0), 0x090909u);
  // Indexed and bitmap documents take no alpha from a second channel.
  PsdSpec idx;
  // Meets the condition that gives the other modes their alpha, a negative count plus an extra
  // channel, so only the mode can be the reason for there being none.
  idx.mode = 2;
  idx.channels = 2;
  idx.planes = {FlatPlane(1, 1, 8, 3), FlatPlane(1, 1, 8, 0)};
  idx.layers = TwoTinyLayers(1, 8);
  idx.negativeLayerCount = true;
  auto d = RunPsd(MakePsd(idx));
  ASSERT_FALSE(d->aborted);
  EXPECT_FALSE(d->bitmap.HasAlphaPlane());
}

// Transparent composites are stored blended over white: c' = c a + 255 (1 - a).
TEST(PsdComposite, TransparentCompositesAreUnmatted) {
  // `stored` is c' and `expect` is c = 255 - (255 - c') * 255 / alpha. For 191 at alpha 128 that
  // is 127.5, for 255 at alpha 64 it is 255. Grey 159 at alpha 64 comes out negative and is
  // clamped to 0. At alpha 0 nothing can be divided, and the stored 240 is kept.
  struct Case {
    const char* name;
    int mode, depth;
    int stored, alpha, expect;  // one colour sample (8-bit scale)
  };
  const Case cases[] = {
      {"RGB half", 3, 8, 191, 128, 128}, {"RGB quarter", 3, 8, 255, 64, 255}, {"RGB opaque", 3, 8, 17, 255, 17},
      {"RGB clear", 3, 8, 240, 0, 240},  {"grey", 1, 8, 159, 64, 0},          {"RGB 16-bit", 3, 16, 191, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int colours = c.mode == 3 ? 3 : 1;
    PsdSpec s;
    s.mode = c.mode;
    s.depth = c.depth;
    s.channels = colours + 1;
    // Multiplying by 257 repeats the byte in both halves, 191 becoming 0xBFBF, so full scale maps
    // to full scale and the 8-bit expectations hold for 16 bits too.
    const int scale = c.depth == 16 ? 257 : 1;
    for (int i = 0; i < colours; ++i) s.planes.push_back(FlatPlane(1, 1, c.depth, c.stored * scale));
    s.planes.push_back(FlatPlane(1, 1, c.depth, c.alpha * scale));
    s.layers = TwoTinyLayers(colours, c.depth);
    s.negativeLayerCount = true;
    auto d = RunPsd(MakePsd(s));
    ASSERT_FALSE(d->aborted);
    // All colour planes hold the same value, so the blue byte stands for them. The margin of 1
    // allows either rounding of results such as 127.5.
    EXPECT_NEAR(int(Rgb(d->bitmap, 0, 0) & 0xFF), c.expect, 1);
    EXPECT_EQ(Alpha(d->bitmap, 0, 0), c.alpha);
  }
}

TEST(PsdResources, IndexTransparencyMakesExactlyThatIndexTransparent) {
  PsdSpec s;
  s.width = 4;
  s.height = 3;
  s.mode = 2;
  s.channels = 1;
  s.colourModeData = PaletteData([](int i) { return uint32_t(i * 0x010101); });
  // Index 5 appears only on the diagonals where (x + y) % 4 is 1; the other pixels use 6 to 9. The
  // alpha expected below follows from the same condition.
  s.planes = {Plane(4, 3, 8, [](int x, int y) { return (x + y) % 4 == 1 ? 5 : x + 6; })};
  s.resources = {{1047, U16Resource(5)}};
  for (bool native : {false, true}) {
    auto d = RunPsd(MakePsd(s), {.native = native});
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.PsdTransparentIndex, 5);
    ASSERT_TRUE(d->bitmap.HasAlphaPlane());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Alpha(d->bitmap, x, y), (x + y) % 4 == 1 ? 0 : 255) << x << "," << y;
  }
  // An index no pixel uses still gives an (opaque) alpha plane; no resource gives none.
  s.resources = {{1047, U16Resource(300)}};
  // No 8-bit sample can equal 300. Pixel (1, 0) holds index 5, which was transparent in the loop
  // above and must be opaque now.
  auto none = RunPsd(MakePsd(s));
  ASSERT_TRUE(none->bitmap.HasAlphaPlane());
  EXPECT_EQ(Alpha(none->bitmap, 1, 0), 255);
  s.resources.clear();
  auto absent = RunPsd(MakePsd(s));
  EXPECT_EQ(absent->params.PsdTransparentIndex, -1);
  EXPECT_FALSE(absent->bitmap.HasAlphaPlane());
}

TEST(PsdResources, ResolutionMetadataAndBrokenLists) {
  PsdSpec s;
  s.planes = {FlatPlane(1, 1, 8, 1), FlatPlane(1, 1, 8, 2), FlatPlane(1, 1, 8, 3)};
  auto plain = RunPsd(MakePsd(s), {.paramsOnly = true});
  EXPECT_FALSE(plain->aborted);
  EXPECT_EQ(plain->params.ResolutionX, 96);
  EXPECT_EQ(plain->params.ResolutionY, 96);

  // Odd-sized entries are followed by further ones on purpose: if the padding byte were not
  // skipped, the next signature would be read one byte off and the profile or XMP would be lost.
  s.resources = {{1028, {0x1C, 2, 5}},
                 {1005, ResolutionResource(72, 150), "odd"},  // a name of odd length
                 {1039, Bytes(9, 0x33)},                      // odd data length: padded
                 {1060, {'<', 'x', '/', '>'}}};
  auto d = RunPsd(MakePsd(s));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.ResolutionX, 72);
  EXPECT_EQ(d->params.ResolutionY, 150);
  EXPECT_EQ(d->params.PsdIPTC, (Bytes{0x1C, 2, 5}));
  EXPECT_EQ(d->params.PsdICCProfile, Bytes(9, 0x33));
  EXPECT_EQ(d->params.PsdXMP, "<x/>");
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0x010203u);

  // A resource with another signature, or an impossible length, ends the list; the composite
  // still loads.
  s.resources = {{1028, {1}}, {2000, {1, 2}, "", "MeSa"}, {1005, ResolutionResource(72, 72)}};
  auto cut = RunPsd(MakePsd(s));
  ASSERT_FALSE(cut->aborted);
  EXPECT_EQ(cut->params.PsdIPTC, Bytes{1});
  EXPECT_EQ(cut->params.ResolutionX, 96);
  EXPECT_EQ(Rgb(cut->bitmap, 0, 0), 0x010203u);

  s.resources = {{1005, ResolutionResource(72, 72)}};
  Bytes file = MakePsd(s);
  // Skips the 26-byte header, the empty colour mode length, the resource section length, then
  // signature (4), id (2) and padded empty name (2). This is the top byte of the data length,
  // which now claims over two billion bytes.
  file[26 + 4 + 4 + 8] = 0x7F;  // data length of the resource far beyond the section
  auto huge = RunPsd(file);
  ASSERT_FALSE(huge->aborted);
  EXPECT_EQ(huge->params.ResolutionX, 96);
  EXPECT_EQ(Rgb(huge->bitmap, 0, 0), 0x010203u);
}

TEST(PsdResources, ThumbnailIsDecodedAndReplacesTheCompositeOnlyWhenAsked) {
  PsdSpec s;
  s.width = 40;
  s.height = 30;
  s.planes = {FlatPlane(40, 30, 8, 9), FlatPlane(40, 30, 8, 8), FlatPlane(40, 30, 8, 7)};
  s.resources = {{1036, ThumbnailResource(ThumbnailJpeg())}};
  const Bytes file = MakePsd(s);
  // JPEG is lossy, so each of the three components may differ by up to 3.
  auto near = [](uint32_t c, uint32_t want) {
    for (int sh : {0, 8, 16})
      if (std::abs(int((c >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 3) return false;
    return true;
  };

  auto plain = RunPsd(file);
  ASSERT_FALSE(plain->aborted);
  EXPECT_EQ(plain->bitmap.Width(), 40);
  EXPECT_EQ(Rgb(plain->bitmap, 0, 0), 0x090807u);
  ASSERT_TRUE(plain->params.PsdThumbnail);
  EXPECT_EQ(plain->params.PsdThumbnail->Width(), 6);
  EXPECT_FALSE(plain->params.PsdLoadedEmbeddedThumbnail);

  // With both options set, parameters only wins for the raster: the thumbnail is decoded into the
  // record but not placed in the bitmap.
  auto params = RunPsd(file, {.paramsOnly = true, .thumbnail = true});
  EXPECT_FALSE(params->aborted);
  EXPECT_TRUE(params->params.PsdThumbnail);
  EXPECT_FALSE(params->bitmap.HasPixels());

  // With the request the composite is not read: a file whose composite is missing still loads.
  PsdSpec noComposite = s;
  // A single byte is too short even for the two-byte compression word, so any attempt to read the
  // composite fails.
  noComposite.compositeOverride = {0};
  for (const Bytes& f : {file, MakePsd(noComposite)}) {
    auto t = RunPsd(f, {.thumbnail = true});
    ASSERT_FALSE(t->aborted);
    EXPECT_TRUE(t->params.PsdLoadedEmbeddedThumbnail);
    ASSERT_EQ(t->bitmap.Width(), 6);
    ASSERT_EQ(t->bitmap.Height(), 4);
    EXPECT_TRUE(near(Rgb(t->bitmap, 5, 3), 0x3266CC)) << std::hex << Rgb(t->bitmap, 5, 3);
    EXPECT_EQ(t->params.ImageWidth, 40);  // the record describes the document
  }
  // The counterpart to the loop above: without the thumbnail request the same file fails, which
  // shows that the request really bypassed the composite.
  EXPECT_TRUE(RunPsd(MakePsd(noComposite))->aborted);

  // A thumbnail that does not decode is no thumbnail.
  Bytes broken = ThumbnailJpeg();
  broken.resize(40);
  s.resources = {{1036, ThumbnailResource(broken)}};
  // The request cannot be met, so the load falls back to the composite; the width of 40 below is
  // the document's, not the thumbnail's 6.
  auto b = RunPsd(MakePsd(s), {.thumbnail = true});
  ASSERT_FALSE(b->aborted);
  EXPECT_FALSE(b->params.PsdThumbnail);
  EXPECT_EQ(b->bitmap.Width(), 40);
}

TEST(PsdLoader, LoadsThroughTheImageIoProtocol) {
  PsdSpec s;
  s.width = 2;
  s.channels = 4;
  s.planes = {FlatPlane(2, 1, 8, 200), FlatPlane(2, 1, 8, 100), FlatPlane(2, 1, 8, 50), FlatPlane(2, 1, 8, 7)};
  // A stored resolution of 1 is replaced by 300, which differs from the 96 reported when no
  // resolution resource is read.
  s.resources = {{1005, ResolutionResource(1, 1)}};
  const Bytes file = MakePsd(s);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  TIEMemoryStream stream(file.data(), file.size());
  io.LoadPSDStream(stream);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtPSD);
  EXPECT_EQ(io.Params().ResolutionX, 300);  // below 2: the module default
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0xC86432u);
  EXPECT_FALSE(bitmap.HasAlphaPlane());  // no layer section: the fourth channel is a selection

  // Parameters only through the format dispatch.
  TIEMemoryStream again(file.data(), file.size());
  // Takes a fresh stream because the load above has moved the first one on.
  io.ParamsFromStreamFormat(again, fmtPSD);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtPSD);
  EXPECT_EQ(io.Params().ImageWidth, 2);
  EXPECT_EQ(io.Params().ChannelCount, 4);

  // The same stream with a bad header fails the load.
  Bytes bad = file;
  // Byte 5 is the low half of the version word, which becomes 2. The check asks only that the load
  // aborts, not for what reason.
  bad[5] = 2;
  TIEMemoryStream badStream(bad.data(), bad.size());
  io.LoadPSDStream(badStream);
  EXPECT_TRUE(io.Aborting());
}

TEST(PsdLoader, ReportsZeroAtTheStartAndPerLayer) {
  PsdSpec s;
  s.width = s.height = 2;
  s.planes = {FlatPlane(2, 2, 8, 1), FlatPlane(2, 2, 8, 1), FlatPlane(2, 2, 8, 1)};
  for (int i = 0; i < 4; ++i)
    s.layers.push_back({.top = 0, .left = 0, .bottom = 2, .right = 2, .channels = {{0, FlatPlane(2, 2, 8, 1)}}});
  const Bytes file = MakePsd(s);
  TIEMemoryStream stream(file.data(), file.size());
  TIEBitmap bitmap;
  TIOParamsVals params;
  TPsdLayerList layers;
  std::atomic<bool> aborting{false};
  std::vector<int> seen;
  ProgressRecord progress;
  progress.aborting = &aborting;
  // Records every call in order, so repeated or additional reports would also fail the comparison
  // below.
  progress.handler = [&](void*, int p) { seen.push_back(p); };
  ReadPsdStream(stream, &bitmap, params, &layers, true, progress);
  // Layer i of 4 reports i * 100 / 4. Zero appears once for the start and the first layer
  // together, and no 100 is expected from the reader.
  EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_EQ(layers.size(), 4u);
}

}  // namespace
}  // namespace vantrel::test
