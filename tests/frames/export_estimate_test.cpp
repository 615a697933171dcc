// The size estimate of an export: close to the file the export really writes, whether its
// frames repeat (and store almost nothing) or all differ; nothing when nothing can be written.
#include <gtest/gtest.h>

#include <atomic>

#include "frames/frames_fixtures.h"
#include "imaging/frames/export.h"
#include "imaging/frames/export_estimate.h"

namespace vantrel {
namespace {

using test::TempDir;

// The output has the size of the test pictures, 96 x 64. Only the optimise switch differs between
// the cases.
TExportOptions Options(bool optimise) {
  TExportOptions o;
  o.Output.Width = 96;
  o.Output.Height = 64;
  o.Output.Optimise = optimise;
  return o;
}

// Runs the real export and returns the size of its file. Each call writes to the same name, so the
// size must be read before the next call.
int64_t ExportedBytes(const TempDir& dir, const std::vector<TExportFrame>& frames, const TExportOptions& o) {
  const std::filesystem::path out = dir / "real.gif";
  EXPECT_TRUE(ExportGif(out, frames, o).Written);
  return int64_t(std::filesystem::file_size(out));
}

TEST(EstimateGifBytes, StaysCloseToTheExportedFile) {
  TempDir dir;
  for (int i = 0; i < 12; ++i) test::WritePpm(dir / test::Numbered("moving", i, ".ppm"), 96, 64, test::Gradient(i));
  test::WritePpm(dir / "still.ppm", 96, 64, test::Gradient(5));
  // The still picture with one black pixel, the smallest change a frame can have.
  test::WritePpm(dir / "dot.ppm", 96, 64, [](int x, int y) { return x == 40 && y == 30 ? TBGR{0, 0, 0} : test::Gradient(5)(x, y); });
  std::vector<TExportFrame> moving, still;
  for (int i = 0; i < 12; ++i) {
    moving.push_back({dir / test::Numbered("moving", i, ".ppm"), 0});
    // Frames 3, 7 and 11 show the dot; the others repeat the still picture or return to it.
    still.push_back({dir / (i % 4 == 3 ? "dot.ppm" : "still.ppm"), 0});
  }
  // Holds the frame list by reference, so moving and still must outlive the cases.
  struct Case {
    const char* what;
    const std::vector<TExportFrame>& frames;
    bool optimise;
  };
  for (const Case& c : {Case{"moving", moving, true}, Case{"moving, whole frames", moving, false},
                        Case{"still", still, true}, Case{"still, whole frames", still, false}}) {
    const TExportOptions o = Options(c.optimise);
    const int64_t real = ExportedBytes(dir, c.frames, o);
    const std::optional<int64_t> estimate = EstimateGifBytes(c.frames, o);
    ASSERT_TRUE(estimate.has_value()) << c.what;
    // Allows 15 percent either way: for a real file of 100000 bytes, 85000 to 115000 pass.
    EXPECT_NEAR(double(*estimate), double(real), 0.15 * double(real)) << c.what;
  }
  // A single frame is exported whole: the estimate is the file.
  const std::vector<TExportFrame> one(moving.begin(), moving.begin() + 1);
  EXPECT_EQ(EstimateGifBytes(one, Options(true)), ExportedBytes(dir, one, Options(true)));
}

// The estimate is empty in three cases: no frames, no readable frame, and a cancel flag that is
// already raised although the frames are good.
TEST(EstimateGifBytes, NothingWhenNothingCanBeWrittenOrItIsCancelled) {
  TempDir dir;
  // Only half of the 8-byte PNG signature, so every frame of the list fails to load.
  test::WriteFileBytes(dir / "broken.png", {0x89, 'P', 'N', 'G'});
  test::WritePpm(dir / "a.ppm", 96, 64, test::Gradient(1));
  EXPECT_FALSE(EstimateGifBytes({}, Options(true)).has_value());
  EXPECT_FALSE(EstimateGifBytes({{dir / "broken.png", 0}, {dir / "broken.png", 0}, {dir / "broken.png", 0}}, Options(true)));
  std::atomic<bool> cancel{true};
  TExportOptions o = Options(true);
  o.Cancel = &cancel;
  EXPECT_FALSE(EstimateGifBytes({{dir / "a.ppm", 0}, {dir / "a.ppm", 0}}, o).has_value());
}

}  // namespace
}  // namespace vantrel
