// Transparency of exported frames: opaque frames of GIF sources that declare a transparent
// index get no holes at any size, and soft alpha is cut at one half.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "frames/frames_fixtures.h"
#include "imaging/frames/export.h"
#include "imaging/gif/gif_reader.h"

namespace vantrel {
namespace {

using test::TempDir;

// One frame of a GIF file as stored (not composed), with its mask (null: no transparent pixel).
struct StoredFrame {
  TIEBitmap image;
  std::unique_ptr<TIEMask> mask;
  bool TransparentAt(int x, int y) const { return mask && mask->ByteAt(x, y) == 0; }
  int TransparentCount() const {
    int n = 0;
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) n += TransparentAt(x, y);
    return n;
  }
};

std::vector<std::unique_ptr<StoredFrame>> StoredFrames(const std::filesystem::path& file) {
  const auto bytes = test::ReadFileBytes(file);
  TIEMemoryStream s(bytes.data(), bytes.size());
  TGifFileInfo info;
  std::vector<std::unique_ptr<StoredFrame>> frames;
  if (!ScanGif(s, info, 1 << 20)) return frames;
  for (size_t i = 0; i < info.frames.size(); ++i) {
    auto f = std::make_unique<StoredFrame>();
    std::atomic<bool> aborting{false};
    ProgressRecord p;
    p.aborting = &aborting;
    TIOParamsVals params;
    if (!ReadScannedGifFrame(s, info, int(i), f->image, false, &f->mask, false, p, params)) break;
    frames.push_back(std::move(f));
  }
  return frames;
}

TExportResult ExportAt(const std::filesystem::path& out, const std::vector<TExportFrame>& frames, int w, int h,
                       bool removeAlpha = false) {
  TExportOptions options;
  options.Output.Width = w;
  options.Output.Height = h;
  options.Output.RemoveAlpha = removeAlpha;
  options.Output.Optimise = false;  // every frame stored whole
  return ExportGif(out, frames, options);
}

// A transparency-optimised animation of 64 x 48 pixels in 255 colours. Every frame declares
// index 255 transparent, and that entry has the colour of index 10, which real pixels use.
// The first frame draws every pixel, except the left quarter when `holes`; the second draws
// only a changed rectangle and leaves everything else transparent over the first (disposal 1).
test::GifSpec OptimisedAnimation(bool holes) {
  test::GifSpec g;
  g.screenWidth = 64;
  g.screenHeight = 48;
  for (int i = 0; i < 256; ++i) g.global.push_back(TBGR{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  g.global[255] = g.global[10];
  test::GifFrameSpec f0;
  f0.width = 64;
  f0.height = 48;
  f0.indices = test::IndexGrid(64, 48, [&](int x, int y) { return holes && x < 16 ? 255 : (x * 4 + y * 3) % 255; });
  f0.transparent = true;
  f0.transparentIndex = 255;
  f0.disposal = 1;
  test::GifFrameSpec f1 = f0;
  f1.indices = test::IndexGrid(64, 48, [](int x, int y) {
    return x >= 20 && x < 50 && y >= 10 && y < 30 ? (x * 5 + y) % 255 : 255;
  });
  g.frames = {f0, f1};
  return g;
}

TEST(ExportTransparency, OpaqueFramesOfAGifWithATransparentIndexHaveNoHoles) {
  TempDir dir;
  test::WriteFileBytes(dir / "in.gif", test::BuildGif(OptimisedAnimation(false)));
  const std::vector<TExportFrame> frames{{dir / "in.gif", 0}, {dir / "in.gif", 1}};
  // Half size, an odd reduction, the source's own size and an enlargement.
  for (auto [w, h] : {std::pair{32, 24}, std::pair{45, 31}, std::pair{64, 48}, std::pair{100, 75}}) {
    ASSERT_TRUE(ExportAt(dir / "out.gif", frames, w, h).Written);
    const auto out = StoredFrames(dir / "out.gif");
    ASSERT_EQ(out.size(), 2u);
    for (size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k]->image.Width(), w);
      EXPECT_EQ(out[k]->TransparentCount(), 0) << "frame " << k << " at " << w << " x " << h;
    }
  }
}

TEST(ExportTransparency, OnlyPixelsTransparentInTheSourceStayTransparent) {
  TempDir dir;
  test::WriteFileBytes(dir / "in.gif", test::BuildGif(OptimisedAnimation(true)));
  const std::vector<TExportFrame> frames{{dir / "in.gif", 0}, {dir / "in.gif", 1}};
  for (bool removeAlpha : {false, true})
    for (auto [w, h] : {std::pair{32, 24}, std::pair{64, 48}}) {
      ASSERT_TRUE(ExportAt(dir / "out.gif", frames, w, h, removeAlpha).Written);
      const auto out = StoredFrames(dir / "out.gif");
      ASSERT_EQ(out.size(), 2u);
      const int edge = w / 4;  // the left quarter was never drawn
      for (size_t k = 0; k < out.size(); ++k)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(out[k]->TransparentAt(x, y), !removeAlpha && x < edge)
                << "frame " << k << " at " << x << "," << y << " of " << w << " x " << h
                << (removeAlpha ? ", alpha removed" : "");
    }
}

// A glow on 48 x 48 pixels: an opaque yellow core, an orange ring at alpha 200, a red ring at
// alpha 100, nothing around them.
enum class GlowBand { kCore, kStrong, kFaint, kOutside };
GlowBand BandAt(int x, int y) {
  const double d = std::hypot(x + 0.5 - 24, y + 0.5 - 24);
  return d < 8 ? GlowBand::kCore : d < 14 ? GlowBand::kStrong : d < 20 ? GlowBand::kFaint : GlowBand::kOutside;
}
const TBGR kYellow{0, 255, 255}, kOrange{0, 128, 255}, kRed{0, 0, 255};

TEST(ExportTransparency, SoftAlphaIsCutAtOneHalfAndKeptPixelsKeepTheirColour) {
  TempDir dir;
  test::WriteTga32(
      dir / "glow.tga", 48, 48,
      [](int x, int y) {
        const GlowBand b = BandAt(x, y);
        return b == GlowBand::kCore ? kYellow : b == GlowBand::kStrong ? kOrange : b == GlowBand::kFaint ? kRed : TBGR{};
      },
      [](int x, int y) {
        const GlowBand b = BandAt(x, y);
        return uint8_t(b == GlowBand::kCore ? 255 : b == GlowBand::kStrong ? 200 : b == GlowBand::kFaint ? 100 : 0);
      });
  for (bool removeAlpha : {false, true})
    for (int size : {48, 24}) {
      ASSERT_TRUE(ExportAt(dir / "out.gif", {{dir / "glow.tga", 0}}, size, size, removeAlpha).Written);
      const auto out = StoredFrames(dir / "out.gif");
      ASSERT_EQ(out.size(), 1u);
      const int step = 48 / size;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          // Only target pixels whose whole source area lies in one band.
          const GlowBand b = BandAt(x * step, y * step);
          if (BandAt(x * step + step - 1, y * step + step - 1) != b || BandAt(x * step + step - 1, y * step) != b ||
              BandAt(x * step, y * step + step - 1) != b)
            continue;
          const std::string at = std::to_string(x) + "," + std::to_string(y) + " at size " + std::to_string(size) +
                                 (removeAlpha ? ", alpha removed" : "");
          const bool kept = removeAlpha || b == GlowBand::kCore || b == GlowBand::kStrong;
          ASSERT_EQ(out[0]->TransparentAt(x, y), !kept) << at;
          const TBGR c = out[0]->image.ColorAt(x, y);
          if (b == GlowBand::kCore) {
            EXPECT_EQ(c, kYellow) << at;
          }
          if (b == GlowBand::kStrong && !removeAlpha) {
            EXPECT_EQ(c, kOrange) << at;
          }
          if (b == GlowBand::kFaint && removeAlpha) {
            EXPECT_GT(c.g, 100) << at << ": red blended over white";
          }
        }
    }
}

}  // namespace
}  // namespace vantrel
