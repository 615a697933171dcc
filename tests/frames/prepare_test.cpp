// Frame loading and preparation on the headless view, and the size and delay a source suggests.
#include <gtest/gtest.h>

#include "frames/frames_fixtures.h"
#include "ico/ico_fixture.h"
#include "imaging/frames/frame_prep.h"

namespace vantrel {
namespace {

using test::TempDir;

// A view holding a w x h picture of two halves: red on the left, blue on the right.
void Fill(TWorkView& view, int w, int h) {
  // TBGR lists blue, green, red, so {0, 0, 255} is red. The seam lies at w / 2 rounded down: a
  // width of 400 gives red columns 0 to 199. ASSERT_TRUE returns from Fill alone, so a failed
  // allocation does not by itself stop the calling test.
  TIEBitmap& b = view.Bitmap();
  ASSERT_TRUE(b.Reallocate(w, h, ie24RGB));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetBGRAt(x, y, x < w / 2 ? TBGR{0, 0, 255} : TBGR{255, 0, 0});
}

TEST(PrepareFrame, StretchScalesToExactlyTheOutputSize) {
  TWorkView view;
  Fill(view, 400, 300);
  // Each direction scales by its own factor, 400 to 100 and 300 to 100, so nothing is left to pad.
  // Columns 10 and 90 come from around source columns 40 and 360, too far from the seam at 200 for
  // filtering to mix the halves.
  PrepareFrame(view, 100, 100, smStretch, false, false);
  EXPECT_EQ(view.Bitmap().Width(), 100);
  EXPECT_EQ(view.Bitmap().Height(), 100);
  EXPECT_FALSE(view.Bitmap().HasAlphaPlane());
  EXPECT_EQ(view.Bitmap().BGRAt(10, 50), (TBGR{0, 0, 255}));
  EXPECT_EQ(view.Bitmap().BGRAt(90, 50), (TBGR{255, 0, 0}));
}

TEST(PrepareFrame, FitPadsTopAndBottomWithTransparentWhite) {
  TWorkView view;
  Fill(view, 400, 300);
  PrepareFrame(view, 100, 100, smFit, false, false);
  TIEBitmap& b = view.Bitmap();
  ASSERT_EQ(b.Width(), 100);
  ASSERT_EQ(b.Height(), 100);
  ASSERT_TRUE(b.HasAlphaPlane());
  for (int y = 0; y < 100; ++y) {
    // The width limits the scale: 300 * 100 / 400 = 75 rows of picture leave 25 spare. 25 div 2
    // puts 12 above and the odd row below, so the picture covers rows 12 to 86 and the border rows
    // 0 to 11 and 87 to 99.
    const bool border = y < 12 || y > 86;  // 100 x 75 placed at y = 12
    for (int x : {0, 30, 99}) {
      SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
      EXPECT_EQ(b.AlphaAt(x, y), border ? 0 : 255);
      if (border) {
        EXPECT_EQ(b.BGRAt(x, y), (TBGR{255, 255, 255}));
      }
    }
  }
  EXPECT_EQ(b.BGRAt(20, 50), (TBGR{0, 0, 255}));
}

TEST(PrepareFrame, CutScalesToCoverAndCropsTheMiddle) {
  TWorkView source;
  test::ColourFn g = test::Gradient();
  ASSERT_TRUE(source.Bitmap().Reallocate(400, 300, ie24RGB));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) source.Bitmap().SetBGRAt(x, y, g(x, y));
  // What the picture looks like at 133 x 100 (100 x 400 div 300).
  TIEBitmap scaled;
  // To cover 100 x 100 the height sets the scale, and 33 surplus columns remain. The check below
  // compares pixels exactly, so this reference has to use the filter that PrepareFrame uses.
  ASSERT_TRUE(source.Proc().ResampleTo(scaled, 133, 100, rfFastLinear));

  TWorkView view;
  view.Bitmap().CopyFrom(source.Bitmap());
  PrepareFrame(view, 100, 100, smCut, false, false);
  TIEBitmap& b = view.Bitmap();
  ASSERT_EQ(b.Width(), 100);
  ASSERT_EQ(b.Height(), 100);
  EXPECT_FALSE(b.HasAlphaPlane());
  // Of the surplus columns 16 go on the left and 17 on the right, so output column x is column x +
  // 16 of the reference. The largest column read is 99 + 16 = 115, inside the 133.
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 100; x += 3) ASSERT_EQ(b.BGRAt(x, y), scaled.BGRAt(x + 16, y)) << x << "," << y;  // 33 div 2
}

TEST(PrepareFrame, FitWithTheSameRatioAddsNoBorder) {
  TWorkView view;
  Fill(view, 200, 100);
  PrepareFrame(view, 100, 50, smFit, false, false);
  EXPECT_EQ(view.Bitmap().Width(), 100);
  EXPECT_EQ(view.Bitmap().Height(), 50);
  EXPECT_FALSE(view.Bitmap().HasAlphaPlane());
}

TEST(PrepareFrame, RemoveAlphaTurnsTheFitBorderOpaqueWhite) {
  TWorkView view;
  Fill(view, 400, 300);
  PrepareFrame(view, 100, 100, smFit, true, false);
  TIEBitmap& b = view.Bitmap();
  EXPECT_FALSE(b.HasAlphaPlane());
  EXPECT_EQ(b.BGRAt(5, 3), (TBGR{255, 255, 255}));
  EXPECT_EQ(b.BGRAt(5, 95), (TBGR{255, 255, 255}));
  EXPECT_EQ(b.BGRAt(20, 50), (TBGR{0, 0, 255}));
}

TEST(PrepareFrame, RestoreStartsAgainFromThePictureAsLoaded) {
  TWorkView view(4);  // the preview keeps 4 undo entries
  Fill(view, 400, 300);
  TWorkView expected;
  Fill(expected, 400, 300);
  PrepareFrame(expected, 200, 100, smStretch, false, false);

  // This leaves a 100 x 100 picture with white bands. A stretch that started from it would carry
  // the bands along, and the comparison with the directly stretched picture would fail.
  PrepareFrame(view, 100, 100, smFit, true, false);
  PrepareFrame(view, 200, 100, smStretch, false, true);
  test::ExpectSameBitmap(view.Bitmap(), expected.Bitmap(), "restored and stretched");
  EXPECT_EQ(view.Proc().UndoCount(), 1);  // the stretch saved the loaded picture again
}

TEST(PrepareFrame, DelayRounding) {
  // Ties go to the even hundredth: 25 ms is 2.5 and gives 2, 35 ms is 3.5 and gives 4, 5 ms gives
  // 0. Rounding halves up would turn 25 into 3 and 5 into 1.
  const std::pair<int, int> cases[] = {{150, 15}, {25, 2}, {35, 4}, {10, 1}, {200, 20}, {500, 50}, {5, 0}, {15, 2}};
  for (auto [ms, hundredths] : cases) EXPECT_EQ(GifDelayFromMs(ms), hundredths) << ms << " ms";
}

TEST(LoadFrame, GivesTheComposedGifFrame) {
  TempDir dir;
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(test::ComposedAnimation()));
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, dir / "a.gif", 1));
  EXPECT_EQ(view.Bitmap().Width(), 24);   // the logical screen, not the 10 x 8 frame
  EXPECT_EQ(view.Bitmap().Height(), 16);
  EXPECT_EQ(view.Params().GifDelay, 20);
  EXPECT_EQ(view.Params().GifDisposal, 2);
  EXPECT_EQ(view.Params().GifLeft, 0);
  // Frame 0 shows through the transparent corner of frame 1.
  TWorkView first;
  ASSERT_TRUE(LoadFrame(first, dir / "a.gif", 0));
  EXPECT_EQ(view.Bitmap().BGRAt(5, 3), first.Bitmap().BGRAt(5, 3));
  EXPECT_NE(view.Bitmap().BGRAt(8, 6), first.Bitmap().BGRAt(8, 6));
}

TEST(LoadFrame, FailureIsReportedAndNeverPassesTheOldPicture) {
  TempDir dir;
  test::WritePpm(dir / "ok.ppm", 8, 8, test::Solid({1, 2, 3}));
  test::WriteFileBytes(dir / "bad.bmp", {'B', 'M', 1, 2, 3});
  TWorkView view;
  ASSERT_TRUE(LoadFrame(view, dir / "ok.ppm", 0));
  EXPECT_FALSE(LoadFrame(view, dir / "missing.ppm", 0));
  EXPECT_TRUE(view.IO().Aborting());
  EXPECT_EQ(view.IO().LoadOutcome(), TLoadOutcome::IoError);
  EXPECT_FALSE(LoadFrame(view, dir / "bad.bmp", 0));
  EXPECT_TRUE(view.IO().Aborting());
  // The same view is used throughout: a good load has to clear the abort flag that the failed ones
  // set, or the flag would report a failure that did not happen.
  ASSERT_TRUE(LoadFrame(view, dir / "ok.ppm", 0));
  EXPECT_FALSE(view.IO().Aborting());
}

TEST(LoadFrame, ImageIndexOfAFileLoadedByExtensionIsTheFramesOwn) {
  // A cursor holds several images and loads by extension: the index the previous load left
  // in the record must not choose the image.
  TempDir dir;
  std::vector<test::DirSpec> entries;
  for (int size : {4, 8, 16}) {
    test::DibSpec dib;
    dib.width = dib.height = size;
    dib.bits = 24;
    dib.pixel = [](int, int) { return 0x336699u; };
    test::DirSpec e = test::IconEntry(dib);
    // In a cursor's directory these two words hold the hot spot, where an icon has its planes and
    // bit count.
    e.word1 = e.word2 = 0;  // hot spot
    entries.push_back(e);
  }
  test::WriteFileBytes(dir / "c.cur", test::BuildDirectory(2, entries));
  TWorkView view;
  // Index 2 would pick the 16 pixel image. The three widths differ, so the loaded width tells
  // which image was taken: 4 for frame 0, 8 for frame 1.
  view.Params().SetFrameIndex(2);
  ASSERT_TRUE(LoadFrame(view, dir / "c.cur", 0));
  EXPECT_EQ(view.Bitmap().Width(), 4);
  ASSERT_TRUE(LoadFrame(view, dir / "c.cur", 1));
  EXPECT_EQ(view.Bitmap().Width(), 8);
}

TEST(LoadFrame, FilesLoadByContentWhateverTheirName) {
  // Each file holds another format than its name says; size and picture come from the content.
  TempDir dir;
  test::WriteBmp24(dir / "bmp.ppm", 5, 3, test::Solid({10, 20, 30}));
  test::WritePpm(dir / "ppm.bmp", 6, 4, test::Solid({40, 50, 60}));
  test::WriteTga32(dir / "tga.png", 7, 2, test::Solid({70, 80, 90}), [](int, int) { return uint8_t(255); });
  struct Case {
    const char* name;
    int width, height;
    TBGR colour;
  } cases[] = {{"bmp.ppm", 5, 3, {10, 20, 30}}, {"ppm.bmp", 6, 4, {40, 50, 60}}, {"tga.png", 7, 2, {70, 80, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkView view;
    ASSERT_TRUE(LoadFrame(view, dir / c.name, 0));
    EXPECT_EQ(view.Bitmap().Width(), c.width);
    EXPECT_EQ(view.Bitmap().ColorAt(c.width - 1, c.height - 1), c.colour);
    TSizeAndDelay sd;
    ASSERT_TRUE(GetSizeAndDelay(view, dir / c.name, 0, sd));
    EXPECT_EQ(sd.Width, c.width);
    EXPECT_EQ(sd.Height, c.height);
  }
}

TEST(GetSizeAndDelay, TakesSizeAndTheGifFramesDelay) {
  TempDir dir;
  test::GifSpec g = test::LocalTablesAnimation();
  // GIF delays count hundredths of a second, so 7 must come out as 70 ms.
  g.frames[0].delay = 7;
  test::WriteFileBytes(dir / "a.gif", test::BuildGif(g));
  test::WritePpm(dir / "b.ppm", 200, 100, test::Solid({}));
  TWorkView view;
  TSizeAndDelay sd;
  ASSERT_TRUE(GetSizeAndDelay(view, dir / "a.gif", 0, sd));
  EXPECT_EQ(sd.Width, 16);
  EXPECT_EQ(sd.Height, 12);
  EXPECT_EQ(sd.DelayMs, 70);
  // The record still holds the GIF's values, so a delay of 0 shows that the call overwrites it for
  // a source without one.
  ASSERT_TRUE(GetSizeAndDelay(view, dir / "b.ppm", 0, sd));
  EXPECT_EQ(sd.Width, 200);
  EXPECT_EQ(sd.Height, 100);
  EXPECT_EQ(sd.DelayMs, 0);
  TSizeAndDelay untouched{1, 2, 3, 4};
  EXPECT_FALSE(GetSizeAndDelay(view, dir / "missing.png", 0, untouched));
  EXPECT_EQ(untouched.Width, 1);
}

}  // namespace
}  // namespace vantrel
