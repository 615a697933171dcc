// Expanding files into frame references, lazy thumbnails and the frame list's operations.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "frames/frames_fixtures.h"
#include "ico/ico_fixture.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_prep.h"

namespace vantrel {
namespace {

using test::TempDir;

// Page k is 10 + k wide and filled with grey 40 * k, at most 160, so both the width and the
// thumbnail's colour show which page a frame came from.
TEST(ExpandFile, EveryTiffPageInOrder) {
  TempDir dir;
  std::vector<test::TiffPage> pages;
  for (int k = 0; k < 5; ++k) pages.push_back({10 + k, 8, [k](int, int) { return uint8_t(40 * k); }});
  test::WriteFileBytes(dir / "five.tif", test::BuildTiff(pages));
  TExpandResult r = ExpandFile(dir / "five.tif");
  EXPECT_FALSE(r.Aborting);
  // Must stop the test on a wrong count, because the loop below indexes five frames.
  ASSERT_EQ(r.Frames.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    const TFrameRef& f = r.Frames[size_t(k)];
    EXPECT_EQ(f.SourceIndex, k);
    EXPECT_EQ(f.Width, 10 + k);
    EXPECT_EQ(f.Caption, "five.tif");
    EXPECT_TRUE(f.Checked);
    EXPECT_EQ(f.DisplayDelayMs, 100);
    EXPECT_FALSE(f.SourceDelayMs);  // pages take the delay setting
    ASSERT_TRUE(f.Thumbnail);
    EXPECT_EQ(f.Thumbnail->ColorAt(1, 1).g, 40 * k);
  }
}

// Checks the expansion twice, with and without decoding the frames. Both ways must agree on index,
// delays and size, and only decoding gives thumbnails.
TEST(ExpandFile, GifFramesComposedWithTheirDelays) {
  TempDir dir;
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(test::ComposedAnimation()));
  TExpandResult r = ExpandFile(dir / "a.gif");
  ASSERT_EQ(r.Frames.size(), 5u);
  const int delays[] = {100, 200, 300, 300, 400};  // a frame without delay keeps the last one
  const int ownDelays[] = {100, 200, 300, 0, 400};  // what the file gives, and the export keeps
  for (int k = 0; k < 5; ++k) {
    const TFrameRef& f = r.Frames[size_t(k)];
    EXPECT_EQ(f.DisplayDelayMs, delays[k]) << k;
    EXPECT_EQ(f.SourceDelayMs, ownDelays[k]) << k;
    // Each frame has the size of the whole 24 x 16 screen, whatever part of it the file stores for
    // that frame.
    EXPECT_EQ(f.Width, 24) << k;
    EXPECT_EQ(f.Height, 16) << k;
    EXPECT_EQ(f.Params.GifDisposal, 2) << k;
    // The thumbnail is the whole picture of that moment (small enough to be kept as is).
    TWorkView view;
    // LoadFrame composes frame k on its own in a new view, which gives a picture to compare that
    // does not come from the expansion.
    ASSERT_TRUE(LoadFrame(view, dir / "a.gif", k));
    ASSERT_TRUE(f.Thumbnail);
    test::ExpectSameBitmap(*f.Thumbnail, view.Bitmap(), test::Numbered("frame ", k, ""));
  }
  // Without decoding, the block scan gives the same frames, delays and sizes.
  TExpandOptions scanOnly;
  // The scan must repeat the carry-over of delays as well: frame 3 has 0 of its own and still
  // shows 300.
  scanOnly.DecodeGifFrames = false;
  TExpandResult s = ExpandFile(dir / "a.gif", scanOnly);
  ASSERT_EQ(s.Frames.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(s.Frames[k].SourceIndex, int(k));
    EXPECT_EQ(s.Frames[k].DisplayDelayMs, r.Frames[k].DisplayDelayMs) << k;
    EXPECT_EQ(s.Frames[k].SourceDelayMs, r.Frames[k].SourceDelayMs) << k;
    EXPECT_EQ(s.Frames[k].Width, r.Frames[k].Width) << k;
    EXPECT_EQ(s.Frames[k].Height, r.Frames[k].Height) << k;
    EXPECT_FALSE(s.Frames[k].Thumbnail);
  }
}

// An icon with several images becomes one frame per image in directory order, while a file with
// one picture becomes a single lazy frame.
TEST(ExpandFile, IconImagesAndStillFiles) {
  TempDir dir;
  std::vector<test::DirSpec> entries;
  for (int size : {16, 32}) {
    test::DibSpec dib;
    dib.width = dib.height = size;
    dib.bits = 24;
    dib.pixel = [](int, int) { return 0x102030u; };
    entries.push_back(test::IconEntry(dib));
  }
  test::WriteFileBytes(dir / "two.ico", test::BuildDirectory(1, entries));
  std::vector<test::DirSpec> cursor = {entries[0]};
  // In a cursor these two words are the hot spot, so the values the icon entry put there are
  // cleared.
  cursor[0].word1 = cursor[0].word2 = 0;
  test::WriteFileBytes(dir / "one.cur", test::BuildDirectory(2, cursor));
  test::WritePpm(dir / "still.ppm", 400, 300, test::Gradient());

  TExpandResult ico = ExpandFile(dir / "two.ico");
  ASSERT_EQ(ico.Frames.size(), 2u);
  EXPECT_EQ(ico.Frames[1].SourceIndex, 1);
  EXPECT_EQ(ico.Frames[1].Width, 32);

  for (const char* name : {"one.cur", "still.ppm"}) {
    TExpandResult r = ExpandFile(dir / name);
    ASSERT_EQ(r.Frames.size(), 1u) << name;
    // A lazy frame comes without a thumbnail; LoadThumbnail can make one from the file later.
    EXPECT_TRUE(r.Frames[0].Lazy) << name;
    EXPECT_FALSE(r.Frames[0].Thumbnail) << name;
    EXPECT_EQ(r.Frames[0].SourceIndex, 0) << name;
  }
}

// The third frame is damaged, so the two before it are kept and the result carries both them and
// the reason for stopping.
TEST(ExpandFile, ABrokenFrameEndsTheExpansionKeepingTheOnesBefore) {
  TempDir dir;
  test::GifSpec g = test::LocalTablesAnimation();
  g.frames[2].width = 0;  // a frame without pixels cannot be read
  g.frames[2].indices.assign(1, 0);
  test::WriteFileBytes(dir / "cut.gif", test::BuildGif(g));
  TExpandResult r = ExpandFile(dir / "cut.gif");
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Frames.size(), 2u);
  EXPECT_EQ(r.Outcome, TLoadOutcome::BadHeader);
  EXPECT_EQ(r.Detail, "GIF: frame without pixels");
}

// An empty frame list comes with Aborting set and an outcome that tells a file that cannot be
// opened from one whose content is not recognised.
TEST(ExpandFile, NothingFromMissingOrUnreadableFiles) {
  TempDir dir;
  test::WriteFileBytes(dir / "noise.xyz", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // Content of no format and no known extension goes to the video decoder, which refuses it.
  const std::pair<const char*, TLoadOutcome> cases[] = {
      {"missing.png", TLoadOutcome::IoError}, {"noise.xyz", TLoadOutcome::NotFormat}, {" ", TLoadOutcome::IoError}};
  for (const auto& [name, why] : cases) {
    TExpandResult r = ExpandFile(dir / name);
    EXPECT_TRUE(r.Frames.empty()) << name;
    EXPECT_TRUE(r.Aborting) << name;
    EXPECT_EQ(r.Outcome, why) << name << ": " << r.Detail;
  }
}

// Five frames make steps of 20 percent. The callback raises the flag at 20, the second frame is
// still kept, and no third one follows.
TEST(ExpandFile, CancelStopsBetweenFramesAndProgressRuns) {
  TempDir dir;
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(test::ComposedAnimation()));
  std::atomic<bool> cancel{false};
  std::vector<int> seen;
  TExpandOptions o;
  o.MakeThumbnails = false;
  o.Cancel = &cancel;
  o.OnProgress = [&](int percent) {
    seen.push_back(percent);
    if (percent >= 20) cancel = true;
  };
  TExpandResult r = ExpandFile(dir / "a.gif", o);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Frames.size(), 2u);
  EXPECT_FALSE(r.Frames[0].Thumbnail);
  // The closing 100 is reported for a cancelled expansion too, so a progress display can finish.
  EXPECT_EQ(seen, (std::vector<int>{0, 20, 100}));
}

// Eight threads load three times each, every one from its own file into its own bitmap and
// parameters. Only the counter is shared, and it is atomic.
TEST(LoadThumbnail, ReducedToTheBoxOnManyThreads) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) test::WritePpm(dir / test::Numbered("", i, ".ppm"), 400, 300, test::Gradient(i));
  test::WritePpm(dir / "small.ppm", 50, 20, test::Gradient());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) {
        TIEBitmap thumb;
        TIOParamsVals p;
        // 400 x 300 fitted into 120 x 120 is scaled by 0.3, giving 120 x 90. The parameters handed
        // back must show the settings for quick loading: automatic JPEG scale, the fast DCT and
        // embedded thumbnails.
        if (LoadThumbnail(dir / test::Numbered("", i, ".ppm"), thumb, 120, 120, &p) && thumb.Width() == 120 &&
            thumb.Height() == 90 && p.FileFormat == fmtPXM && p.JpegScale == ioJPEG_AUTOCALC &&
            p.JpegDCTMethod == ioJPEG_IFAST && p.JpegUseEmbeddedThumbnail && p.RawUseEmbeddedThumbnail &&
            p.PsdUseEmbeddedThumbnail)
          ++good;
      }
    });
  for (auto& t : threads) t.join();
  // 8 threads with 3 rounds each. A single failed load or wrong field leaves the count below 24.
  EXPECT_EQ(good.load(), 24);

  TIEBitmap thumb;
  ASSERT_TRUE(LoadThumbnail(dir / "small.ppm", thumb));
  EXPECT_EQ(thumb.Width(), 50);  // never enlarged
  EXPECT_FALSE(LoadThumbnail(dir / "missing.ppm", thumb));
}

// Each frame's SourceIndex holds its first position, so the order after a move can be read from
// it.
TEST(FrameList, MoveCountAndFirstChecked) {
  TFrameList list;
  std::vector<TFrameRef> refs(5);
  for (int i = 0; i < 5; ++i) refs[size_t(i)].SourceIndex = i;
  list.Insert(-1, refs);
  list[0].Checked = false;
  EXPECT_EQ(list.CountChecked(), 4);
  EXPECT_EQ(list.FirstCheckedIndex(), 1);
  // The moved frames keep the order in which they are named, and the rest close up behind them: 3,
  // 1, then 0, 2, 4.
  list.Move({3, 1}, 0);  // the fourth and second frame, dropped on the first
  std::vector<int> order;
  for (const TFrameRef& f : list.Frames()) order.push_back(f.SourceIndex);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 0, 2, 4}));
  // The checked state travels with its frame: frame 0, unchecked above, is now third.
  EXPECT_FALSE(list[2].Checked);
  // The target counts positions before the frames are taken out, so Count() means the end: 1, 0,
  // 2, 4, 3.
  list.Move({0}, list.Count());
  EXPECT_EQ(list[4].SourceIndex, 3);
  // Ids follow their frames through moves; inserted frames get new ones.
  const uint64_t movedId = list[4].Id;
  EXPECT_EQ(list.IndexOfId(movedId), 4);
  EXPECT_EQ(list.Insert(1, std::vector<TFrameRef>(2)), 1);
  EXPECT_EQ(list.Count(), 7);
  // Two frames inserted at 1 push the moved frame from 4 to 6, and its id still finds it.
  EXPECT_EQ(list.IndexOfId(movedId), 6);
  std::set<uint64_t> ids;
  for (const TFrameRef& f : list.Frames()) ids.insert(f.Id);
  // The two inserted references were equal, so the list itself must give out distinct ids. Zero is
  // never given and finds no frame.
  EXPECT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_EQ(list.IndexOfId(0), -1);
  list.Clear();
  EXPECT_EQ(list.FirstCheckedIndex(), -1);
}

}  // namespace
}  // namespace vantrel
