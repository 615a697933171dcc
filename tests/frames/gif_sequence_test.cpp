// Sequential GIF loads give exactly the picture and record of a plain load, in any order.
#include <gtest/gtest.h>

#include <atomic>

#include "frames/frames_fixtures.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/gif_sequence.h"

namespace vantrel {
namespace {

using test::TempDir;

// EXPECT rather than ASSERT, so one run reports each field that differs.
void ExpectSameRecord(const TIOParamsVals& a, const TIOParamsVals& b, const std::string& what) {
  EXPECT_EQ(a.GifVersion, b.GifVersion) << what;
  EXPECT_EQ(a.GifLeft, b.GifLeft) << what;
  EXPECT_EQ(a.GifTop, b.GifTop) << what;
  EXPECT_EQ(a.GifDelay, b.GifDelay) << what;
  EXPECT_EQ(a.GifTransparent, b.GifTransparent) << what;
  EXPECT_EQ(a.GifTransparentColor, b.GifTransparentColor) << what;
  EXPECT_EQ(a.GifInterlaced, b.GifInterlaced) << what;
  EXPECT_EQ(a.GifScreenWidth, b.GifScreenWidth) << what;
  EXPECT_EQ(a.GifScreenHeight, b.GifScreenHeight) << what;
  EXPECT_EQ(a.GifBackgroundColor, b.GifBackgroundColor) << what;
  EXPECT_EQ(a.GifComments, b.GifComments) << what;
  EXPECT_EQ(a.GifDisposal, b.GifDisposal) << what;
  EXPECT_EQ(a.SampleBits, b.SampleBits) << what;
  EXPECT_EQ(a.ChannelCount, b.ChannelCount) << what;
  EXPECT_EQ(a.Palette, b.Palette) << what;
  EXPECT_EQ(a.ImageWidth, b.ImageWidth) << what;
  EXPECT_EQ(a.ImageHeight, b.ImageHeight) << what;
  EXPECT_EQ(a.FrameCount, b.FrameCount) << what;
  EXPECT_EQ(a.FrameIndex, b.FrameIndex) << what;
  EXPECT_EQ(a.FileFormat, b.FileFormat) << what;
  EXPECT_EQ(a.LastFileName, b.LastFileName) << what;
}

// The frames in order are loaded one after another. backgrounds must not be empty, because its
// size is the divisor when cycling; {{}} means one default colour.
struct Case {
  const char* name;
  test::GifSpec spec;
  std::vector<int> order;
  std::vector<TBGR> backgrounds;  // the record's background before each load (cycled)
};

// One TGifSequence serves a whole case, so whatever earlier loads leave in it is part of the test.
// The plain loader starts afresh for each frame and sets the expected result, also for frames 9
// and -1 and for the cut file.
TEST(GifSequence, MatchesThePlainLoaderFrameByFrame) {
  test::GifSpec broken = test::ComposedAnimation();
  // truncateAt is still zero while the length is measured. The comment block and trailer take the
  // last 19 bytes, so the other 131 come off the frame data.
  broken.truncateAt = test::BuildGif(broken).size() - 150;  // cuts into a later frame
  test::GifSpec single;
  single.screenWidth = 20;
  single.screenHeight = 20;
  single.global = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}};
  test::GifFrameSpec f;
  f.left = 3;
  f.top = 5;
  f.width = 6;
  f.height = 4;
  f.indices = test::IndexGrid(6, 4, [](int x, int) { return x % 4; });
  f.disposal = 1;
  f.delay = 9;
  single.frames = {f};

  // The local-table case asks for frame 2 twice running, first with background {9, 9, 9} and then
  // with {50, 60, 70}, which catches a kept picture that ignores the new colour.
  const Case cases[] = {
      {"in order", test::ComposedAnimation(), {0, 1, 2, 3, 4}, {{}}},
      {"backwards, repeats and beyond the end", test::ComposedAnimation(), {4, 2, 2, 0, 3, 9, -1}, {{}}},
      {"local tables, carried background changes", test::LocalTablesAnimation(), {0, 1, 2, 2, 1},
       {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {50, 60, 70}, {50, 60, 70}}},
      {"single frame keeps its place", single, {0, 0}, {{}}},
      {"broken later frame", broken, {0, 1, 2, 3, 4, 3, 1}, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "a.gif";
    test::WriteFileBytes(file, test::BuildGif(c.spec));
    TGifSequence seq(file);
    ASSERT_TRUE(seq.Open());
    for (size_t i = 0; i < c.order.size(); ++i) {
      const int k = c.order[i];
      const TBGR bg = c.backgrounds[i % c.backgrounds.size()];
      const std::string what = std::string(c.name) + ", frame " + std::to_string(k);
      TIEBitmap plainBitmap, seqBitmap;
      TImageIO plain(&plainBitmap), sequential(&seqBitmap);
      for (TImageIO* io : {&plain, &sequential}) {
        io->Params().GifBackgroundColor = bg;
        io->Params().SetFrameIndex(k);
      }
      plain.LoadGifFile(file);
      const bool ok = seq.Load(sequential, k);
      // Failures have to agree too, in outcome and detail; picture and record are compared only
      // after a successful load.
      ASSERT_EQ(ok, !plain.Aborting()) << what;
      EXPECT_EQ(sequential.LoadOutcome(), plain.LoadOutcome()) << what;
      EXPECT_EQ(sequential.LoadDetail(), plain.LoadDetail()) << what;
      if (!ok) continue;
      test::ExpectSameBitmap(plainBitmap, seqBitmap, what);
      ExpectSameRecord(plain.Params(), sequential.Params(), what);
      EXPECT_EQ(plain.Background, sequential.Background) << what;
    }
  }
}

// A cancel while a later frame decodes in the nested record leaves that frame readable: only a
// frame that failed for a reason of the file's stays failed.
TEST(GifSequence, ACancelledFrameIsReadAgainNextTime) {
  TempDir dir;
  const auto file = dir / "a.gif";
  test::WriteFileBytes(file, test::BuildGif(test::ComposedAnimation()));
  // Static, so that the lambda can use it without a capture; it must point at io's flag before the
  // first Load.
  static std::atomic<bool>* cancelFlag = nullptr;
  // Raises the flag and then still decodes the whole picture, so the load ends as Cancelled
  // because of the flag and not because of bad data.
  const TGifDecoderProc cancelling = [](TIEStream& s, int h, int w, bool interlaced, uint8_t* pixels) {
    cancelFlag->store(true);
    DefaultGifDecoder(s, h, w, interlaced, pixels);
  };
  TGifSequence seq(file);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  cancelFlag = io.AbortingFlag();
  io.Params().GifDecoderProc = cancelling;
  io.Params().SetFrameIndex(2);
  EXPECT_FALSE(seq.Load(io, 2));
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Cancelled);
  // The test does not lower the flag itself, so the next load also shows that a cancel does not
  // carry over.
  io.Params().GifDecoderProc = nullptr;
  EXPECT_TRUE(seq.Load(io, 2));
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Done);
}

// The same view and cache read one path before and after it is rewritten; the expected picture
// comes from a load without a cache.
TEST(GifSequence, CacheFollowsTheFileWhenItChanges) {
  TempDir dir;
  const auto file = dir / "a.gif";
  test::WriteFileBytes(file, test::BuildGif(test::ComposedAnimation()));
  TFrameSourceCache cache;
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, file, 2, &cache));
  const TBGR carried = view.Params().GifBackgroundColor;  // the new file has no global table
  test::GifSpec other = test::LocalTablesAnimation();
  other.screenWidth = 30;  // a different size, so the old canvas would show
  test::WriteFileBytes(file, test::BuildGif(other));
  ASSERT_TRUE(LoadFrame(view, file, 2, &cache));
  TWorkView plain;
  // The plain view has to start with the same background as the reused one, or the area of frame
  // 1, which is restored to background, could differ.
  plain.Params().GifBackgroundColor = carried;
  ASSERT_TRUE(LoadFrame(plain, file, 2));
  test::ExpectSameBitmap(view.Bitmap(), plain.Bitmap(), "after the rewrite");
}

}  // namespace
}  // namespace vantrel
