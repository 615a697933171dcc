// The media route of TImageIO: D, F, T and the step rule, frames at equal time steps, frame
// copies and their rescaling to the target's previous size; the decoder's bounds.
#include <gtest/gtest.h>

#include <chrono>

#include "imaging/core/imageio.h"
#include "imaging/video/video_decoder.h"
#include "imaging/video/video_frames.h"
#include "imaging/video/video_state.h"
#include "support/test_support.h"
#include "video_fixtures.h"

namespace vantrel::test {
namespace {

// Drives TImageIO's media functions and the TVideoDecoder beneath them with generated clips whose
// frames carry their own number in the picture. The TImageIO tests open a file first, which gives
// the frame count, and then load frames by number into whichever bitmap is the current target. The
// decoder tests ask for pictures by time in units of 100 ns or by frame number, and use its seek
// and decode counters to see how much work a request took. One test lowers shared limits and
// relies on SettingsGuard to restore them.
std::filesystem::path Clip(const TempDir& dir, const std::string& name, const ClipSpec& spec) {
  const auto file = dir / name;
  std::string error;
  EXPECT_TRUE(WriteClip(file, spec, &error)) << error;
  return file;
}

// Ten seconds at 25 frames per second, 64 x 48, MPEG-1 with B-frames in a program stream.
ClipSpec TenSeconds(const std::string& container, const std::string& codec) {
  ClipSpec spec;
  spec.container = container;
  spec.codec = codec;
  spec.width = 64;
  spec.height = 48;
  // At the default 25 frames per second this lasts 10 s, which is the 100000000 units of 100 ns
  // that the step test expects.
  spec.frames = 250;
  spec.bFrames = 2;
  return spec;
}

// Has to be constructed before the first change to the settings, because it saves what it finds
// then and puts that back at the end of the scope.
struct SettingsGuard {
  TVideoSettings saved = VideoSettings();
  ~SettingsGuard() { VideoSettings() = saved; }
};

TEST(MediaRoute, StepRuleWithAndWithoutFrameNumbers) {
  struct Case {
    const char* name;
    ClipSpec spec;
    bool byFrame;
    // The unit depends on byFrame: one frame, or a time in 100 ns. Stepping by time puts frame n
    // at n * 400000, so frame 125 is at 50000000, or 5 s.
    int64_t step;
  } cases[] = {
      {"clip.mpg", TenSeconds("mpeg", "mpeg1video"), false, 400000},  // no frame count in the stream
      {"clip.mp4", TenSeconds("mp4", "mpeg4"), true, 1},               // the header counts the frames
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto file = Clip(dir, c.name, c.spec);
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    EXPECT_EQ(io.OpenMediaFile(file), 250) << c.name;
    EXPECT_FALSE(io.Aborting());
    const TVideoState* vs = io.VideoState();
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->ByFrameNumber, c.byFrame) << c.name;
    EXPECT_EQ(vs->Step, c.step) << c.name;
    EXPECT_EQ(vs->FrameTime100ns, 400000) << c.name;
    EXPECT_EQ(vs->Duration100ns, 100000000) << c.name;
    EXPECT_DOUBLE_EQ(vs->FrameDurationMs, 40.0);
    EXPECT_EQ(io.Params().FrameCount, 250);
    EXPECT_EQ(io.Params().ImageWidth, 64);
    EXPECT_EQ(io.Params().ImageHeight, 48);
    EXPECT_EQ(io.Params().FileFormat, fmtUnknown);
    EXPECT_EQ(io.Params().LastFileName, file.string());
    for (int n : {0, 1, 249, 125, 124, 126, 3}) {
      io.LoadFromMediaFile(n);
      ASSERT_FALSE(io.Aborting()) << c.name << " " << n;
      EXPECT_EQ(FrameNumberOf(bitmap), n) << c.name;
      EXPECT_EQ(io.Params().FrameIndex, n);
      EXPECT_EQ(io.Params().AviFrameDelay, 40);
    }
  }
}

TEST(MediaRoute, FilesThatAreNoVideoOpenNothing) {
  TempDir dir;
  WriteFileBytes(dir / "text.mpg", std::vector<uint8_t>(5000, 'x'));
  ClipSpec audioOnly;
  audioOnly.codec.clear();
  audioOnly.audio = true;
  const auto audio = Clip(dir, "audio.avi", audioOnly);
  // A file that opens but holds only sound is Unsupported, while bytes that are no video and a
  // path that does not exist both end as NotFormat.
  const std::pair<std::filesystem::path, TLoadOutcome> cases[] = {{dir / "text.mpg", TLoadOutcome::NotFormat},
                                                                   {audio, TLoadOutcome::Unsupported},
                                                                   {dir / "missing.mpg", TLoadOutcome::NotFormat}};
  for (const auto& [file, why] : cases) {
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    EXPECT_EQ(io.OpenMediaFile(file), 0) << file;
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadOutcome(), why) << file << ": " << io.LoadDetail();
    // Loading after a failed open must abort as well and leave the bitmap without pixels.
    io.LoadFromMediaFile(0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(bitmap.HasPixels());
  }
}

TEST(MediaRoute, OddWidthsCopyExactlyAndKeepSizeScalesToTheTarget) {
  TempDir dir;
  ClipSpec spec;
  spec.container = "matroska";
  spec.codec = "ffv1";
  spec.pixelFormat = "bgr0";
  // A row of 101 pixels takes 303 bytes at 24 bits, which is no multiple of 4, so code that
  // confuses the row's length with its padded stride shows up as a difference.
  spec.width = 101;
  spec.height = 33;
  spec.frames = 5;
  // FFV1 is lossless and the clip stays in RGB, so no rounding by a codec or colour conversion
  // excuses a difference from the pattern.
  spec.quality = 0;
  const auto file = Clip(dir, "odd.mkv", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  ASSERT_EQ(io.OpenMediaFile(file), 5);
  for (int n : {4, 1, 2}) {
    io.LoadFromMediaFile(n);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(bitmap.Width(), 101);
    EXPECT_EQ(MaxDifferenceFromPattern(bitmap, n), 0) << n;
  }
  // A target holding a picture of another size gets the frame scaled to that size, nearest pixel.
  TIEBitmap small(50, 20, ie24RGB);
  // The target changes while the file stays open; the next load has to take its size from the new
  // bitmap.
  io.SetBitmap(&small);
  io.LoadFromMediaFile(3);
  ASSERT_FALSE(io.Aborting());
  ASSERT_EQ(small.Width(), 50);
  ASSERT_EQ(small.Height(), 20);
  int exact = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) {
      // Every pixel is one of the frame's pixels near the scaled position.
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          // The search allows one pixel each way for different rounding. Target (25, 10) maps to
          // source (50, 16), so columns 49 to 51 and rows 15 to 17 count, clamped at the picture's
          // edges.
          const int sx = std::clamp(x * 101 / 50 + dx, 0, 100), sy = std::clamp(y * 33 / 20 + dy, 0, 32);
          found = small.ColorAt(x, y) == PatternPixel(3, sx, sy, 101, 33);
        }
      exact += found;
    }
  EXPECT_EQ(exact, 50 * 20);
}

TEST(MediaRoute, FrameNumbersBeyondTheEndLoadNothing) {
  TempDir dir;
  ClipSpec spec;
  spec.container = "asf";
  spec.codec = "wmv2";
  spec.rateNum = 15;
  spec.frames = 30;
  const auto file = Clip(dir, "clip.wmv", spec);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  ASSERT_EQ(io.OpenMediaFile(file), 30);
  io.LoadFromMediaFile(29);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(FrameNumberOf(bitmap), 29);
  // The last valid number is 29. At 15 frames per second INT32_MAX frames would come to about
  // 1.4e15 units of 100 ns, far too large for 32 bits.
  for (int n : {60, 1000000, INT32_MAX, -1}) {
    io.LoadFromMediaFile(n);
    EXPECT_TRUE(io.Aborting()) << n;
    // A refused number must leave the picture loaded before untouched in the bitmap.
    EXPECT_EQ(FrameNumberOf(bitmap), 29) << n;
  }
}

TEST(Decoder, ReadingInOrderDecodesForwardWithoutSeeking) {
  TempDir dir;
  const auto file = Clip(dir, "clip.mpg", TenSeconds("mpeg", "mpeg1video"));
  TVideoDecoder dec;
  ASSERT_EQ(dec.OpenFile(file), TVideoOpen::Ok);
  TIEBitmap bitmap;
  for (int n = 0; n < 250; ++n) {
    ASSERT_EQ(dec.FrameAtTime(int64_t(n) * 400000, &bitmap), TVideoFrameStatus::Delivered) << n;
    ASSERT_EQ(FrameNumberOf(bitmap), n);
  }
  EXPECT_EQ(dec.SeekCount(), 0);
  // One picture more than the 250 requested is allowed, but no decoding of frames a second time.
  EXPECT_LE(dec.DecodedFrames(), 251);
  // The same frame again, and going back, still give the right pictures.
  EXPECT_EQ(dec.FrameAtTime(249 * 400000, &bitmap), TVideoFrameStatus::Delivered);
  EXPECT_EQ(FrameNumberOf(bitmap), 249);
  EXPECT_EQ(dec.FrameAtTime(100 * 400000, &bitmap), TVideoFrameStatus::Delivered);
  EXPECT_EQ(FrameNumberOf(bitmap), 100);
  // Frame 100 lies behind the decoder's position, so it cannot be reached by decoding onward from
  // 249.
  EXPECT_GE(dec.SeekCount(), 1);
}

TEST(Decoder, EveryRequestIsBounded) {
  SettingsGuard guard;
  TempDir dir;
  ClipSpec spec = TenSeconds("mpeg", "mpeg1video");
  spec.gop = 300;  // one key frame: reaching a late frame needs the whole file
  const auto file = Clip(dir, "longgop.mpg", spec);

  VideoSettings().MaxPacketsPerRequest = 20;
  TVideoDecoder dec;
  ASSERT_EQ(dec.OpenFile(file), TVideoOpen::Ok);
  TIEBitmap bitmap;
  // With a single key frame at the start, frame 240 cannot be reached within 20 packets. The
  // request has to give up and say so, not deliver an earlier picture as if it were the one asked
  // for.
  const TVideoFrameStatus s = dec.FrameAtTime(int64_t(240) * 400000, &bitmap);
  EXPECT_FALSE(s == TVideoFrameStatus::Delivered);
  EXPECT_LE(dec.DecodedFrames(), 40);

  // The packet limit is raised far beyond the clip's length, so that the time limit is what ends
  // the next requests.
  VideoSettings().MaxPacketsPerRequest = 1 << 20;
  VideoSettings().TimeoutMs = 1;
  const auto start = std::chrono::steady_clock::now();
  TVideoDecoder slow;
  slow.OpenFile(file);
  // The times run backwards, frames 240, 200, 160, 120 and 80, and each needs the whole way from
  // the only key frame. The statuses are ignored, as only the total time matters; five seconds is
  // ample for five requests of 1 ms.
  for (int n = 0; n < 5; ++n) slow.FrameAtTime(int64_t(240 - n * 40) * 400000, &bitmap);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Decoder, BytesInMemoryGiveTheFramesOfTheFile) {
  TempDir dir;
  ClipSpec spec;
  spec.container = "mpeg";
  spec.codec = "mpeg1video";
  spec.frames = 30;
  spec.bFrames = 2;
  const auto file = Clip(dir, "clip.mpg", spec);
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  TVideoDecoder fromFile, fromMemory;
  ASSERT_EQ(fromFile.OpenFile(file), TVideoOpen::Ok);
  ASSERT_EQ(fromMemory.OpenMemory(bytes.data(), bytes.size()), TVideoOpen::Ok);
  EXPECT_EQ(fromMemory.Info().Width, 96);
  EXPECT_EQ(fromMemory.Info().RateNum, 25);
  // Jumps forward to the last frame and then back to 5, so both ways of reading must also seek
  // alike.
  for (int n : {0, 17, 29, 5}) {
    TIEBitmap a, b;
    ASSERT_TRUE(FrameDelivered(fromFile.FrameByNumber(n, &a)));
    ASSERT_TRUE(FrameDelivered(fromMemory.FrameByNumber(n, &b)));
    EXPECT_TRUE(SamePixels(a, b)) << n;
    EXPECT_EQ(FrameNumberOf(b), n);
  }
  const std::string text(4000, 'x');
  // The decoder still has a clip open here; opening unusable or empty input on it must report
  // failure and not the earlier success.
  EXPECT_EQ(fromMemory.OpenMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), TVideoOpen::NotOpened);
  EXPECT_EQ(fromMemory.OpenMemory(nullptr, 0), TVideoOpen::NotOpened);
}

}  // namespace
}  // namespace vantrel::test
