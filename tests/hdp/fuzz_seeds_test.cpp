// Writes the seeds of the HD Photo fuzz target (fuzz/seeds/hdp/) from the test fixtures. Runs
// only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_hdp --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to load, so a seed that no longer reaches the decoder is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hdp_fixtures.h"
#include "imaging/core/imageio.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

TEST(HdpFuzzSeeds, WriteSeeds) {
  struct Seed {
    const char* name;
    HdpPicture picture;
  };
  const Seed seeds[] = {
      {"bgr24.wdp", {.width = 9, .height = 6}},
      {"bgr24_lossy.wdp", {.width = 20, .height = 17, .lossless = false}},
      {"bgra32.wdp", {.pixels = HdpPixels::Bgra32, .width = 8, .height = 5}},
      {"grey8.wdp", {.pixels = HdpPixels::Grey8, .width = 5, .height = 3}},
      {"grey16.wdp", {.pixels = HdpPixels::Grey16, .width = 4, .height = 4}},
      {"rgb48.wdp", {.pixels = HdpPixels::Rgb48, .width = 6, .height = 2}},
      {"rgba64.wdp", {.pixels = HdpPixels::Rgba64, .width = 3, .height = 7}},
  };
  const char* out = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    const auto bytes = EncodeHdp(s.picture);
    TIEMemoryStream stream(bytes.data(), bytes.size());
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadHDPStream(stream);
    EXPECT_FALSE(io.Aborting());
    if (!out) continue;
    const std::filesystem::path dir = std::filesystem::path(out) / "hdp";
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir / s.name, bytes);
  }
}

}  // namespace
}  // namespace vantrel::test
