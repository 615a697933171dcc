// Composition of GIF animation frames on the logical screen, as a viewer shows them: each
// frame is drawn at its position through its transparency mask, after the previous frame's
// disposal (2 = restore to background, 3 = restore what was there before it) was applied.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/gif/gif_reader.h"

namespace vantrel {

// The screen size used for the canvas: the logical screen, or 0 x 0 when it is absurdly large
// (the canvas then grows to the frames alone).
int GifCanvasScreenWidth(const TGifFileInfo& info);
int GifCanvasScreenHeight(const TGifFileInfo& info);

class TGifComposer {
 public:
  TGifComposer();
  ~TGifComposer();
  TGifComposer(const TGifComposer&) = delete;
  TGifComposer& operator=(const TGifComposer&) = delete;

  // Draws the next frame: `frame` is ie1g, ie8p or ie24RGB; `mask` (same size, 0 =
  // transparent) may be null. The canvas is made (or enlarged to) at least needWidth x
  // needHeight, filled with `background`, unless that area exceeds both kGifMaxScreenPixels and
  // the frame's own; the frame is clipped to it. False when the canvas cannot be allocated.
  bool AddFrame(const TIEBitmap& frame, const TIEBitmap* mask, int left, int top, int disposal, int needWidth,
                int needHeight, TBGR background);

  // The canvas: ie24RGB with an alpha plane (0 where no frame has drawn); null before the first frame.
  const TIEBitmap* Canvas() const { return canvas_.get(); }

  // out = a copy of the canvas (alpha plane included) in `format` (ie1g, ie8p or ie24RGB).
  bool CopyResult(TIEBitmap& out, TPixelFormatId format) const;

 private:
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Rect Clip(int left, int top, int width, int height) const;
  bool EnsureCanvas(int width, int height, int frameWidth, int frameHeight, TBGR background);

  std::unique_ptr<TIEBitmap> canvas_;
  std::unique_ptr<TIEBitmap> alpha_;  // kept apart while composing, attached for CopyResult
  Rect previous_;
  int previousDisposal_ = 0;
  // Disposal 3: what the previous frame's rectangle held before it was drawn.
  std::vector<uint8_t> savedPixels_;
  std::vector<uint8_t> savedAlpha_;
};

}  // namespace vantrel
