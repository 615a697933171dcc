// The layer section: a single layer's transparency on the composite, documents with several
// layers, and the layer list on request.
#include <gtest/gtest.h>

#include "psd_fixtures.h"

namespace vantrel::test {
namespace {

constexpr int W = 6, H = 5;

// An RGB document of W x H whose composite is (10, 20, 30) everywhere, with the given layers.
PsdSpec Document(std::vector<PsdLayerSpec> layers) {
  PsdSpec s;
  s.width = W;
  s.height = H;
  s.compression = 1;
  s.planes = {FlatPlane(W, H, 8, 10), FlatPlane(W, H, 8, 20), FlatPlane(W, H, 8, 30)};
  s.layers = std::move(layers);
  return s;
}

PsdLayerSpec Layer(int top, int left, int bottom, int right, int alpha, bool withAlpha = true) {
  PsdLayerSpec l;
  l.top = top;
  l.left = left;
  l.bottom = bottom;
  l.right = right;
  l.compression = 1;
  const int w = right - left, h = bottom - top;
  if (withAlpha) l.channels.push_back({-1, FlatPlane(w, h, 8, alpha)});
  for (int c = 0; c < 3; ++c) l.channels.push_back({c, FlatPlane(w, h, 8, 100 + c)});
  return l;
}

// Alpha of the canvas expected when a layer of this rectangle carries `alpha`.
void ExpectAlphaRect(TIEBitmap& b, int top, int left, int bottom, int right, int alpha) {
  ASSERT_TRUE(b.HasAlphaPlane());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      ASSERT_EQ(Alpha(b, x, y), inside ? alpha : 0) << x << "," << y;
    }
}

TEST(PsdLayers, OnePartialLayerGivesTransparencyOutsideItsRectangle) {
  for (bool negativeCount : {false, true}) {
    PsdSpec s = Document({Layer(1, 2, 4, 5, 200)});
    s.negativeLayerCount = negativeCount;
    auto d = RunPsd(MakePsd(s));
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.PsdLayerCount, 1);
    EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0x0A141Eu);  // pixels from the composite
    ExpectAlphaRect(d->bitmap, 1, 2, 4, 5, 200);
  }
}

TEST(PsdLayers, SingleLayerPlacementIsClippedToTheCanvas) {
  struct Case {
    const char* name;
    PsdLayerSpec layer;
    int top, left, bottom, right, alpha;
  };
  const Case cases[] = {
      {"sticks out left and top", Layer(-2, -3, 2, 2, 90), 0, 0, 2, 2, 90},
      {"sticks out right and bottom", Layer(3, 4, 9, 11, 80), 3, 4, 5, 6, 80},
      {"entirely off the canvas", Layer(-9, -9, -4, -4, 70), 0, 0, 0, 0, 70},
      // Same size as the canvas but moved: placed at its position all the same.
      {"canvas-sized, moved", Layer(1, 1, 1 + H, 1 + W, 60), 1, 1, H, W, 60},
      {"no transparency channel", Layer(0, 1, 5, 4, 0, false), 0, 1, 5, 4, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = RunPsd(MakePsd(Document({c.layer})));
    ASSERT_FALSE(d->aborted);
    ExpectAlphaRect(d->bitmap, c.top, c.left, c.bottom, c.right, c.alpha);
  }
}

TEST(PsdLayers, SeveralLayersLeaveTheCompositeAlone) {
  auto d = RunPsd(MakePsd(Document({Layer(0, 0, 5, 6, 255), Layer(1, 1, 3, 3, 0), Layer(2, 2, 4, 4, 9)})));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.PsdLayerCount, 3);
  EXPECT_FALSE(d->bitmap.HasAlphaPlane());
  EXPECT_EQ(Rgb(d->bitmap, 2, 2), 0x0A141Eu);
  EXPECT_TRUE(d->layers.empty());

  // An empty single layer (a group marker, a zero rectangle) gives nothing to take alpha from.
  auto empty = RunPsd(MakePsd(Document({Layer(0, 0, 0, 0, 9)})));
  ASSERT_FALSE(empty->aborted);
  EXPECT_FALSE(empty->bitmap.HasAlphaPlane());
}

TEST(PsdLayers, ThumbnailRequestSkipsTheLayerTransparency) {
  PsdSpec s = Document({Layer(1, 1, 3, 3, 40)});
  auto d = RunPsd(MakePsd(s), {.thumbnail = true});  // no thumbnail resource: the composite loads
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->bitmap.Width(), W);
  EXPECT_FALSE(d->bitmap.HasAlphaPlane());
}

TEST(PsdLayers, LoaderTakesTheCompositeEvenWhenLayersAreRequested) {
  PsdSpec s = Document({Layer(0, 0, 2, 2, 1), Layer(1, 1, 3, 3, 2)});
  auto d = std::make_unique<PsdDecoded>();
  d->params.PsdLoadLayers = true;
  const Bytes file = MakePsd(s);
  TIEMemoryStream stream(file.data(), file.size());
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  ReadPsdStream(stream, d->bitmap, d->params, false, progress, nullptr);
  ASSERT_FALSE(aborting.load());
  EXPECT_EQ(d->bitmap.Width(), W);
  EXPECT_EQ(Rgb(d->bitmap, 4, 4), 0x0A141Eu);
}

TEST(PsdLayers, RequestedLayersArriveWithTheirPropertiesAndMasks) {
  PsdLayerSpec a = Layer(1, 2, 4, 5, 128);
  a.name = "Sky";
  a.opacity = 77;
  a.flags = 2;  // hidden
  a.hasMask = true;
  a.maskTop = 0;
  a.maskLeft = 0;
  a.maskBottom = 2;
  a.maskRight = 3;
  a.channels.push_back({-2, Plane(3, 2, 8, [](int x, int y) { return x * 10 + y; })});
  a.taggedBlocks = {'8', 'B', 'I', 'M', 'l', 's', 'c', 't', 0, 0, 0, 4, 0, 0, 0, 1};
  PsdLayerSpec empty = Layer(0, 0, 0, 0, 0);  // no pixels: dropped with its mask
  empty.hasMask = true;
  empty.maskBottom = empty.maskRight = 1;
  empty.channels.push_back({-2, FlatPlane(1, 1, 8, 1)});
  PsdLayerSpec b = Layer(0, 0, 5, 6, 255, false);
  b.name = "Back";
  b.compression = 0;

  auto d = RunPsd(MakePsd(Document({a, empty, b})), {.loadLayers = true});
  ASSERT_FALSE(d->aborted);
  EXPECT_FALSE(d->bitmap.HasPixels());  // layers instead of the composite
  ASSERT_EQ(d->layers.size(), 3u);

  const TPsdLayer& sky = d->layers[0];
  EXPECT_EQ(sky.Name, "Sky");
  EXPECT_EQ(sky.Left, 2);
  EXPECT_EQ(sky.Top, 1);
  EXPECT_EQ(sky.Opacity, 77);
  EXPECT_FALSE(sky.Visible);
  EXPECT_EQ(sky.BlendMode, "norm");
  ASSERT_EQ(sky.TaggedBlocks.size(), 1u);
  EXPECT_EQ(sky.TaggedBlocks[0].Key, "lsct");
  EXPECT_EQ(sky.TaggedBlocks[0].Data, (Bytes{0, 0, 0, 1}));
  ASSERT_TRUE(sky.Bitmap);
  EXPECT_EQ(sky.Bitmap->PixelFormat(), ie24RGB);
  EXPECT_EQ(Rgb(*sky.Bitmap, 2, 2), 0x646566u);
  EXPECT_EQ(Alpha(*sky.Bitmap, 0, 0), 128);

  const TPsdLayer& mask = d->layers[1];
  EXPECT_TRUE(mask.IsMask);
  ASSERT_TRUE(mask.Bitmap);
  EXPECT_EQ(mask.Bitmap->PixelFormat(), ie8g);
  EXPECT_EQ(mask.Bitmap->Width(), 3);
  EXPECT_EQ(mask.Bitmap->ByteAt(2, 1), 21);

  EXPECT_EQ(d->layers[2].Name, "Back");
  EXPECT_TRUE(d->layers[2].Visible);
  EXPECT_EQ(Rgb(*d->layers[2].Bitmap, 5, 4), 0x646566u);
  EXPECT_FALSE(d->layers[2].Bitmap->HasAlphaPlane());

  // A document whose layer records break off loads its composite instead.
  Bytes file = MakePsd(Document({a, b}));
  const size_t sky8bim = std::string(file.begin(), file.end()).find("8BIMnorm");
  file[sky8bim] = 'X';
  auto broken = RunPsd(file, {.loadLayers = true});
  ASSERT_FALSE(broken->aborted);
  EXPECT_TRUE(broken->layers.empty());
  EXPECT_EQ(Rgb(broken->bitmap, 0, 0), 0x0A141Eu);
}

TEST(PsdLayers, SixteenBitLayersAndTruncatedChannels) {
  PsdSpec s;
  s.width = 4;
  s.height = 3;
  s.depth = 16;
  s.mode = 1;
  s.channels = 1;
  s.planes = {FlatPlane(4, 3, 16, 0x4000)};
  PsdLayerSpec l;
  l.bottom = 3;
  l.right = 4;
  l.compression = 1;
  l.channels = {{0, FlatPlane(4, 3, 16, 0x1234)}, {-1, Plane(4, 3, 16, [](int x, int) { return x * 0x3000 + 0xFF; })}};
  s.layers = {l};
  auto d = RunPsd(MakePsd(s));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0x404040u);
  EXPECT_EQ(Alpha(d->bitmap, 3, 2), 0x90);  // high byte of the 16-bit transparency
  // Requested layers are converted like the composite, or keep their own format.
  for (bool native : {false, true}) {
    auto layers = RunPsd(MakePsd(s), {.native = native, .loadLayers = true});
    ASSERT_EQ(layers->layers.size(), 1u);
    EXPECT_EQ(layers->layers[0].Bitmap->PixelFormat(), native ? ie16gray : ie24RGB);
  }

  // The layer's transparency channel cut short: the rows it does not reach are transparent.
  s.layers[0].compression = 0;
  Bytes file = MakePsd(s);
  // The second channel's entry (id -1, then its length) in the layer record.
  const size_t rec = 26 + 4 + 4 + 4 + 4 + 2 + 16 + 2 + 6;
  ASSERT_EQ(file[rec], 0xFF);
  file[rec + 5] = uint8_t(2 + 8);  // compression word and one row
  auto cut = RunPsd(file);
  ASSERT_FALSE(cut->aborted);
  EXPECT_EQ(Alpha(cut->bitmap, 3, 0), 0x90);
  EXPECT_EQ(Alpha(cut->bitmap, 3, 1), 0);
  EXPECT_EQ(Alpha(cut->bitmap, 3, 2), 0);
}

}  // namespace
}  // namespace vantrel::test
