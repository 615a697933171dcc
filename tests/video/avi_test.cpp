// The AVI route of TImageIO: frame count and delay from the stream header, loading frame n,
// the open/close state machine, the record fields and the pixel formats of AVI frames.
#include <gtest/gtest.h>

#include "imaging/core/imageio.h"
#include "imaging/video/video_frames.h"
#include "imaging/video/video_state.h"
#include "support/test_support.h"
#include "video_fixtures.h"

namespace vantrel::test {
namespace {

// Uses EXPECT because the ASSERT macros need a function returning void. The path is returned even
// if writing failed, so the test goes on and fails at the open as well.
std::filesystem::path Clip(const TempDir& dir, const std::string& name, const ClipSpec& spec) {
  const auto file = dir / name;
  std::string error;
  EXPECT_TRUE(WriteClip(file, spec, &error)) << error;
  return file;
}

TEST(AviRoute, FrameCountAndDelayFromTheStreamRate) {
  struct Case {
    // The delay is 1000 * den / num in whole milliseconds: 30000/1001 gives 33.37, expected as 33,
    // and 3/1 gives 333.33, expected as 333.
    int num, den, frames, delayMs;
  } cases[] = {{25, 1, 25, 40}, {30000, 1001, 12, 33}, {10, 1, 7, 100}, {3, 1, 4, 333}};
  TempDir dir;
  for (const Case& c : cases) {
    ClipSpec spec;
    spec.rateNum = c.num;
    spec.rateDen = c.den;
    spec.frames = c.frames;
    // The file name holds only the numerator, so a new case that repeats one would write over the
    // earlier clip.
    const auto file = Clip(dir, "rate" + std::to_string(c.num) + ".avi", spec);
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    EXPECT_EQ(io.OpenAVIFile(file), c.frames) << c.num << "/" << c.den;
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().AviFrameDelay, c.delayMs) << c.num << "/" << c.den;
    EXPECT_EQ(io.Params().FrameCount, c.frames);
    EXPECT_EQ(io.Params().LastFileName, file.string());
    EXPECT_EQ(io.Params().FileFormat, fmtUnknown);
  }
}

TEST(AviRoute, LoadsEveryFrameByNumberInAnyOrder) {
  TempDir dir;
  ClipSpec spec;  // MJPEG, 96 x 64, 25 frames
  const auto file = Clip(dir, "clip.avi", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  ASSERT_EQ(io.OpenAVIFile(file), 25);
  // The order mixes single steps forward, long jumps, steps back and both ends of the clip, so a
  // result that depends on the frame loaded before would show up.
  for (int n : {0, 1, 2, 24, 12, 11, 13, 3, 0, 24}) {
    io.LoadFromAVI(n);
    ASSERT_FALSE(io.Aborting()) << n;
    EXPECT_EQ(FrameNumberOf(bitmap), n);
    // MJPEG is lossy, so the picture is compared by its mean difference with a tolerance instead
    // of exactly.
    EXPECT_LE(MeanDifferenceFromPattern(bitmap, n), 6) << n;
  }
  const TIOParamsVals& p = io.Params();
  EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(p.SampleBits, 8);
  EXPECT_EQ(p.ChannelCount, 3);
  EXPECT_EQ(p.ImageWidth, 96);
  EXPECT_EQ(p.ImageHeight, 64);
  EXPECT_EQ(p.StoredWidth, 96);
  EXPECT_EQ(p.StoredHeight, 64);
  EXPECT_EQ(p.ResolutionX, 300);
  EXPECT_EQ(p.ResolutionY, 300);
  EXPECT_TRUE(p.Palette.empty());
}

TEST(AviRoute, DroppedFramesShowTheFrameBefore) {
  TempDir dir;
  ClipSpec spec;
  spec.frames = 10;
  spec.dropped = {3, 4, 9};
  const auto file = Clip(dir, "dropped.avi", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  const int count = io.OpenAVIFile(file);
  // The last frame is itself dropped, so a count of 9 is accepted as well as 10.
  ASSERT_GE(count, 9);
  // Indexed by the requested frame: 3 and 4 both repeat frame 2, and 9 repeats frame 8. The table
  // has one entry for each of the clip's 10 frames and must grow with it.
  const int shown[] = {0, 1, 2, 2, 2, 5, 6, 7, 8, 8};
  for (int n = 0; n < count; ++n) {
    io.LoadFromAVI(n);
    ASSERT_FALSE(io.Aborting()) << n;
    EXPECT_EQ(FrameNumberOf(bitmap), shown[n]) << n;
  }
  io.LoadFromAVI(4);  // out of order as well
  EXPECT_EQ(FrameNumberOf(bitmap), 2);
}

TEST(AviRoute, FramesOutsideTheFileOrWithoutAnOpenFileChangeNothing) {
  TempDir dir;
  ClipSpec spec;
  const auto file = Clip(dir, "clip.avi", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);

  io.LoadFromAVI(0);  // nothing open yet
  EXPECT_FALSE(io.Aborting());
  EXPECT_FALSE(bitmap.HasPixels());

  ASSERT_EQ(io.OpenAVIFile(file), 25);
  io.LoadFromAVI(3);
  ASSERT_EQ(FrameNumberOf(bitmap), 3);
  // 25 is the first number past the end of a 25-frame clip. Such requests are ignored rather than
  // reported, so the abort flag stays clear and frame 3 remains in the bitmap.
  for (int n : {25, 26, -1, 1 << 30}) {
    io.LoadFromAVI(n);
    EXPECT_FALSE(io.Aborting()) << n;
    EXPECT_EQ(FrameNumberOf(bitmap), 3) << n;
  }
  io.CloseAVIFile();
  // Frame 4 was valid while the file was open, so only the close can explain why the bitmap keeps
  // frame 3.
  io.LoadFromAVI(4);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(FrameNumberOf(bitmap), 3);
}

TEST(AviRoute, OpeningAgainClosesTheFirstFile) {
  TempDir dir;
  ClipSpec first;
  const auto a = Clip(dir, "a.avi", first);
  ClipSpec second;
  second.frames = 10;
  // The different width and frame count show which of the two files a loaded frame came from.
  second.width = 80;
  const auto b = Clip(dir, "b.avi", second);

  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  ASSERT_EQ(io.OpenAVIFile(a), 25);
  ASSERT_EQ(io.OpenAVIFile(b), 10);
  ASSERT_NE(io.VideoState(), nullptr);
  EXPECT_EQ(io.VideoState()->AviFile, b);
  // Nothing has been loaded yet, so an empty bitmap proves that frame 20 was not taken from the
  // first file.
  io.LoadFromAVI(20);  // a frame only the first file has
  EXPECT_FALSE(bitmap.HasPixels());
  io.LoadFromAVI(7);
  EXPECT_EQ(bitmap.Width(), 80);
  EXPECT_EQ(FrameNumberOf(bitmap), 7);

  // A failed open leaves the object closed.
  EXPECT_EQ(io.OpenAVIFile(dir / "missing.avi"), 0);
  // Unlike a frame number out of range, a failed open does raise the abort flag, along with an
  // outcome and a detail text.
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::NotFormat);
  EXPECT_EQ(io.LoadDetail(), "video: container not readable");
  EXPECT_EQ(io.VideoState()->Avi, nullptr);
  // Frame 1 exists in the second file, so the unchanged picture shows that the failed open closed
  // that file too.
  io.LoadFromAVI(1);
  EXPECT_EQ(FrameNumberOf(bitmap), 7);
}

TEST(AviRoute, BitDepthsOfRawFrames) {
  struct Case {
    const char* pixelFormat;
    TPixelFormatId raster;
    int sampleBits, channels;
  } cases[] = {{"bgr24", ie24RGB, 8, 3}, {"pal8", ie24RGB, 8, 1}, {"monow", ie1g, 1, 1}, {"rgb555le", ie24RGB, 8, 3}};
  TempDir dir;
  for (const Case& c : cases) {
    ClipSpec spec;
    spec.codec = "rawvideo";
    spec.pixelFormat = c.pixelFormat;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 3;
    spec.quality = 0;
    const auto file = Clip(dir, std::string(c.pixelFormat) + ".avi", spec);
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    ASSERT_EQ(io.OpenAVIFile(file), 3) << c.pixelFormat;
    io.LoadFromAVI(2);
    ASSERT_FALSE(io.Aborting()) << c.pixelFormat;
    EXPECT_EQ(bitmap.PixelFormat(), c.raster) << c.pixelFormat;
    EXPECT_EQ(io.Params().SampleBits, c.sampleBits) << c.pixelFormat;
    EXPECT_EQ(io.Params().ChannelCount, c.channels) << c.pixelFormat;
    // The 1-bit case needs converting before its frame number is read. Doing so on a copy leaves
    // the bitmap attached to io as it was loaded.
    TIEBitmap rgb;
    rgb.CopyFrom(bitmap);
    rgb.ChangePixelFormat(ie24RGB);
    EXPECT_EQ(FrameNumberOf(rgb), 2) << c.pixelFormat << " (the picture is upright)";
  }
}

TEST(AviRoute, OddWidthsCopyExactly) {
  TempDir dir;
  ClipSpec spec;
  spec.codec = "ffv1";
  spec.pixelFormat = "bgr0";
  spec.width = 101;
  spec.height = 37;
  spec.frames = 4;
  spec.quality = 0;
  const auto file = Clip(dir, "odd.avi", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  ASSERT_EQ(io.OpenAVIFile(file), 4);
  for (int n : {3, 0, 2}) {
    io.LoadFromAVI(n);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(bitmap.Width(), 101);
    // A row of 101 pixels takes 303 bytes at 3 bytes each, padded to a multiple of 4, which gives
    // 304. A copy that ignored the padding would shift every row after the first.
    EXPECT_EQ(bitmap.RowBytes(), 304);
    // FFV1 is lossless, so not even a difference of 1 is allowed.
    EXPECT_EQ(MaxDifferenceFromPattern(bitmap, n), 0) << n;
  }
}

}  // namespace
}  // namespace vantrel::test
