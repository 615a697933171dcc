#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "imaging/proc/imageproc.h"
#include "proc_fixtures.h"

namespace vantrel {
namespace {

using test::MakeRaster;
using test::NoiseRaster;
using test::UsedBytes;

// A headless view: a raster, a background colour and a repaint counter.
class FakeView : public TIEProcView {
 public:
  TIEBitmap* IEBitmap() override { return &bitmap; }
  int32_t Background() const override { return background; }
  void Update() override { ++updates; }

  TIEBitmap bitmap;
  int32_t background = 0xFFFFFF;
  int updates = 0;
};

TEST(ResampleSize, RuleForEachKindOfRequest) {
  struct Case { int w, h, reqW, reqH, outW, outH; };
  const Case cases[] = {
      {400, 300, 200, -1, 200, 150},   // height from the aspect ratio
      {400, 300, -1, 150, 200, 150},   // width from the aspect ratio
      {400, 300, 0, 100, 400, 100},    // 0 keeps the current side
      {400, 300, -50, 20, 50, 20},     // other negatives count as their absolute value
      {400, 300, -1, 0, 400, 300},     // the ratio is taken from the height actually used
      {3, 1000, -1, 1, 1, 1},          // at least one pixel
      {1000, 1, 5, -1, 5, 1},
      {2, 1, INT_MAX, -1, INT_MAX, INT_MAX / 2},  // no 32-bit overflow on the way
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ASSERT_TRUE(ComputeResampleSize(c.w, c.h, c.reqW, c.reqH, w, h)) << c.reqW << "," << c.reqH;
    EXPECT_EQ(w, c.outW) << c.reqW << "," << c.reqH;
    EXPECT_EQ(h, c.outH) << c.reqW << "," << c.reqH;
  }
  int w = 7, h = 7;
  EXPECT_FALSE(ComputeResampleSize(400, 300, -1, -1, w, h));
  EXPECT_FALSE(ComputeResampleSize(400, 300, -1, -30, w, h));  // both negative: nothing
  EXPECT_FALSE(ComputeResampleSize(0, 300, 10, 10, w, h));
  EXPECT_EQ(w, 7);
}

TEST(TImageProcResample, ScalesTheViewRasterAndRecordsAnUndoStep) {
  FakeView view;
  view.bitmap.CopyFrom(*NoiseRaster(400, 300, ie24RGB));
  TImageProc proc(&view);
  EXPECT_TRUE(proc.AutoUndo());
  proc.Resample(200, -1, rfFastLinear);
  EXPECT_EQ(view.bitmap.Width(), 200);
  EXPECT_EQ(view.bitmap.Height(), 150);
  EXPECT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "Resample 200, -1");
  EXPECT_EQ(view.updates, 1);

  // Back to the loaded picture, as frame preparation does.
  proc.RestoreUndo(proc.UndoCount() - 1, false);
  EXPECT_EQ(UsedBytes(view.bitmap), UsedBytes(*NoiseRaster(400, 300, ie24RGB)));
  EXPECT_EQ(proc.UndoCount(), 1);  // the entry stays
}

TEST(TImageProcResample, ComputedSizeEqualToTheCurrentOneKeepsThePixels) {
  FakeView view;
  auto original = NoiseRaster(1000, 10, ie24RGB);
  view.bitmap.CopyFrom(*original);
  TImageProc proc(&view);
  proc.Resample(1000, -1, rfFastLinear);
  EXPECT_EQ(UsedBytes(view.bitmap), UsedBytes(*original));
  EXPECT_EQ(proc.UndoCount(), 1);  // the request differed from the size, so a step is saved
}

TEST(TImageProcResample, RequestsThatCannotBeMetLeaveThePictureAlone) {
  FakeView view;
  auto original = NoiseRaster(40, 30, ie24RGB);
  view.bitmap.CopyFrom(*original);
  TImageProc proc(&view);
  proc.Resample(-1, -1, rfFastLinear);
  EXPECT_EQ(proc.UndoCount(), 0);
  proc.Resample(100000, 100000, rfFastLinear);  // far beyond the raster limit
  EXPECT_EQ(view.bitmap.Width(), 40);
  EXPECT_EQ(UsedBytes(view.bitmap), UsedBytes(*original));
  EXPECT_EQ(view.updates, 0);

  TImageProc detached;
  detached.Resample(10, 10, rfFastLinear);  // no raster: nothing to do
  TIEBitmap out;
  EXPECT_FALSE(detached.ResampleTo(out, 10, 10, rfFastLinear));
}

TEST(TImageProcResample, ResampleToLeavesTheSourceUnchanged) {
  auto src = NoiseRaster(30, 20, ie8p);
  src->SetAlphaAt(0, 0, 3);
  const std::vector<uint8_t> before = UsedBytes(*src);
  TImageProc proc(src.get());
  EXPECT_FALSE(proc.AutoUndo());
  TIEBitmap out;
  ASSERT_TRUE(proc.ResampleTo(out, 15, -1, rfFastLinear));
  EXPECT_EQ(out.Width(), 15);
  EXPECT_EQ(out.Height(), 10);
  EXPECT_EQ(out.PixelFormat(), ie24RGB);
  EXPECT_EQ(UsedBytes(*src), before);
  EXPECT_EQ(src->PixelFormat(), ie8p);
  EXPECT_EQ(src->AlphaAt(0, 0), 3);
  EXPECT_EQ(proc.UndoCount(), 0);

  // Into its own raster: scaled in place.
  ASSERT_TRUE(proc.ResampleTo(*src, 10, 5, rfNone));
  EXPECT_EQ(src->Width(), 10);
  EXPECT_EQ(src->PixelFormat(), ie8p);
}

TEST(TImageProcUndo, LimitKeepsTheNewestEntries) {
  TIEBitmap bmp(8, 8, ie24RGB);
  TImageProc proc(&bmp);
  proc.SetUndoLimit(4);
  for (int i = 1; i <= 5; ++i) {
    bmp.FillWith(double(i * 10));
    proc.SaveUndo("step " + std::to_string(i));
  }
  bmp.FillWith(99);
  ASSERT_EQ(proc.UndoCount(), 4);
  EXPECT_EQ(proc.UndoCaption(0), "step 5");
  EXPECT_EQ(proc.UndoCaption(3), "step 2");

  proc.RestoreUndo(3, false);  // the oldest kept: the second saved state
  EXPECT_EQ(bmp.BGRAt(7, 7), ColorToBGR(20));
  proc.RestoreUndo(0, false);
  EXPECT_EQ(bmp.BGRAt(0, 0), ColorToBGR(50));
  proc.RestoreUndo(4, false);  // out of range: nothing
  proc.RestoreUndo(-1, false);
  EXPECT_EQ(bmp.BGRAt(0, 0), ColorToBGR(50));

  // Entries are copies: later edits do not reach them.
  bmp.FillWith(1);
  proc.RestoreUndo(0, true);
  EXPECT_EQ(bmp.BGRAt(0, 0), ColorToBGR(50));
  EXPECT_EQ(proc.RedoCount(), 1);
  proc.ClearUndo();
  EXPECT_EQ(proc.UndoCount(), 0);
}

TEST(TImageProcUndo, NothingIsSavedForTinyPicturesOrWithoutALimit) {
  TIEBitmap bmp(1, 50, ie24RGB);
  TImageProc proc(&bmp);
  proc.SaveUndo("x");
  EXPECT_EQ(proc.UndoCount(), 0);
  ASSERT_TRUE(bmp.Reallocate(5, 5, ie24RGB));
  proc.SetUndoLimit(0);
  proc.SaveUndo("x");
  EXPECT_EQ(proc.UndoCount(), 0);
  proc.SetUndoLimit(1);
  proc.SaveUndo("a");
  proc.SaveUndo("b");
  EXPECT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "b");
}

TEST(TImageProcCanvas, GrowingCentredAddsTransparentBands) {
  FakeView view;
  view.bitmap.CopyFrom(*MakeRaster(100, 50, ie24RGB, [](int, int) { return uint8_t(40); }));
  TImageProc proc(&view);
  proc.SetUndoLimit(4);
  proc.ImageResize(100, 80, 1, 1, 0);
  ASSERT_EQ(view.bitmap.Height(), 80);
  ASSERT_TRUE(view.bitmap.HasAlphaPlane());
  for (int y = 0; y < 80; ++y) {
    const bool band = y < 15 || y >= 65;
    EXPECT_EQ(view.bitmap.AlphaAt(50, y), band ? 0 : 255) << "row " << y;
    EXPECT_EQ(view.bitmap.BGRAt(50, y), band ? (TBGR{255, 255, 255}) : (TBGR{40, 40, 40})) << "row " << y;
  }
  EXPECT_EQ(proc.UndoCaption(0), "ImageResize 100,80");
  EXPECT_EQ(view.updates, 1);
}

TEST(TImageProcCanvas, ShrinkingAndAlignment) {
  FakeView view;
  view.background = 0x0000FF;  // red in the platform's byte order
  view.bitmap.CopyFrom(*MakeRaster(120, 50, ie24RGB, [](int i, int) { return uint8_t(i / 3); }));
  TImageProc proc(&view);
  proc.ImageResize(100, 50, 1, 1, 255);
  ASSERT_EQ(view.bitmap.Width(), 100);
  EXPECT_EQ(view.bitmap.BGRAt(0, 0).b, 10);  // source columns 10..109
  EXPECT_EQ(view.bitmap.BGRAt(99, 49).b, 109);
  EXPECT_FALSE(view.bitmap.HasAlphaPlane());  // alpha 255 asks for no plane

  // Growing right/bottom-aligned: the picture moves to the far corner.
  view.bitmap.CopyFrom(*MakeRaster(4, 4, ie24RGB, [](int, int) { return uint8_t(7); }));
  proc.ImageResize(6, 7, 2, 2, 255);
  EXPECT_EQ(view.bitmap.BGRAt(1, 2), (TBGR{0, 0, 255}));
  EXPECT_EQ(view.bitmap.BGRAt(2, 3), (TBGR{7, 7, 7}));
  EXPECT_EQ(view.bitmap.BGRAt(5, 6), (TBGR{7, 7, 7}));

  // A 1 x 1 picture becomes background entirely.
  view.bitmap.CopyFrom(*MakeRaster(1, 1, ie24RGB, [](int, int) { return uint8_t(7); }));
  proc.ImageResize(3, 2, 1, 1, 255);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(view.bitmap.BGRAt(x, y), (TBGR{0, 0, 255}));

  const int before = view.updates;
  proc.ImageResize(3, 2, 1, 1, 0);  // already that size
  proc.ImageResize(0, 5, 1, 1, 0);
  EXPECT_EQ(view.updates, before);
}

TEST(TImageProcCanvas, OwnBackgroundWithoutAView) {
  TIEBitmap bmp(2, 2, ie24RGB);
  bmp.FillWith(0);
  TImageProc proc(&bmp);
  EXPECT_EQ(proc.Background(), 0);
  proc.SetBackground(0x00FF00);
  proc.ImageResize(3, 2, 0, 0, 255);
  EXPECT_EQ(bmp.BGRAt(2, 1), (TBGR{0, 255, 0}));
  EXPECT_EQ(bmp.BGRAt(1, 1), (TBGR{0, 0, 0}));
  EXPECT_EQ(proc.UndoCount(), 0);  // AutoUndo is off for a component made on a raster
}

TEST(ProcessorCount, IsAtLeastOneAndStable) {
  EXPECT_GE(ProcessorCount(), 1);
  EXPECT_EQ(ProcessorCount(), ProcessorCount());
}

}  // namespace
}  // namespace vantrel
