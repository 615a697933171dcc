#include "imaging/frames/frame_resize.h"

namespace vantrel {

namespace {

// Fit scales to fit inside and pads with transparent background; Cut scales to cover and only
// crops, adding no alpha plane.
void FitOrCut(TImageProc& proc, const TIEBitmap& bitmap, int width, int height, int sizeMode) {
  const bool wide = double(bitmap.Width()) / double(width) > double(bitmap.Height()) / double(height);
  const bool byWidth = sizeMode == smFit ? wide : !wide;
  if (byWidth) proc.Resample(width, -1, rfFastLinear);
  else proc.Resample(-1, height, rfFastLinear);
  proc.ImageResize(width, height, 1, 1, sizeMode == smFit ? 0 : 255);
}

}  // namespace

void PrepareFrame(TWorkView& view, int width, int height, int sizeMode, bool removeAlpha, bool restore) {
  TImageProc& proc = view.Proc();
  if (restore) {
    proc.RestoreUndo(proc.UndoCount() - 1, false);
    proc.ClearUndo();
  }
  TIEBitmap& bitmap = view.Bitmap();
  if (sizeMode == smStretch) proc.Resample(width, height, rfFastLinear);
  else if ((sizeMode == smFit || sizeMode == smCut) && bitmap.HasPixels() && width > 0 && height > 0)
    FitOrCut(proc, bitmap, width, height, sizeMode);
  if (removeAlpha) bitmap.DropAlphaPlane(true, view.Background());
}

}  // namespace vantrel
