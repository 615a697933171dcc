// TImageProc: resampling and canvas resizing of the attached raster, with an undo list kept
// in temporary files.
#include "imaging/proc/imageproc.h"

#include <string>
#include <utility>

namespace vantrel {

// Scales or re-canvases a raster held by plain pointer, reached through a view or directly, and
// keeps captioned copies of earlier states. An operation fetches the raster, rejects unusable or
// unchanged sizes, saves an undo copy when auto_undo_ is set, alters the picture in place and then
// asks the view to update. Scaling goes through ResampleTo into a separate raster, so a failure
// there leaves the picture intact. The undo and redo lists are filled by the same routine and
// share one limit.
TImageProc::TImageProc() = default;

TImageProc::TImageProc(TIEProcView* ownerView) : view_(ownerView), auto_undo_(true) {}

TImageProc::TImageProc(TIEBitmap* bitmap) : bitmap_(bitmap) {}

TImageProc::~TImageProc() = default;

// View and raster exclude each other: attaching one clears the other. Passing null only detaches
// the view and leaves bitmap_ as it is.
void TImageProc::SetAttachedView(TIEProcView* view) {
  view_ = view;
  if (view) bitmap_ = nullptr;
}

void TImageProc::SetAttachedIEBitmap(TIEBitmap* bitmap) {
  bitmap_ = bitmap;
  if (bitmap) view_ = nullptr;
}

TIEBitmap* TImageProc::AttachedIEBitmap() const { return view_ ? view_->IEBitmap() : bitmap_; }

int32_t TImageProc::Background() const { return view_ ? view_->Background() : background_; }

void TImageProc::NotifyView() {
  if (view_) view_->Update();
}

// ---- resampling ----

void TImageProc::Resample(int newWidth, int newHeight, TResampleFilter filter) {
  TIEBitmap* bmp = AttachedIEBitmap();
  if (!bmp || bmp->Width() == 0 || bmp->Height() == 0) return;
  if (bmp->Width() == newWidth && bmp->Height() == newHeight) return;
  int w = 0, h = 0;
  if (!ComputeResampleSize(bmp->Width(), bmp->Height(), newWidth, newHeight, w, h)) return;
  // Saved only once the size is known to be valid, so a refused request adds no entry.
  if (auto_undo_) SaveUndo("Resample " + std::to_string(newWidth) + ", " + std::to_string(newHeight));
  if (w == bmp->Width() && h == bmp->Height()) return;  // the computed size is the current one
  TIEBitmap scaled;
  if (!ResampleTo(scaled, newWidth, newHeight, filter)) return;  // keep the picture as it was
  bmp->CopyFrom(scaled);
  NotifyView();
}

bool TImageProc::ResampleTo(TIEBitmap& target, int newWidth, int newHeight, TResampleFilter filter) {
  TIEBitmap* source = AttachedIEBitmap();
  if (!source || !source->HasPixels()) return false;
  int w = 0, h = 0;
  if (!ComputeResampleSize(source->Width(), source->Height(), newWidth, newHeight, w, h)) return false;
  // Reallocating the target would destroy the pixels still to be read, so scaling onto itself goes
  // through a temporary. The nested call gets a different target and therefore recurses just once.
  if (&target == source) {
    TIEBitmap scaled;
    if (!ResampleTo(scaled, newWidth, newHeight, filter)) return false;
    target.CopyFrom(scaled);
    return target.HasPixels();
  }
  if (!target.Reallocate(w, h, source->PixelFormat())) return false;
  return ResampleRaster(*source, target, filter, on_progress_);
}

// ---- canvas ----

void TImageProc::ImageResize(int newWidth, int newHeight, int hAlign, int vAlign, int alphaFill) {
  TIEBitmap* bmp = AttachedIEBitmap();
  if (!bmp || newWidth <= 0 || newHeight <= 0) return;
  if (bmp->Width() == newWidth && bmp->Height() == newHeight) return;
  if (auto_undo_) SaveUndo("ImageResize " + std::to_string(newWidth) + "," + std::to_string(newHeight));
  // A 1 x 1 picture is a placeholder: the whole canvas takes the background.
  if (bmp->Width() < 2 && bmp->Height() < 2) bmp->FillWith(double(Background()));
  // Called for its side effect: the plane has to exist before the canvas grows, or alphaFill would
  // have nowhere to go.
  if (alphaFill < 255) bmp->AlphaPlane();
  bmp->ResizeCanvas(newWidth, newHeight, Background(), alphaFill, hAlign, vAlign);
  NotifyView();
}

// ---- undo ----

bool TImageProc::CopyForUndo(std::vector<UndoEntry>& list, const std::string& caption) {
  TIEBitmap* bmp = AttachedIEBitmap();
  if (undo_limit_ <= 0 || !bmp || bmp->Width() < 2 || bmp->Height() < 2) return false;
  auto copy = std::make_unique<TIEBitmap>();
  copy->SetTempFileThreshold(0);  // undo copies live in temporary files
  copy->CopyFrom(*bmp);
  // Checked before old entries are evicted, so a failed copy costs no existing undo state.
  if (!copy->HasPixels()) return false;
  while (!list.empty() && int64_t(list.size()) >= int64_t(undo_limit_)) list.erase(list.begin());
  list.push_back(UndoEntry{std::move(copy), 1, caption});
  return true;
}

void TImageProc::SaveUndo(const std::string& caption) { CopyForUndo(undo_, caption); }

std::string TImageProc::UndoCaption(int index) const {
  if (index < 0 || index >= UndoCount()) return {};
  // The vector runs oldest first while index counts from the newest: with 3 entries, index 0 is
  // slot 2 and index 2 is slot 0.
  return undo_[undo_.size() - 1 - size_t(index)].caption;
}

// The restored entry stays in the undo list, and an index out of range does nothing. With saveRedo
// the current picture is copied to redo_ first, under the caption of the entry being restored.
void TImageProc::RestoreUndo(int index, bool saveRedo) {
  if (index < 0 || index >= UndoCount()) return;
  TIEBitmap* bmp = AttachedIEBitmap();
  if (!bmp) return;
  if (saveRedo) CopyForUndo(redo_, undo_[undo_.size() - 1 - size_t(index)].caption);
  const UndoEntry& e = undo_[undo_.size() - 1 - size_t(index)];
  if (e.kind == 1 && e.picture) {
    bmp->CopyFrom(*e.picture);
    NotifyView();
  }
}

void TImageProc::ClearUndo() { undo_.clear(); }

void TImageProc::ClearRedo() { redo_.clear(); }

}  // namespace vantrel
