// A headless image view: a raster with its I/O object, its processing object (undo list) and a
// background colour. Frame loading and preparation work on one of these, so the window's
// preview, playback and export and the command line all get the same pixels.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"
#include "imaging/core/ioparams.h"
#include "imaging/proc/imageproc.h"

namespace vantrel {

// Platform colour (red in the low byte) of the views' background.
inline constexpr int32_t kWhitePlatformColor = 0xFFFFFF;

class TWorkView final : public TIEProcView {
 public:
  // undoLimit: how many pictures the processing object keeps (the preview keeps 4, others 1).
  explicit TWorkView(int undoLimit = 1);
  ~TWorkView() override;
  TWorkView(const TWorkView&) = delete;
  TWorkView& operator=(const TWorkView&) = delete;

  TIEBitmap& Bitmap() { return bitmap_; }
  const TIEBitmap& Bitmap() const { return bitmap_; }
  TImageIO& IO() { return io_; }
  TIOParamsVals& Params() { return io_.Params(); }
  TImageProc& Proc() { return proc_; }

  // TIEProcView
  TIEBitmap* IEBitmap() override { return &bitmap_; }
  int32_t Background() const override { return background_; }
  void Update() override {
    if (OnUpdate) OnUpdate();
  }

  void SetBackground(int32_t platformColor) { background_ = platformColor; }
  // Empties the picture and the undo list.
  void Clear();

  // Called after the processing object changed the picture (a widget repaints here).
  std::function<void()> OnUpdate;

 private:
  TIEBitmap bitmap_;
  TImageIO io_;
  TImageProc proc_;
  int32_t background_ = kWhitePlatformColor;
};

}  // namespace vantrel
