// Real documents of the shared corpus: every file loads or fails cleanly, and the decodable ones
// give the right pixels. The expected values were checked against an independent decoder: equal
// pixel for pixel where a hash is given, except where that decoder differs by convention: it
// rounds 16-bit samples where we take the high byte (off by one), converts Lab with a D50 white
// where we use D65 (within 6). jugware-icon stores no real merged picture: both compose its layers.
// The 32-bit document shows the same colours as its 16-bit twin.
#include <gtest/gtest.h>

#include <map>

#include "psd_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

struct Spot {
  int x, y;
  uint32_t rgb;
};

struct Expectation {
  const char* path;  // relative to the corpus root
  int width, height;
  uint64_t hash;  // PixelHash of the ie24RGB picture; 0 = not checked
  std::vector<Spot> spots;
  int resolution;
  bool alpha;
};

uint64_t PixelHash(const TIEBitmap& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint32_t c = Rgb(b, x, y);
      for (int s = 16; s >= 0; s -= 8) h = (h ^ ((c >> s) & 0xFF)) * 0x100000001b3ull;
    }
  return h;
}

const std::vector<Expectation>& Expectations() {
  static const std::vector<Expectation> e = {
      {"psd/pillow/hopper.psd", 128, 128, 0xbafc855c164d277f, {{0, 0, 0x141543}, {64, 64, 0xac4637}, {127, 127, 0x86a0d1}}, 96, false},
      {"psd/psd-tools/1layer.psd", 101, 55, 0xfca07642d3a771ac, {{0, 0, 0xffffff}, {50, 27, 0x5fe125}}, 72, true},
      {"psd/psd-tools/colormodes/4x4_16bit_rgb.psd", 4, 4, 0, {{0, 0, 0x0900b2}, {3, 3, 0x0900b2}}, 72, false},
      {"psd/psd-tools/colormodes/4x4_1bit_bitmap.psd", 4, 4, 0, {{0, 0, 0}, {3, 3, 0}}, 72, false},
      {"psd/psd-tools/colormodes/4x4_8bit_cmyk.psd", 4, 4, 0x6c9cc3859c3afcd8, {{0, 0, 0x000ff7}, {1, 1, 0x0010f6}}, 72, false},
      {"psd/psd-tools/colormodes/4x4_8bit_grayscale.psd", 4, 4, 0xbae57c99f4630790, {{0, 0, 0x181818}, {3, 3, 0x171717}}, 72, false},
      // Palette indices 217 and 218; the reference decoder refuses the file.
      {"psd/psd-tools/colormodes/4x4_8bit_index_color.psd", 4, 4, 0, {{0, 0, 0x0a00b2}, {2, 2, 0x0900b2}}, 72, true},
      {"psd/psd-tools/colormodes/4x4_8bit_lab.psd", 4, 4, 0, {{0, 0, 0x0016b1}, {1, 1, 0x0014b1}}, 72, false},
      {"psd/psd-tools/colormodes/4x4_8bit_rgb.psd", 4, 4, 0x10d78ad0aec6a72f, {{0, 0, 0x0a00b2}, {3, 3, 0x0a00b2}}, 72, false},
      {"psd/psd-tools/transparency/knockout-isolated-groups.psd", 256, 256, 0x9c8bb9af4b9a9495,
       {{0, 0, 0xff0000}, {255, 255, 0xf900ff}, {85, 64, 0xcccccc}}, 72, false},
      {"psd/twelvemonkeys/psd/adobehq-3.0.psd", 341, 512, 0x3213f0edd96f53f5,
       {{0, 0, 0x55689e}, {170, 256, 0x7e8796}, {113, 128, 0x8393a4}}, 72, false},
      {"psd/twelvemonkeys/psd/cmyk_8bits.psd", 1000, 275, 0xa308f40355eae72e,
       {{0, 0, 0x507dfe}, {500, 137, 0x3f6a2e}, {999, 274, 0x0a0b07}}, 72, false},
      {"psd/twelvemonkeys/psd/fruit-cmyk-MeSa-resource.psd", 400, 191, 0,
       {{0, 0, 0xf5cb0c}, {200, 95, 0xe2d8a3}, {133, 47, 0xff152a}}, 72, false},
      {"psd/twelvemonkeys/psd/jugware-icon.psd", 128, 128, 0, {{0, 0, 0}, {42, 32, 0xfff900}, {50, 27, 0xfffe00}}, 72,
       true},
      {"psd/psd-tools/1layer.psb", 101, 55, 0xfca07642d3a771ac, {{0, 0, 0xffffff}, {50, 27, 0x5fe125}}, 72, true},
      {"psd/psd-tools/colormodes/4x4_32bit_rgb.psd", 4, 4, 0, {{0, 0, 0x0900b2}, {2, 1, 0xbc0082}}, 72, false},
      {"psd/psd-tools/transparentbg-gimp.psb", 40, 40, 0, {{0, 0, 0xffffff}}, 72, true},
      {"psd/bad/pillow/psd-oob-write.psd", 100, 100, 0x8d82867c92118ee5, {{0, 0, 0x808080}, {99, 99, 0x808080}}, 96, false},
      {"psd/bad/twelvemonkeys/psd/gimp-32x32-packbits-overflow.psd", 32, 32, 0x6d1ec02863c41a71,
       {{0, 0, 0}, {16, 16, 0xf0f0f0}}, 118, true},
  };
  return e;
}

// Documents whose picture is a pattern fill layer, which is not drawn: they fail instead of
// showing the stored placeholder.
bool FillLayerOnly(const ManifestRow& row) { return row.relativePath.find("pattern-fill") != std::string::npos; }

bool Decodable(const ManifestRow& row) {
  return row.note.find("IM: ok") != std::string::npos && row.relativePath.find("/bad/") == std::string::npos &&
         !FillLayerOnly(row);
}

TEST(PsdCorpus, EveryFileLoadsOrFailsCleanly) {
  VANTREL_REQUIRE_CORPUS("psd", dir);
  const auto rows = ManifestRows("psd");
  ASSERT_FALSE(rows.empty());
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.relativePath);
    const Bytes bytes = ReadFileBytes(row.fullPath);
    for (PsdRun run : {PsdRun{}, PsdRun{.native = true}, PsdRun{.thumbnail = true}, PsdRun{.loadLayers = true}}) {
      auto d = RunPsd(bytes, run);
      if (Decodable(row)) {
        EXPECT_FALSE(d->aborted);
      }
      if (!d->aborted && !run.thumbnail && !run.loadLayers) {
        ASSERT_TRUE(d->bitmap.HasPixels());
        EXPECT_EQ(d->bitmap.Width(), d->params.ImageWidth);
        EXPECT_EQ(d->bitmap.Height(), d->params.ImageHeight);
      }
    }
    if (FillLayerOnly(row)) EXPECT_EQ(RunPsd(bytes)->params.PsdFailure, TPsdFailure::NothingToCompose);
    if (row.relativePath.find("/bad/") == std::string::npos)
      EXPECT_FALSE(RunPsd(bytes, {.paramsOnly = true})->aborted);
  }
}

TEST(PsdCorpus, DecodableFilesGiveTheVerifiedPixels) {
  VANTREL_REQUIRE_CORPUS("psd", dir);
  std::map<std::string, ManifestRow> byPath;
  for (ManifestRow& r : ManifestRows("psd")) byPath[r.relativePath] = r;
  for (const Expectation& e : Expectations()) {
    SCOPED_TRACE(e.path);
    auto it = byPath.find(e.path);
    ASSERT_NE(it, byPath.end()) << "not in the manifest";
    auto d = RunPsd(ReadFileBytes(it->second.fullPath));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.Width(), e.width);
    ASSERT_EQ(d->bitmap.Height(), e.height);
    for (const Spot& s : e.spots) EXPECT_EQ(Rgb(d->bitmap, s.x, s.y), s.rgb) << s.x << "," << s.y;
    if (e.hash) {
      EXPECT_EQ(PixelHash(d->bitmap), e.hash);
    }
    EXPECT_EQ(d->params.ResolutionX, e.resolution);
    EXPECT_EQ(d->bitmap.HasAlphaPlane(), e.alpha);
  }
}

TEST(PsdCorpus, ThumbnailResourcesDecode) {
  VANTREL_REQUIRE_CORPUS("psd", dir);
  auto d = RunPsd(ReadFileBytes(dir / "pillow/hopper.psd"), {.thumbnail = true});
  ASSERT_FALSE(d->aborted);
  EXPECT_TRUE(d->params.PsdLoadedEmbeddedThumbnail);
  EXPECT_EQ(d->bitmap.Width(), 128);  // the thumbnail of a 128-pixel document is as large
  ASSERT_TRUE(d->params.PsdThumbnail);
  auto cmyk = RunPsd(ReadFileBytes(dir / "twelvemonkeys/psd/cmyk_8bits.psd"), {.thumbnail = true});
  ASSERT_FALSE(cmyk->aborted);
  EXPECT_TRUE(cmyk->params.PsdLoadedEmbeddedThumbnail);
  EXPECT_LE(cmyk->bitmap.Width(), 160);
  EXPECT_EQ(cmyk->params.ImageWidth, 1000);
}

}  // namespace
}  // namespace vantrel::test
