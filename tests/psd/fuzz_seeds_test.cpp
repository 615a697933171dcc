// Writes the seeds of the PSD fuzz target (fuzz/seeds/psd/) from the builder the tests use. Runs
// only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_psd --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to load, so a seed that no longer reaches the decoder is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "psd_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Builds small PSD documents in memory, checks that each one loads, and can save them as seed
// files. Doc makes a plain document for one colour mode, Seeds varies it with resources, layers,
// masks and groups and turns each spec into bytes with MakePsd, and the test loads every result
// twice. Without the environment variable the loads are still checked and only the writing is
// skipped. The seed name becomes the file name, so two seeds must not share one.
struct Seed {
  std::string name;
  Bytes bytes;
};

PsdSpec Doc(int mode, int depth, int channels, int compression, int w = 7, int h = 3) {
  PsdSpec s;
  s.mode = mode;
  s.depth = depth;
  s.channels = channels;
  s.compression = compression;
  s.width = w;
  s.height = h;
  for (int c = 0; c < channels; ++c)
    s.planes.push_back(Plane(w, h, depth, [c, depth](int x, int y) {
      // Masking with 0xF0 in two of three columns leaves neighbouring samples equal now and then,
      // so PackBits gets repeats and literals. At x=1, y=0, c=0 the value is 37 & 0xF0 = 32,
      // stored at 16 bits as 32 * 257 = 0x2020. At depth 1 only columns divisible by 3 can be set.
      const int v = (x * 37 + y * 11 + c * 53) & (x % 3 == 0 ? 0xFF : 0xF0);
      return depth == 16 ? v * 257 : depth == 1 ? v & 1 : v;
    }));
  // Index 1 gives red 3, green 5, blue 7. High indices carry past 24 bits, and PaletteData drops
  // the excess.
  if (mode == 2) s.colourModeData = PaletteData([](int i) { return uint32_t(i) * 0x030507u; });
  return s;
}

std::vector<Seed> Seeds() {
  std::vector<Seed> v;
  struct Mode {
    const char* name;
    int mode, depth, channels;
  };
  const Mode modes[] = {{"bitmap", 0, 1, 1},   {"grey8a", 1, 8, 2}, {"grey16", 1, 16, 1}, {"indexed", 2, 8, 1},
                        {"rgba8", 3, 8, 4},    {"rgb16", 3, 16, 3}, {"cmyk8", 4, 8, 4},   {"cmyk16", 4, 16, 5},
                        {"lab8", 9, 8, 3},     {"lab16", 9, 16, 3}, {"duotone", 8, 8, 1}};
  for (const Mode& m : modes)
    for (int compression : {0, 1})
      v.push_back({std::string(m.name) + (compression ? "_packbits.psd" : "_raw.psd"),
                   MakePsd(Doc(m.mode, m.depth, m.channels, compression))});

  PsdSpec res = Doc(2, 8, 1, 1);
  res.resources = {{1005, ResolutionResource(72, 72)}, {1047, U16Resource(3)}, {1028, {0x1C, 2, 0, 0, 1, 'a'}},
                   {1060, {'<', 'x', '/', '>'}}, {1036, ThumbnailResource(ThumbnailJpeg())}};
  v.push_back({"resources.psd", MakePsd(res)});

  PsdSpec one = Doc(3, 8, 3, 1, 6, 5);
  PsdLayerSpec l;
  l.top = 1;
  l.left = -1;
  l.bottom = 4;
  l.right = 4;
  l.compression = 1;
  // The planes are 5 x 3 to match the rectangle (4 - -1 by 4 - 1), which starts one column left of
  // the canvas. For id -1 the first sample is -1, stored as 255.
  for (int id : {-1, 0, 1, 2}) l.channels.push_back({id, Plane(5, 3, 8, [id](int x, int y) { return x * 40 + y + id; })});
  one.layers = {l};
  v.push_back({"one_layer.psd", MakePsd(one)});

  PsdSpec three = one;
  PsdLayerSpec masked = l;
  masked.hasMask = true;
  masked.maskBottom = 2;
  masked.maskRight = 2;
  // The plane must match the 2 x 2 mask rectangle, not the layer's.
  masked.channels.push_back({-2, FlatPlane(2, 2, 8, 128)});
  masked.taggedBlocks = {'8', 'B', 'I', 'M', 'l', 's', 'c', 't', 0, 0, 0, 4, 0, 0, 0, 1};
  PsdLayerSpec raw = l;
  raw.compression = 0;
  three.layers = {l, masked, raw};
  three.negativeLayerCount = true;
  v.push_back({"three_layers.psd", MakePsd(three)});

  // Large document: wider lengths and row counts, layers and a transparent composite.
  PsdSpec large = Doc(3, 8, 4, 1, 6, 5);
  large.version = 2;
  large.layers = {l, l};
  large.negativeLayerCount = true;
  v.push_back({"large_document.psb", MakePsd(large)});

  // 32-bit floats with their layers in a tagged block after the global mask.
  PsdSpec floats;
  floats.depth = 32;
  floats.width = 5;
  floats.height = 2;
  floats.channels = 4;
  // Some samples fall outside 0..1, for example -1 at x=0, y=1, c=0.
  for (int c = 0; c < 4; ++c)
    floats.planes.push_back(FloatPlane(5, 2, [c](int x, int y) { return float(x * 0.3 - y + c * 0.1); }));
  PsdLayerSpec fl;
  fl.bottom = 2;
  fl.right = 3;
  for (int id : {-1, 0, 1, 2}) fl.channels.push_back({id, FloatPlane(3, 2, [id](int x, int) { return x * 0.4f + id; })});
  floats.layers = {fl, fl};
  floats.negativeLayerCount = true;
  floats.layersInTaggedBlock = true;
  v.push_back({"float32_layers_in_block.psd", MakePsd(floats)});

  // No real merged data: layers composed with blend modes, a mask, clipping and a hidden group.
  PsdSpec placeholder = Doc(3, 8, 3, 1, 6, 5);
  // These 17 bytes are an odd length, so MakePsd adds a pad byte after them.
  Bytes versionInfo;
  Be32(versionInfo, 1);
  versionInfo.push_back(0);
  Be32(versionInfo, 0);
  Be32(versionInfo, 0);
  Be32(versionInfo, 1);
  placeholder.resources = {{1057, versionInfo}};
  PsdLayerSpec screen = masked;
  screen.blendMode = "scrn";
  screen.maskDefault = 255;
  PsdLayerSpec clipped = l;
  clipped.clipping = 1;
  // The trailing space matters: the blend key takes four bytes and AppendText adds no padding.
  clipped.blendMode = "hue ";
  PsdLayerSpec groupEnd = raw;
  groupEnd.taggedBlocks = {'8', 'B', 'I', 'M', 'l', 's', 'c', 't', 0, 0, 0, 4, 0, 0, 0, 3};
  PsdLayerSpec group = raw;
  group.flags = 2;
  group.taggedBlocks = {'8', 'B', 'I', 'M', 'l', 's', 'c', 't', 0, 0, 0, 4, 0, 0, 0, 1};
  // Layers are stored bottom to top, so the group's end marker comes before its member and the
  // group's own record after it.
  placeholder.layers = {l, screen, clipped, groupEnd, raw, group};
  v.push_back({"placeholder_composed.psd", MakePsd(placeholder)});
  return v;
}

TEST(PsdFuzzSeeds, WriteSeeds) {
  const char* out = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& s : Seeds()) {
    SCOPED_TRACE(s.name);
    // A failed expectation does not stop the loop, so the seed is still written.
    EXPECT_FALSE(RunPsd(s.bytes)->aborted);
    EXPECT_FALSE(RunPsd(s.bytes, {.loadLayers = true})->aborted);
    if (!out) continue;
    const std::filesystem::path dir = std::filesystem::path(out) / "psd";
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir / s.name, s.bytes);
  }
}

}  // namespace
}  // namespace vantrel::test
