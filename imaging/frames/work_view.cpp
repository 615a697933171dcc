/*
 * Ties the I/O object to the view's own raster and the processing object to the view itself.
 */
#include "imaging/frames/work_view.h"

namespace vantrel {

TWorkView::TWorkView(int undoLimit) : io_(&bitmap_), proc_(static_cast<TIEProcView*>(this)) {
  proc_.SetUndoLimit(undoLimit);
}

TWorkView::~TWorkView() = default;

void TWorkView::Clear() {
  proc_.ClearUndo();
  proc_.ClearRedo();
  bitmap_.ReleasePixels();
}

}  // namespace vantrel
