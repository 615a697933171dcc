/*
 * Draws GIF frames one after another on a 24-bit canvas with a separate 8-bit alpha plane.
 * AddFrame first undoes the previous frame according to its disposal, then makes or enlarges the
 * canvas, clips the new frame, saves what lies beneath it if needed and draws it. Disposal is thus
 * put off until the next frame arrives, and CopyResult in between gives the picture with the
 * latest frame still visible. Frames have to be added in file order, since each one builds on what
 * the earlier ones left.
 */
#include "imaging/gif/gif_compose.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// The product is formed in 64 bits because two large sides could overflow an int.
bool ScreenUsable(const TGifFileInfo& info) {
  return int64_t(info.screenWidth) * int64_t(info.screenHeight) <= kGifMaxScreenPixels;
}

void FillRow(TBGR* row, int count, TBGR colour) { std::fill_n(row, count, colour); }

}  // namespace

int GifCanvasScreenWidth(const TGifFileInfo& info) { return ScreenUsable(info) ? info.screenWidth : 0; }
int GifCanvasScreenHeight(const TGifFileInfo& info) { return ScreenUsable(info) ? info.screenHeight : 0; }

TGifComposer::TGifComposer() = default;
TGifComposer::~TGifComposer() = default;

// Returns the part of a frame that lies on the canvas. On a canvas 100 wide, a frame at left -10
// with width 30 gives x 0 and w 20. With no overlap or no canvas all fields are zero, which
// callers detect by w == 0.
TGifComposer::Rect TGifComposer::Clip(int left, int top, int width, int height) const {
  Rect r;
  if (!canvas_) return r;
  const int64_t x1 = std::clamp<int64_t>(left, 0, canvas_->Width());
  const int64_t y1 = std::clamp<int64_t>(top, 0, canvas_->Height());
  const int64_t x2 = std::clamp<int64_t>(int64_t(left) + width, 0, canvas_->Width());
  const int64_t y2 = std::clamp<int64_t>(int64_t(top) + height, 0, canvas_->Height());
  if (x2 > x1 && y2 > y1) r = Rect{int(x1), int(y1), int(x2 - x1), int(y2 - y1)};
  return r;
}

bool TGifComposer::EnsureCanvas(int width, int height, int frameWidth, int frameHeight, TBGR background) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Mixing a wide screen with a tall frame (or a grown canvas with either) must not multiply
  // into an absurd canvas: past the limit the frame alone decides, and a canvas is not grown
  // (the frame is clipped instead).
  const int64_t frameArea = int64_t(frameWidth) * frameHeight;
  const int64_t limit = std::max(kGifMaxScreenPixels, frameArea);
  if (!canvas_ && int64_t(width) * height > limit) {
    width = std::max(frameWidth, 1);
    height = std::max(frameHeight, 1);
  }
  if (!canvas_) {
    auto c = std::make_unique<TIEBitmap>();
    auto a = std::make_unique<TIEBitmap>();
    // Both planes are allocated before either member changes, so a failure leaves the composer
    // without a half-made canvas.
    if (!c->Reallocate(width, height, ie24RGB) || !a->Reallocate(width, height, ie8g)) return false;
    for (int y = 0; y < height; ++y) {
      FillRow(reinterpret_cast<TBGR*>(c->RowPointer(y)), width, background);
      // A new canvas starts fully transparent although it already holds the background colour.
      std::memset(a->RowPointer(y), 0, size_t(width));
    }
    canvas_ = std::move(c);
    alpha_ = std::move(a);
    return true;
  }
  const int oldW = canvas_->Width(), oldH = canvas_->Height();
  // The canvas never shrinks; a smaller request keeps it as it is.
  if (width <= oldW && height <= oldH) return true;
  // Enlarged: the old picture stays at the top left, the new area is background, opaque.
  const int newW = std::max(width, oldW), newH = std::max(height, oldH);
  // Still a success: the old canvas stays and the frame is clipped to it.
  if (int64_t(newW) * newH > limit) return true;
  auto c = std::make_unique<TIEBitmap>();
  auto a = std::make_unique<TIEBitmap>();
  if (!c->Reallocate(newW, newH, ie24RGB) || !a->Reallocate(newW, newH, ie8g)) return false;
  for (int y = 0; y < newH; ++y) {
    auto* row = reinterpret_cast<TBGR*>(c->RowPointer(y));
    uint8_t* arow = a->RowPointer(y);
    if (y < oldH) {
      std::memcpy(row, canvas_->RowPointer(y), size_t(oldW) * 3);
      std::memcpy(arow, alpha_->RowPointer(y), size_t(oldW));
      FillRow(row + oldW, newW - oldW, background);
      std::memset(arow + oldW, 255, size_t(newW - oldW));
    } else {
      FillRow(row, newW, background);
      std::memset(arow, 255, size_t(newW));
    }
  }
  canvas_ = std::move(c);
  alpha_ = std::move(a);
  return true;
}

bool TGifComposer::AddFrame(const TIEBitmap& frame, const TIEBitmap* mask, int left, int top, int disposal,
                            int needWidth, int needHeight, TBGR background) {
  // Undo the previous frame as its disposal asks.
  if (canvas_ && previous_.w > 0) {
    const Rect& p = previous_;
    if (previousDisposal_ == 2) {
      // Restoring to background also clears alpha, so the rectangle becomes transparent again.
      for (int y = p.y; y < p.y + p.h; ++y) {
        FillRow(reinterpret_cast<TBGR*>(canvas_->RowPointer(y)) + p.x, p.w, background);
        std::memset(alpha_->RowPointer(y) + p.x, 0, size_t(p.w));
      }
    } else if (previousDisposal_ == 3 && savedPixels_.size() == size_t(p.w) * size_t(p.h) * 3) {
      // The size test above fails when the previous frame had no pixels: it returned before saving
      // anything, and there is nothing to put back.
      for (int y = 0; y < p.h; ++y) {
        std::memcpy(canvas_->RowPointer(p.y + y) + size_t(p.x) * 3, savedPixels_.data() + size_t(y) * size_t(p.w) * 3,
                    size_t(p.w) * 3);
        std::memcpy(alpha_->RowPointer(p.y + y) + p.x, savedAlpha_.data() + size_t(y) * size_t(p.w), size_t(p.w));
      }
    }
  }
  savedPixels_.clear();
  savedAlpha_.clear();

  if (!EnsureCanvas(needWidth, needHeight, frame.Width(), frame.Height(), background)) return false;

  // Clipping follows EnsureCanvas because it measures against the canvas as it is now.
  const Rect r = Clip(left, top, frame.Width(), frame.Height());
  previous_ = r;
  previousDisposal_ = disposal;
  if (r.w == 0 || !frame.HasPixels()) return true;

  // Saved after the previous frame was undone and before this one is drawn. A 4 x 2 rectangle
  // takes 24 colour bytes and 8 alpha bytes.
  if (disposal == 3) {
    savedPixels_.resize(size_t(r.w) * size_t(r.h) * 3);
    savedAlpha_.resize(size_t(r.w) * size_t(r.h));
    for (int y = 0; y < r.h; ++y) {
      std::memcpy(savedPixels_.data() + size_t(y) * size_t(r.w) * 3, canvas_->RowPointer(r.y + y) + size_t(r.x) * 3,
                  size_t(r.w) * 3);
      std::memcpy(savedAlpha_.data() + size_t(y) * size_t(r.w), alpha_->RowPointer(r.y + y) + r.x, size_t(r.w));
    }
  }

  // A mask of another size or format is ignored, and the frame is then drawn fully opaque.
  const bool maskUsable = mask && mask->HasPixels() && mask->Width() == frame.Width() &&
                          mask->Height() == frame.Height() && mask->PixelFormat() == ie8g;
  const TPixelFormatId fmt = frame.PixelFormat();
  TBGR lut[256] = {};
  if (fmt == ie8p)
    for (int i = 0; i < 256; ++i) lut[i] = frame.GetPaletteEntry(i);
  // For a frame at left -10, r.x is 0 and drawing starts at frame column 10.
  const int fx0 = r.x - left;  // first frame column drawn
  for (int y = 0; y < r.h; ++y) {
    const int fy = r.y - top + y;
    const uint8_t* src = frame.RowPointer(fy);
    const uint8_t* m = maskUsable ? mask->RowPointer(fy) : nullptr;
    auto* dst = reinterpret_cast<TBGR*>(canvas_->RowPointer(r.y + y)) + r.x;
    uint8_t* da = alpha_->RowPointer(r.y + y) + r.x;
    for (int x = 0; x < r.w; ++x) {
      const int fx = fx0 + x;
      const uint8_t a = m ? m[fx] : 255;
      // Transparent pixels leave the colour and alpha beneath untouched.
      if (a == 0) continue;
      // In 1-bit rows the leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
      // 0x20.
      TBGR c;
      if (fmt == ie24RGB)
        c = reinterpret_cast<const TBGR*>(src)[fx];
      else if (fmt == ie8p)
        c = lut[src[fx]];
      else if (fmt == ie1g)
        c = (src[fx >> 3] & (0x80 >> (fx & 7))) ? TBGR{255, 255, 255} : TBGR{0, 0, 0};
      else
        c = frame.ColorAt(fx, fy);
      // The colour replaces the old one without blending, even for a partial mask value. Alpha can
      // only rise: 128 drawn over 255 stays 255.
      dst[x] = c;
      da[x] = std::max(da[x], a);
    }
  }
  return true;
}

// Copies colours and alpha, so the canvas itself is untouched and composition can go on
// afterwards. False before the first canvas exists or when memory runs out; out may already have
// been overwritten by then.
bool TGifComposer::CopyResult(TIEBitmap& out, TPixelFormatId format) const {
  if (!canvas_) return false;
  const int w = canvas_->Width(), h = canvas_->Height();
  if (!out.Reallocate(w, h, ie24RGB)) return false;
  for (int y = 0; y < h; ++y) std::memcpy(out.RowPointer(y), canvas_->RowPointer(y), size_t(w) * 3);
  if (format != ie24RGB) {
    out.ChangePixelFormat(format);
    // A raster that leaves the conversion with another size counts as a failure, since the alpha
    // plane below is made for w x h.
    if (out.Width() != w || out.Height() != h) return false;
  }
  auto a = std::make_unique<TIEBitmap>();
  if (!a->Reallocate(w, h, ie8g)) return false;
  for (int y = 0; y < h; ++y) std::memcpy(a->RowPointer(y), alpha_->RowPointer(y), size_t(w));
  a->CheckAllOpaque();
  out.AttachAlphaPlane(std::move(a));
  return true;
}

}  // namespace vantrel
