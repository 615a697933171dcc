// Frame timing and order edits: each frame's delay (its own, its source's, the setting), speed,
// reverse and ping-pong of the ticked frames, the frames a video gives at a chosen rate, and
// per-frame delays through the export.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "frames/frames_fixtures.h"
#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_timing.h"
#include "imaging/video/video_rate.h"

namespace vantrel {
namespace {

using test::TempDir;

// A list of frames named by their SourceIndex; ticked where `ticks` has 'x'.
TFrameList ListOf(const std::string& ticks) {
  TFrameList list;
  std::vector<TFrameRef> frames(ticks.size());
  for (size_t i = 0; i < ticks.size(); ++i) {
    frames[i].SourceIndex = int(i);
    frames[i].Checked = ticks[i] == 'x';
  }
  list.Insert(0, std::move(frames));
  return list;
}

std::vector<int> IndicesOf(const TFrameList& list) {
  std::vector<int> v;
  for (const TFrameRef& f : list.Frames()) v.push_back(f.SourceIndex);
  return v;
}

std::vector<bool> Flags(const std::string& ticks) {
  std::vector<bool> v;
  for (char c : ticks) v.push_back(c == 'x');
  return v;
}

TEST(FrameOrder, ReverseAndPingPongOfTheTickedFrames) {
  struct Case {
    const char* ticks;
    std::vector<int> reversed, pingPong;
  } cases[] = {
      {"", {}, {}},
      {"x", {0}, {0}},
      {"xx", {1, 0}, {0, 1}},
      {"xxxx", {3, 2, 1, 0}, {0, 1, 2, 3, 2, 1}},
      // Unticked frames keep their places; the way back follows the last ticked frame.
      {"x.xx.", {3, 1, 2, 0, 4}, {0, 1, 2, 3, 2, 4}},
      {".xx.x.", {0, 4, 2, 3, 1, 5}, {0, 1, 2, 3, 4, 2, 5}},
      {"...", {0, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReverseCheckedOrder(Flags(c.ticks)), c.reversed) << c.ticks;
    EXPECT_EQ(PingPongOrder(Flags(c.ticks)), c.pingPong) << c.ticks;
    TFrameList list = ListOf(c.ticks);
    list.ReverseChecked();
    EXPECT_EQ(IndicesOf(list), c.reversed) << c.ticks;
    list = ListOf(c.ticks);
    list.PingPongChecked();
    EXPECT_EQ(IndicesOf(list), c.pingPong) << c.ticks;
  }
}

TEST(FrameOrder, PingPongCopiesAreTickedFramesOfTheirOwn) {
  TFrameList list = ListOf("xxx");
  list.SetOwnDelay({1}, 70);
  list.PingPongChecked();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_TRUE(list[3].Checked);
  EXPECT_EQ(list[3].OwnDelayMs, 70);
  list.SetOwnDelay({3}, 500);  // the copy changes alone
  EXPECT_EQ(list[1].OwnDelayMs, 70);
  EXPECT_NE(list[3].Id, list[1].Id);  // a view tells the copy from its original
}

TEST(FrameDelay, OwnThenSourceThenSetting) {
  TFrameList list = ListOf("xxx.");
  list[1].SourceDelayMs = 40;   // a GIF or video frame
  list[2].SourceDelayMs = 0;    // a GIF frame that asks for no wait keeps it
  EXPECT_EQ(list.DelayOf(0, 200), 200);
  EXPECT_EQ(list.DelayOf(1, 200), 40);
  EXPECT_EQ(list.DelayOf(2, 200), 0);

  list.SetOwnDelay({0, 1, 9, -1}, 300);
  EXPECT_EQ(list.DelayOf(0, 200), 300);
  EXPECT_EQ(list.DelayOf(1, 200), 300);
  list.SetOwnDelay({1}, std::nullopt);  // back to the source's
  EXPECT_EQ(list.DelayOf(1, 200), 40);

  // The export takes the ticked frames with their own delay, else their source's.
  const std::vector<TExportFrame> e = TickedExportFrames(list);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].DelayMs, 300);
  EXPECT_EQ(e[1].DelayMs, 40);
  EXPECT_EQ(e[2].DelayMs, 0);
  EXPECT_FALSE(TickedExportFrames(ListOf("x"))[0].DelayMs);
}

TEST(FrameDelay, SpeedScalesEveryDelayWithinTheAllowedRange) {
  const std::tuple<int, double, int> cases[] = {
      {200, 2, 100}, {100, 0.5, 200}, {100, 3, 33}, {50, 10, 10}, {0, 2, 10}, {900000, 0.5, 1000000},
      {150, 4, 38},  // 37.5 rounds to the nearest
  };
  for (auto [ms, speed, expected] : cases) EXPECT_EQ(ScaledDelayMs(ms, speed), expected) << ms << " / " << speed;

  TFrameList list = ListOf("x.x");
  list[1].SourceDelayMs = 40;
  list.SetOwnDelay({2}, 500);
  ASSERT_TRUE(list.ScaleDelays(2, 200));
  // Every frame, ticked or not, now has a delay of its own that the setting no longer changes.
  EXPECT_EQ(list[0].OwnDelayMs, 100);
  EXPECT_EQ(list[1].OwnDelayMs, 20);
  EXPECT_EQ(list[2].OwnDelayMs, 250);
  EXPECT_EQ(list.DelayOf(0, 1000), 100);
  for (double bad : {0.0, -1.0, 0.001, 1000.0, std::nan("")}) {
    EXPECT_FALSE(list.ScaleDelays(bad, 200)) << bad;
    EXPECT_EQ(list[0].OwnDelayMs, 100) << bad;
  }
}

TEST(VideoRate, FramesTakenAtAChosenRate) {
  struct Case {
    const char* what;
    int count;
    double frameMs, fps;
    int limit;
    std::vector<int> indices, delays;
  } cases[] = {
      {"30 fps at 10", 10, 1000.0 / 30, 10, 100, {0, 3, 6, 9}, {100, 100, 100, 100}},
      {"25 fps at 10: nearest frames", 10, 40, 10, 100, {0, 3, 5, 8}, {100, 100, 100, 100}},
      {"30 fps at 15: delays keep time", 6, 1000.0 / 30, 15, 100, {0, 2, 4}, {70, 60, 70}},
      {"every frame at 0", 4, 40, 0, 100, {0, 1, 2, 3}, {40, 40, 40, 40}},
      {"a rate above the video's: every frame", 3, 1000.0 / 30, 60, 100, {0, 1, 2}, {30, 40, 30}},
      {"the limit", 100, 40, 10, 3, {0, 3, 5}, {100, 100, 100}},
      {"no clock", 3, 0, 0, 100, {0, 1, 2}, {0, 0, 0}},
      {"no frames", 0, 40, 10, 100, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> indices, delays;
    for (const TVideoTake& t : VideoFramesAtRate(c.count, c.frameMs, c.fps, c.limit)) {
      indices.push_back(t.Index);
      delays.push_back(t.DelayMs);
    }
    EXPECT_EQ(indices, c.indices) << c.what;
    EXPECT_EQ(delays, c.delays) << c.what;
  }
  EXPECT_DOUBLE_EQ(DefaultVideoFps(1000.0 / 30), 15);
  EXPECT_DOUBLE_EQ(DefaultVideoFps(100), 10);
  EXPECT_DOUBLE_EQ(DefaultVideoFps(0), 15);
}

// A GIF of three frames with delays 10, 20 and 30 hundredths beside a still.
struct GifAndStill {
  TempDir dir;
  std::vector<TExportFrame> frames;
  GifAndStill() {
    test::GifSpec g = test::LocalTablesAnimation();
    for (int k = 0; k < 3; ++k) g.frames[size_t(k)].delay = uint16_t(10 * (k + 1));
    test::WriteFileBytes(dir / "a.gif", test::BuildGif(g));
    test::WritePpm(dir / "b.ppm", 16, 12, test::Gradient());
    frames = {{dir / "b.ppm", 0}, {dir / "a.gif", 0}, {dir / "a.gif", 1}, {dir / "a.gif", 2}, {dir / "b.ppm", 0}};
  }
};

TEST(ExportDelays, EachFrameWithItsOwnDelay) {
  GifAndStill s;
  TOutputOptions o;
  o.Width = 16;
  o.Height = 12;
  o.DelayMs = 500;
  o.Optimise = false;  // as the frame-at-a-time road writes
  struct Case {
    const char* what;
    std::vector<std::optional<int>> delays;
    std::vector<int> expected;
  } cases[] = {
      // Stills take the setting, also after GIF frames; GIF frames keep theirs, also the first.
      {"none given", {}, {50, 10, 20, 30, 50}},
      {"some given", {std::nullopt, 70, std::nullopt, 0, 1234}, {50, 7, 20, 0, 123}},
  };
  for (const Case& c : cases) {
    std::vector<TExportFrame> frames = s.frames;
    for (size_t i = 0; i < c.delays.size(); ++i) frames[i].DelayMs = c.delays[i];
    TExportOptions options;
    options.Output = o;
    ASSERT_TRUE(ExportGif(s.dir / "fast.gif", frames, options).Written) << c.what;
    EXPECT_EQ(test::GifDelays(test::ReadFileBytes(s.dir / "fast.gif")), c.expected) << c.what;
    TWorkView view;
    ASSERT_TRUE(ExportGifSequential(view, s.dir / "slow.gif", frames, options).Written) << c.what;
    EXPECT_EQ(test::ReadFileBytes(s.dir / "slow.gif"), test::ReadFileBytes(s.dir / "fast.gif")) << c.what;
  }
}

}  // namespace
}  // namespace vantrel
