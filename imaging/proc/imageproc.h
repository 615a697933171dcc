// imaging/proc: changing a picture's size: the area-averaging reduction, interpolating and
// kernel resampling filters, and canvas resizing.
//
// Image processing attached to a raster: resampling, canvas resizing and the undo list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel {

// Resampling filters. The ordinal is shared with the view's zoom setting.
enum TResampleFilter : uint8_t {
  rfNone = 0,        // nearest source pixel
  rfTriangle = 1,    // kernel filters 1..8
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
  rfNearest = 7,
  rfLinear = 8,
  rfFastLinear = 9,  // two-pass fixed-point scaler used for every exported frame
  rfBilinear = 10,
  rfBicubic = 11,
  rfProjectBW = 12,  // 1-bit projections
  rfProjectWB = 13,
};

// Progress in percent (0..100).
using TIEProgressEvent = std::function<void(int percent)>;

// Logical processors of this machine, asked once; at least 1.
int ProcessorCount();

// The size ResampleTo gives a srcW x srcH picture for the requested size: -1 keeps the aspect
// ratio from the other side, 0 keeps the current side, other negatives count as their absolute
// value; at least 1. False (and nothing stored) when the source is empty or both sides are
// negative.
bool ComputeResampleSize(int srcW, int srcH, int newWidth, int newHeight, int& outWidth, int& outHeight);

// Scales `source` into `target`, which must already be allocated at the new size (its format
// may be changed: 1-bit and non-24-bit sources come out as ie24RGB, ie8g stays ie8g, rfNone
// keeps the source's format). The alpha plane is scaled alongside. `threads` limits the worker
// threads of the kernel filters (0: ProcessorCount); the result does not depend on it.
// False when nothing could be scaled (empty rasters, no memory); the target is then undefined.
bool ResampleRaster(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter,
                    const TIEProgressEvent& onProgress = {}, int threads = 0);

// What a processing object needs of the image view it is attached to.
class TIEProcView {
 public:
  virtual ~TIEProcView() = default;
  virtual TIEBitmap* IEBitmap() = 0;
  // Platform colour (red in the low byte) used to fill new canvas area.
  virtual int32_t Background() const = 0;
  // The picture changed (repaint).
  virtual void Update() {}
};

class TImageProc {
 public:
  // Not owned by a view: AutoUndo off, no raster until one is attached.
  TImageProc();
  // Owned by and attached to a view: AutoUndo on.
  explicit TImageProc(TIEProcView* ownerView);
  // Created on a raster (not owned): AutoUndo off.
  explicit TImageProc(TIEBitmap* bitmap);
  ~TImageProc();
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  TIEProcView* AttachedView() const { return view_; }
  void SetAttachedView(TIEProcView* view);
  // The raster worked on: the view's, else the attached one; null when there is none.
  TIEBitmap* AttachedIEBitmap() const;
  void SetAttachedIEBitmap(TIEBitmap* bitmap);

  bool AutoUndo() const { return auto_undo_; }
  void SetAutoUndo(bool v) { auto_undo_ = v; }
  int32_t UndoLimit() const { return undo_limit_; }
  void SetUndoLimit(int32_t v) { undo_limit_ = v; }
  // Platform colour: the view's background when attached to one, else this object's own.
  int32_t Background() const;
  void SetBackground(int32_t platformColor) { background_ = platformColor; }
  const TIEProgressEvent& OnProgress() const { return on_progress_; }
  void SetOnProgress(TIEProgressEvent handler) { on_progress_ = std::move(handler); }

  // Scales the raster to newWidth x newHeight (-1 / 0 / negative as in ComputeResampleSize).
  void Resample(int newWidth, int newHeight, TResampleFilter filter);
  // The same into another raster, leaving this one unchanged. False when nothing was done.
  bool ResampleTo(TIEBitmap& target, int newWidth, int newHeight, TResampleFilter filter);
  // New canvas size without scaling; alignment 0 left/top, 1 centre, 2 right/bottom; new area
  // gets Background() and alpha alphaFill (an alpha plane is created when alphaFill < 255).
  void ImageResize(int newWidth, int newHeight, int hAlign, int vAlign, int alphaFill);

  // Undo list: index 0 is the newest entry, UndoCount() - 1 the oldest.
  void SaveUndo(const std::string& caption);
  int UndoCount() const { return int(undo_.size()); }
  std::string UndoCaption(int index) const;
  void RestoreUndo(int index, bool saveRedo);
  void ClearUndo();
  // States kept by RestoreUndo(..., saveRedo = true); newest first.
  int RedoCount() const { return int(redo_.size()); }
  void ClearRedo();

 private:
  struct UndoEntry {
    std::unique_ptr<TIEBitmap> picture;
    int kind = 1;  // 1: picture
    std::string caption;
  };
  bool CopyForUndo(std::vector<UndoEntry>& list, const std::string& caption);
  void NotifyView();

  TIEProcView* view_ = nullptr;
  TIEBitmap* bitmap_ = nullptr;
  bool auto_undo_ = false;
  int32_t undo_limit_ = 1;
  int32_t background_ = 0;
  TIEProgressEvent on_progress_;
  std::vector<UndoEntry> undo_;  // oldest first
  std::vector<UndoEntry> redo_;  // oldest first
};

}  // namespace vantrel
