// Videos in the frame list: expansion (one frame per video frame, delays, the frame limit, the
// hand-over of AVI files without video), LoadFrame giving the thumbnail's own frame, damaged
// files, the export of video frames, and the shared corpus.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/gif/gif_reader.h"
#include "imaging/video/video_frames.h"
#include "imaging/video/video_state.h"
#include "support/test_support.h"
#include "video_fixtures.h"

namespace vantrel::test {
namespace {

// Writes small synthetic clips into a temporary folder and compares what ExpandFile, LoadFrame and
// ExportGif make of them with values known from each ClipSpec. Most checks rest on FrameNumberOf,
// which reads a frame's number back from its pixels, so a wrong picture is noticed even where
// counts and delays agree. A default ClipSpec serves as the AVI clip, with 25 frames of 96 x 64 at
// 40 ms; Mpeg and Wmv give the clips for the media route. The frame limit is a process-wide
// setting, so the test that changes it restores it through SettingsGuard. The corpus test has no
// known patterns to read and checks only counts and outcomes.
std::filesystem::path Clip(const TempDir& dir, const std::string& name, const ClipSpec& spec) {
  const auto file = dir / name;
  std::string error;
  EXPECT_TRUE(WriteClip(file, spec, &error)) << error;
  return file;
}

// B-frames are stored in another order than they are shown, so a decoder that hands out pictures
// in file order fails the frame number checks. Size and rate stay at ClipSpec's defaults.
ClipSpec Mpeg(int frames) {
  ClipSpec spec;
  spec.container = "mpeg";
  spec.codec = "mpeg1video";
  spec.frames = frames;
  spec.bFrames = 2;
  return spec;
}

// At 15 frames per second a frame lasts 66.67 ms, or 6.67 hundredths of a second. The expansion
// test expects 6, so the fraction is cut off, not rounded.
ClipSpec Wmv(int frames) {
  ClipSpec spec;
  spec.container = "asf";
  spec.codec = "wmv2";
  spec.rateNum = 15;
  spec.frames = frames;
  return spec;
}

// Copies the shared settings when constructed and writes them back when destroyed, also when a
// failed ASSERT leaves the test early. Declare it before the first change, or the changed values
// are what it saves.
struct SettingsGuard {
  TVideoSettings saved = VideoSettings();
  ~SettingsGuard() { VideoSettings() = saved; }
};

TEST(VideoExpansion, OneFramePerVideoFrameWithTheSourcesDelays) {
  struct Case {
    const char* name;
    ClipSpec spec;
    int frames;
    int delay;  // AVI: milliseconds; media: hundredths of a second
    int format;
  } cases[] = {
      {"clip.avi", ClipSpec{}, 25, 40, fmtAVI},
      {"clip.mpg", Mpeg(40), 40, 4, fmtUnknown},
      {"clip.wmv", Wmv(30), 30, 6, fmtUnknown},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto file = Clip(dir, c.name, c.spec);
    const TExpandResult r = ExpandFile(file);
    EXPECT_FALSE(r.Aborting) << c.name;
    EXPECT_FALSE(r.Truncated);
    EXPECT_EQ(r.FrameCount, c.frames) << c.name;
    // This has to stop the test on a mismatch, because the loop below indexes the list up to the
    // expected count.
    ASSERT_EQ(int(r.Frames.size()), c.frames) << c.name;
    for (int k = 0; k < c.frames; ++k) {
      const TFrameRef& f = r.Frames[size_t(k)];
      EXPECT_EQ(f.SourceIndex, k);
      // Despite its name the field follows the route's unit: 25 frames per second gives 40 for the
      // AVI but 4 for the MPEG clip.
      EXPECT_EQ(f.DisplayDelayMs, c.delay) << c.name;
      EXPECT_EQ(f.Params.FileFormat, c.format) << c.name;
      EXPECT_EQ(f.Params.LastFileName, file.string());
      EXPECT_EQ(f.Width, 96);
      ASSERT_TRUE(f.Thumbnail) << c.name;
      EXPECT_EQ(FrameNumberOf(*f.Thumbnail), k) << c.name;
    }
    // Without thumbnails every frame is still decoded, with the same list as the result.
    TExpandOptions bare;
    bare.MakeThumbnails = false;
    const TExpandResult b = ExpandFile(file, bare);
    EXPECT_FALSE(b.Aborting) << c.name;
    ASSERT_EQ(b.Frames.size(), r.Frames.size()) << c.name;
    for (size_t k = 0; k < b.Frames.size(); ++k) {
      EXPECT_FALSE(b.Frames[k].Thumbnail);
      EXPECT_EQ(b.Frames[k].Width, 96) << c.name;
      EXPECT_EQ(b.Frames[k].Height, 64) << c.name;
      EXPECT_EQ(b.Frames[k].DisplayDelayMs, c.delay);
      EXPECT_EQ(b.Frames[k].Params.SampleBits, r.Frames[k].Params.SampleBits);
      EXPECT_EQ(b.Frames[k].Params.AviFrameDelay, r.Frames[k].Params.AviFrameDelay);
    }
  }
}

TEST(VideoExpansion, FramesTakenAtAChosenRateWithDelaysFromIt) {
  TempDir dir;
  const std::vector<int> taken = {0, 3, 5, 8, 10, 13, 15, 18, 20, 23};  // 25 frames at 25 fps, taken at 10
  for (const auto& [name, spec] : {std::pair{"clip.avi", ClipSpec{}}, std::pair{"clip.mpg", Mpeg(25)}}) {
    const auto file = Clip(dir, name, spec);
    TExpandOptions o;
    o.VideoFps = 10;
    const TExpandResult r = ExpandFile(file, o);
    EXPECT_FALSE(r.Aborting) << name;
    // FrameCount keeps the number of frames in the source, even though only ten of them are
    // listed.
    EXPECT_EQ(r.FrameCount, 25) << name;
    ASSERT_EQ(r.Frames.size(), taken.size()) << name;
    for (size_t k = 0; k < taken.size(); ++k) {
      EXPECT_EQ(r.Frames[k].SourceIndex, taken[k]) << name;
      // 1000 / 10 = 100 ms, on both routes alike: the delay comes from the chosen rate and not
      // from the source's 40 ms.
      EXPECT_EQ(r.Frames[k].SourceDelayMs, 100) << name;
      ASSERT_TRUE(r.Frames[k].Thumbnail) << name;
      EXPECT_EQ(FrameNumberOf(*r.Frames[k].Thumbnail), taken[k]) << name;
    }
    // Listed without decoding: the same frames and sizes, and no frame decoded (the end of an
    // MPEG program stream, measured by decoding it, is known from the open before).
    o.DecodeVideoFrames = false;
    // The counter covers the whole process, so it is read after the first expansion; only decoding
    // done by the listing itself can then change it.
    const int64_t decoded = VideoFramesDecodedInProcess();
    const TExpandResult listed = ExpandFile(file, o);
    EXPECT_EQ(VideoFramesDecodedInProcess(), decoded) << name;
    ASSERT_EQ(listed.Frames.size(), taken.size()) << name;
    for (size_t k = 0; k < taken.size(); ++k) {
      EXPECT_EQ(listed.Frames[k].SourceIndex, taken[k]);
      EXPECT_EQ(listed.Frames[k].SourceDelayMs, 100);
      EXPECT_EQ(listed.Frames[k].Width, 96) << name;
      EXPECT_EQ(listed.Frames[k].Height, 64) << name;
      EXPECT_FALSE(listed.Frames[k].Thumbnail);
    }
  }
}

TEST(VideoExpansion, AnAviWithoutVideoGoesToTheMediaLoaderAndGivesNothing) {
  TempDir dir;
  ClipSpec spec;
  // With no codec the clip gets no video stream, and the sound alone is left in the AVI container.
  spec.codec.clear();
  spec.audio = true;
  const auto file = Clip(dir, "sound.avi", spec);
  int frames = 0;
  // The callback returns true on each call, so a count of zero means it was not called at all, not
  // that it stopped the expansion.
  const TVideoExpandResult r =
      ExpandVideo(file, true, [&](TIEBitmap&, const TIOParamsVals&, int, int, int, int) { return ++frames > 0; });
  EXPECT_TRUE(r.HandedToMedia);
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(frames, 0);
  const TExpandResult e = ExpandFile(file);
  EXPECT_TRUE(e.Frames.empty());
  EXPECT_TRUE(e.Aborting);

  // An AVI with video and sound is read by frame number, the sound ignored.
  ClipSpec both;
  both.audio = true;
  both.frames = 10;
  const TExpandResult withSound = ExpandFile(Clip(dir, "both.avi", both));
  EXPECT_FALSE(withSound.Aborting);
  EXPECT_EQ(withSound.Frames.size(), 10u);
}

// Reaching the limit is no failure: the result is marked Truncated but not Aborting, and
// FrameCount still tells the full 25 while the list holds frames 0 to 9.
TEST(VideoExpansion, LongVideosStopAtTheFrameLimit) {
  SettingsGuard guard;
  VideoSettings().MaxExpandFrames = 10;
  TempDir dir;
  for (const char* name : {"clip.avi", "clip.mpg"}) {
    const auto file = Clip(dir, name, std::string(name) == "clip.avi" ? ClipSpec{} : Mpeg(25));
    const TExpandResult r = ExpandFile(file);
    EXPECT_TRUE(r.Truncated) << name;
    EXPECT_FALSE(r.Aborting) << name;
    EXPECT_EQ(r.FrameCount, 25) << name;
    ASSERT_EQ(r.Frames.size(), 10u) << name;
    EXPECT_EQ(FrameNumberOf(*r.Frames.back().Thumbnail), 9);
    // Frames after the limit can still be loaded one by one.
    TWorkView view;
    // The limit belongs to expansion alone; frame 20 lies well past the ten listed ones and must
    // load all the same.
    EXPECT_TRUE(LoadFrame(view, file, 20)) << name;
    EXPECT_EQ(FrameNumberOf(view.Bitmap()), 20) << name;
  }
}

// Expansion reads a file front to back while LoadFrame jumps about in it, and both must end at
// identical pixels. The comparison covers whole pictures, so it also needs thumbnails that default
// options leave at the frame's own size.
TEST(VideoLoadFrame, GivesTheFrameTheThumbnailWasMadeFrom) {
  TempDir dir;
  const std::filesystem::path files[] = {Clip(dir, "clip.avi", ClipSpec{}), Clip(dir, "clip.mpg", Mpeg(40)),
                                         Clip(dir, "clip.wmv", Wmv(30))};
  for (const auto& file : files) {
    const TExpandResult r = ExpandFile(file);
    ASSERT_FALSE(r.Frames.empty()) << file;
    const int n = int(r.Frames.size());
    TWorkView view(4);
    // The order mixes jumps to the end, jumps back and single steps backwards. For the 25-frame
    // AVI it is 0, 24, 1, 12, 11, 7, 2, 23.
    for (int k : {0, n - 1, 1, n / 2, n / 2 - 1, 7, 2, n - 2}) {
      // The view held the previous frame prepared to another size: no effect on the next.
      ASSERT_TRUE(LoadFrame(view, file, k)) << file << " " << k;
      ASSERT_TRUE(r.Frames[size_t(k)].Thumbnail);
      EXPECT_TRUE(SamePixels(view.Bitmap(), *r.Frames[size_t(k)].Thumbnail)) << file << " frame " << k;
      // This comes after the comparison because it changes the view's bitmap, which then is the
      // leftover state the next load has to cope with.
      PrepareFrame(view, 40, 30, smFit, false, false);
    }
    // Indexes start at 0, so n is the first one past the end. The outcome is read before the load
    // of -1, which could replace it.
    EXPECT_FALSE(LoadFrame(view, file, n)) << file;
    EXPECT_TRUE(view.IO().Aborting());
    EXPECT_EQ(view.IO().LoadOutcome(), TLoadOutcome::Truncated) << view.IO().LoadDetail();
    EXPECT_FALSE(LoadFrame(view, file, -1));
  }
}

TEST(VideoLoadFrame, FramesInOrderDecodeForwardFromOneOpenDecoder) {
  TempDir dir;
  const auto file = Clip(dir, "clip.mpg", Mpeg(60));
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, file, 0));
  const TVideoState* vs = view.IO().VideoState();
  ASSERT_TRUE(vs && vs->Media);
  // Both baselines are taken once frame 0 is loaded, so the work of opening the file does not
  // count against the loop.
  const int seeks = vs->Media->SeekCount();
  const int64_t decoded = vs->Media->DecodedFrames();
  for (int k = 1; k < 60; ++k) {
    ASSERT_TRUE(LoadFrame(view, file, k));
    ASSERT_EQ(FrameNumberOf(view.Bitmap()), k);
  }
  ASSERT_EQ(view.IO().VideoState()->Media.get(), vs->Media.get());
  EXPECT_EQ(vs->Media->SeekCount(), seeks);
  // The loop asks for 59 frames, and the bound leaves room for one more decoded picture. Starting
  // again from a key frame for each request would go far beyond it.
  EXPECT_LE(vs->Media->DecodedFrames() - decoded, 60);
}

// The width tells which contents were read: 96 for a.avi, 48 for b.avi. Each load also asks for
// another frame number, so a picture left from the load before cannot pass for the new one.
TEST(VideoLoadFrame, AnotherFileOrAChangedFileIsOpenedAfresh) {
  TempDir dir;
  const auto a = Clip(dir, "a.avi", ClipSpec{});
  ClipSpec small;
  small.width = 48;
  small.height = 32;
  const auto b = Clip(dir, "b.avi", small);
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, a, 3));
  ASSERT_TRUE(LoadFrame(view, b, 4));
  EXPECT_EQ(view.Bitmap().Width(), 48);
  EXPECT_EQ(FrameNumberOf(view.Bitmap()), 4);
  // The same name with other contents.
  std::filesystem::copy_file(a, b, std::filesystem::copy_options::overwrite_existing);
  // The view still holds a decoder for this path, so comparing names is not enough to decide on
  // reuse; the old contents would give a width of 48.
  ASSERT_TRUE(LoadFrame(view, b, 5));
  EXPECT_EQ(view.Bitmap().Width(), 96);
  EXPECT_EQ(FrameNumberOf(view.Bitmap()), 5);
}

TEST(VideoDamage, CutOrGarbledFilesEndWithTheFramesSoFar) {
  TempDir dir;
  struct Case {
    const char* name;
    ClipSpec spec;
    bool cut;       // else garbled in the middle
    bool promised;  // the header promises frames the file no longer holds
  } cases[] = {{"cut.avi", ClipSpec{}, true, true},
               {"cut.mpg", Mpeg(50), true, false},  // a program stream is as long as it is
               {"garbled.avi", ClipSpec{}, false, true},
               {"garbled.mpg", Mpeg(50), false, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ClipBytes(c.spec);
    ASSERT_GT(bytes.size(), 4000u);
    if (c.cut) {
      bytes.resize(bytes.size() / 2);
    } else {
      // Overwrites the middle fifth by a fixed formula, so each run sees the same damage. In a
      // file of 10000 bytes that is 4000 to 5999; the header and the first frames before it stay
      // intact.
      for (size_t i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i) bytes[i] = uint8_t(i * 7919 >> 3);
    }
    const auto file = dir / c.name;
    WriteFileBytes(file, bytes);
    const TExpandResult r = ExpandFile(file);
    TExpandOptions bare;
    bare.MakeThumbnails = false;
    EXPECT_EQ(ExpandFile(file, bare).Frames.size(), r.Frames.size()) << c.name;
    // Only the AVI cases have a promised count to fall short of. For the program streams the
    // outcome is left open, as a shorter stream may simply be a shorter video.
    if (c.promised) {
      EXPECT_TRUE(r.Aborting) << c.name;
      EXPECT_LT(int(r.Frames.size()), c.spec.frames) << c.name;
    }
    EXPECT_GT(r.Frames.size(), 3u) << c.name;
    for (size_t k = 0; k < std::min<size_t>(r.Frames.size(), 3); ++k)
      EXPECT_EQ(FrameNumberOf(*r.Frames[k].Thumbnail), int(k)) << c.name;
    // Loading frames near the damage fails or gives a picture, never more.
    TWorkView view;
    for (int k = 0; k < c.spec.frames; k += 3) LoadFrame(view, file, k);
  }
}

// The list switches between files and jumps back and forth inside the MPEG clip, as in 2, 29, 10,
// so a reader that only moves forward, or mixes up the two sources, gives wrong numbers.
TEST(VideoExport, FramesOfVideosInTheListsOrder) {
  TempDir dir;
  const auto avi = Clip(dir, "clip.avi", ClipSpec{});
  const auto mpg = Clip(dir, "clip.mpg", Mpeg(30));
  const std::vector<TExportFrame> frames = {{mpg, 0}, {mpg, 1}, {avi, 24}, {mpg, 2}, {mpg, 29},
                                            {mpg, 10}, {avi, 0},  {avi, 1}, {mpg, 11}};
  const int expected[] = {0, 1, 24, 2, 29, 10, 0, 1, 11};
  // With several threads frames may be finished out of order; the file must still hold them in the
  // order of the list.
  for (int threads : {1, 3}) {
    const auto out = dir / ("out" + std::to_string(threads) + ".gif");
    TExportOptions options;
    // The output has the clips' own size, so no scaling disturbs the pattern that FrameNumberOf
    // reads back from the GIF.
    options.Output.Width = 96;
    options.Output.Height = 64;
    options.Threads = threads;
    const TExportResult r = ExportGif(out, frames, options);
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_TRUE(r.Failures.empty());
    ASSERT_EQ(GifFrameCountOfFile(out), int(frames.size()));
    for (size_t k = 0; k < frames.size(); ++k) {
      TWorkView view;
      ASSERT_TRUE(LoadFrame(view, out, int(k)));
      EXPECT_EQ(FrameNumberOf(view.Bitmap()), expected[k]) << "threads " << threads << ", frame " << k;
    }
  }
}

TEST(VideoCorpus, RealFilesExpandAndExport) {
  VANTREL_REQUIRE_CORPUS("video", dir);
  TempDir out;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const auto& file = entry.path();
    // Files in a folder named bad may abort, lose frames or give none; they only have to get
    // through expansion and, if any frames came out, export.
    const bool bad = file.string().find("/bad/") != std::string::npos;
    TExpandOptions options;
    options.ThumbWidth = 60;
    options.ThumbHeight = 60;
    const TExpandResult r = ExpandFile(file, options);
    if (!bad) {
      EXPECT_FALSE(r.Aborting) << file;
      // A video longer than the frame limit would fail here, since its list is shorter than its
      // FrameCount.
      EXPECT_EQ(int(r.Frames.size()), r.FrameCount) << file;
      EXPECT_GE(r.Frames.size(), 10u) << file;
    }
    if (r.Frames.empty()) continue;
    std::vector<TExportFrame> frames;
    for (const TFrameRef& f : r.Frames) frames.push_back({f.SourcePath, f.SourceIndex});
    TExportOptions eo;
    eo.Output.Width = 80;
    eo.Output.Height = 60;
    const TExportResult x = ExportGif(out / (file.stem().string() + ".gif"), frames, eo);
    EXPECT_TRUE(x.Written) << file << ": " << x.Error;
    if (!bad) {
      EXPECT_EQ(x.FramesWritten, int(frames.size())) << file;
    }
  }
  // Without this an empty corpus folder would pass, as the loop would check nothing.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace vantrel::test
