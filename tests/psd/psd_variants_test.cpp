// Document variants beyond the plain 8- and 16-bit file: large documents (version 2), 32-bit
// float samples, layer info kept in a tagged block, and documents whose stored composite is only
// a placeholder, composed from their layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "psd_fixtures.h"

namespace vantrel::test {
namespace {

// Resource 1057 (version info) saying whether real merged data is stored.
Bytes VersionInfo(bool merged) {
  Bytes d;
  Be32(d, 1);
  d.push_back(merged ? 1 : 0);
  Be32(d, 0);  // writer name, empty
  Be32(d, 0);  // reader name, empty
  Be32(d, 1);  // file version
  return d;
}

// An RGB layer of one colour (with an optional transparency) over the given rectangle.
PsdLayerSpec SolidLayer(int top, int left, int bottom, int right, uint32_t rgb, int alpha = -1) {
  PsdLayerSpec l;
  l.top = top;
  l.left = left;
  l.bottom = bottom;
  l.right = right;
  const int w = right - left, h = bottom - top;
  if (alpha >= 0) l.channels.push_back({-1, FlatPlane(w, h, 8, alpha)});
  for (int k = 0; k < 3; ++k) l.channels.push_back({k, FlatPlane(w, h, 8, int(rgb >> (16 - 8 * k)) & 0xFF)});
  return l;
}

// An RGB document whose composite is a white placeholder and whose picture is in its layers.
PsdSpec PlaceholderDocument(int width, int height, std::vector<PsdLayerSpec> layers) {
  PsdSpec s;
  s.width = width;
  s.height = height;
  s.resources = {{1057, VersionInfo(false)}};
  s.layers = std::move(layers);
  for (int k = 0; k < 3; ++k) s.planes.push_back(FlatPlane(width, height, 8, 255));
  return s;
}

TEST(PsdPlaceholder, LayersAreComposedInsteadOfThePlaceholder) {
  PsdLayerSpec hidden = SolidLayer(0, 0, 2, 4, 0x00FF00);
  hidden.flags = 2;
  PsdLayerSpec half = SolidLayer(0, 1, 2, 3, 0x0000FF);
  half.opacity = 128;
  PsdLayerSpec multiply = SolidLayer(1, 0, 2, 4, 0x808080);
  multiply.blendMode = "mul ";
  PsdLayerSpec masked = SolidLayer(0, 3, 2, 4, 0xFFFF00);
  masked.hasMask = true;  // transparent at its top pixel, opaque outside the mask's rectangle
  masked.maskTop = 0;
  masked.maskLeft = 3;
  masked.maskBottom = 1;
  masked.maskRight = 4;
  masked.maskDefault = 255;
  masked.channels.push_back({-2, FlatPlane(1, 1, 8, 0)});
  const PsdSpec s = PlaceholderDocument(5, 2, {SolidLayer(0, 0, 2, 4, 0xFF0000, 255), hidden, half, multiply, masked});
  auto d = RunPsd(MakePsd(s));
  ASSERT_FALSE(d->aborted);
  EXPECT_FALSE(d->params.PsdHasRealMergedData);
  ASSERT_EQ(d->bitmap.PixelFormat(), ie24RGB);
  ASSERT_TRUE(d->bitmap.HasAlphaPlane());
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0xFF0000u);  // the hidden green layer is left out
  EXPECT_EQ(Rgb(d->bitmap, 1, 0), 0x7F0080u);  // blue at half opacity over red
  EXPECT_EQ(Rgb(d->bitmap, 0, 1), 0x800000u);  // red multiplied by grey
  EXPECT_EQ(Rgb(d->bitmap, 3, 0), 0xFF0000u);  // masked out
  EXPECT_EQ(Rgb(d->bitmap, 3, 1), 0xFFFF00u);  // outside its rectangle the mask shows the layer
  EXPECT_EQ(Alpha(d->bitmap, 0, 0), 255);
  EXPECT_EQ(Alpha(d->bitmap, 4, 0), 0);  // no layer covers the last column
}

TEST(PsdPlaceholder, TranslucentLayersStayTranslucent) {
  // The generator's picture: left half red at alpha 128, right half opaque blue.
  PsdLayerSpec l;
  l.bottom = 2;
  l.right = 4;
  l.channels = {{0, Plane(4, 2, 8, [](int x, int) { return x < 2 ? 255 : 0; })},
                {1, FlatPlane(4, 2, 8, 0)},
                {2, Plane(4, 2, 8, [](int x, int) { return x < 2 ? 0 : 255; })},
                {-1, Plane(4, 2, 8, [](int x, int) { return x < 2 ? 128 : 255; })}};
  PsdSpec s = PlaceholderDocument(4, 2, {l});
  auto d = RunPsd(MakePsd(s));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 0, 1), 0xFF0000u);
  EXPECT_EQ(Alpha(d->bitmap, 0, 1), 128);
  EXPECT_EQ(Rgb(d->bitmap, 3, 0), 0x0000FFu);
  EXPECT_EQ(Alpha(d->bitmap, 3, 0), 255);
}

TEST(PsdPlaceholder, ClippedLayersShowOnlyOverTheirBase) {
  PsdLayerSpec base = SolidLayer(0, 0, 1, 2, 0xFF0000, 255);
  base.channels.front().plane = Plane(2, 1, 8, [](int x, int) { return x == 0 ? 255 : 0; });
  PsdLayerSpec clipped = SolidLayer(0, 0, 1, 2, 0x00FF00);
  clipped.clipping = 1;
  auto d = RunPsd(MakePsd(PlaceholderDocument(2, 1, {base, clipped})));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0x00FF00u);
  EXPECT_EQ(Alpha(d->bitmap, 1, 0), 0);
}

TEST(PsdPlaceholder, NothingToComposeFailsWithItsReason) {
  PsdLayerSpec hidden = SolidLayer(0, 0, 1, 1, 0x00FF00);
  hidden.flags = 2;
  for (const PsdSpec& s : {PlaceholderDocument(2, 1, {}), PlaceholderDocument(2, 1, {hidden})}) {
    auto d = RunPsd(MakePsd(s));
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->params.PsdFailure, TPsdFailure::NothingToCompose);
  }
  // A canvas far larger than the file could have filled is refused before anything is composed.
  PsdSpec huge = PlaceholderDocument(1, 1, {SolidLayer(0, 0, 1, 1, 0x102030)});
  huge.width = huge.height = 20000;
  huge.planes.clear();
  huge.compositeOverride = {0, 1};
  auto h = RunPsd(MakePsd(huge));
  EXPECT_TRUE(h->aborted);
  EXPECT_EQ(h->params.PsdFailure, TPsdFailure::MissingComposite);
  // A layer in a compression we do not decode is not passed off as transparent.
  PsdLayerSpec zip = SolidLayer(0, 0, 1, 2, 0x102030);
  zip.compression = 2;
  auto z = RunPsd(MakePsd(PlaceholderDocument(2, 1, {zip})));
  EXPECT_TRUE(z->aborted);
  EXPECT_EQ(z->params.PsdFailure, TPsdFailure::UnsupportedCompression);
}

// Large documents: 8-byte section and channel lengths, 4-byte PackBits row counts.
TEST(PsdLarge, VersionTwoReadsWithItsWiderLengths) {
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    PsdSpec s;
    s.version = 2;
    s.width = 5;
    s.height = 3;
    s.channels = 4;
    s.compression = compression;
    s.planes = {Plane(5, 3, 8, [](int x, int) { return x * 50; }), FlatPlane(5, 3, 8, 7), FlatPlane(5, 3, 8, 9),
                Plane(5, 3, 8, [](int, int y) { return y == 2 ? 255 : y * 100; })};
    PsdLayerSpec l = SolidLayer(1, 1, 3, 4, 0x112233, 200);
    l.compression = compression;
    s.layers = {l, l};
    s.negativeLayerCount = true;
    const Bytes file = MakePsd(s);
    auto d = RunPsd(file);
    ASSERT_FALSE(d->aborted);
    EXPECT_TRUE(d->params.PsdLargeDocument);
    EXPECT_EQ(Rgb(d->bitmap, 4, 2), 0xC80709u);
    EXPECT_EQ(Alpha(d->bitmap, 4, 2), 255);
    EXPECT_EQ(Alpha(d->bitmap, 4, 1), 100);
    auto layers = RunPsd(file, {.loadLayers = true});
    ASSERT_FALSE(layers->aborted);
    ASSERT_EQ(layers->layers.size(), 2u);
    EXPECT_EQ(Rgb(*layers->layers[1].Bitmap, 2, 1), 0x112233u);
    EXPECT_EQ(Alpha(*layers->layers[1].Bitmap, 2, 1), 200);
  }
}

// 32-bit documents hold linear-light floats: shown sRGB-encoded, clamped to 0..1.
TEST(PsdFloat, LinearFloatsAreEncodedAndClamped) {
  const float values[] = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.05f};
  const uint8_t expect[] = {0, 188, 255, 255, 0, 0, 63};
  auto ramp = [&](int x, int) { return values[x]; };
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    PsdSpec s;
    s.mode = mode;
    s.depth = 32;
    s.width = 7;
    const int colours = mode == 3 ? 3 : 1;
    s.channels = colours + 1;
    for (int k = 0; k < colours; ++k) s.planes.push_back(FloatPlane(7, 1, ramp));
    s.planes.push_back(FloatPlane(7, 1, [](int x, int) { return x == 1 ? 0.5f : 1.0f; }));
    s.layers = {SolidLayer(0, 0, 1, 1, 0)};
    s.layers.push_back(s.layers.front());
    for (PsdLayerSpec& l : s.layers) {
      l.channels.resize(size_t(colours));
      for (PsdLayerChannel& c : l.channels) c.plane = FloatPlane(1, 1, [](int, int) { return 0.0f; });
    }
    s.negativeLayerCount = true;
    s.layersInTaggedBlock = true;  // where 32-bit documents keep them
    auto d = RunPsd(MakePsd(s));
    ASSERT_FALSE(d->aborted);
    for (int x = 0; x < 7; ++x) {
      if (x == 1) continue;  // translucent, un-matted below
      EXPECT_EQ(Rgb(d->bitmap, x, 0) & 0xFF, expect[x]) << x;
    }
    EXPECT_EQ(Alpha(d->bitmap, 1, 0), 128);
    auto native = RunPsd(MakePsd(s), {.native = true});
    EXPECT_EQ(native->bitmap.PixelFormat(), mode == 3 ? ieRGB48 : ie16gray);
  }
}

TEST(PsdSections, LayerInfoInATaggedBlockGivesTheCountAndLayers) {
  PsdSpec s;
  s.depth = 16;
  s.width = 2;
  s.channels = 4;
  for (int k = 0; k < 3; ++k) s.planes.push_back(FlatPlane(2, 1, 16, 0x4000));
  s.planes.push_back(FlatPlane(2, 1, 16, 0xFFFF));
  PsdLayerSpec l;
  l.bottom = 1;
  l.right = 2;
  for (int k = 0; k < 3; ++k) l.channels.push_back({k, FlatPlane(2, 1, 16, 0x1234)});
  s.layers = {l, l, l};
  s.negativeLayerCount = true;
  s.layersInTaggedBlock = true;
  auto d = RunPsd(MakePsd(s));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.PsdLayerCount, 3);
  EXPECT_TRUE(d->bitmap.HasAlphaPlane());
  auto layers = RunPsd(MakePsd(s), {.loadLayers = true});
  ASSERT_EQ(layers->layers.size(), 3u);
  EXPECT_EQ(Rgb(*layers->layers[0].Bitmap, 1, 0), 0x121212u);
}

}  // namespace
}  // namespace vantrel::test
