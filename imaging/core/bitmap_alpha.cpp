// TIEBitmap alpha plane: creation, hand-over, blending it away, and the opacity check.
#include <algorithm>
#include <cstring>

#include "imaging/core/bitmap.h"
#include "imaging/core/bitmap_internal.h"

namespace vantrel {

// Creates the plane on first use, filled with 255 so that a raster that never had one reads as
// fully opaque. When the plane cannot be allocated it is still attached, but empty. A plane
// returns itself, so asking a plane for its alpha never builds a second level.
TIEBitmap& TIEBitmap::AlphaPlane() {
  if (is_alpha_plane_) return *this;
  if (!alpha_) {
    auto plane = std::make_unique<TIEBitmap>();
    plane->is_alpha_plane_ = true;
    // A raster kept in a platform bitmap gets its plane in memory; the other kinds pass their own
    // location on.
    plane->location_ = location_ == ieTBitmap ? ieInMemory : location_;
    plane->temp_file_threshold_ = temp_file_threshold_;
    if (plane->Reallocate(Width(), Height(), ie8g)) plane->FillWith(255);
    alpha_ = std::move(plane);
  }
  return *alpha_;
}

void TIEBitmap::AttachAlphaPlane(std::unique_ptr<TIEBitmap> plane) {
  if (plane.get() == this || is_alpha_plane_) return;
  alpha_ = std::move(plane);
  if (alpha_) alpha_->is_alpha_plane_ = true;
}

std::unique_ptr<TIEBitmap> TIEBitmap::DetachAlphaPlane() {
  std::unique_ptr<TIEBitmap> plane = std::move(alpha_);
  if (plane) plane->is_alpha_plane_ = false;
  return plane;
}

// Blending needs a 24-bit raster and an 8-bit plane; in other cases the plane is discarded and the
// colours stay as they are.
void TIEBitmap::DropAlphaPlane(bool blend, int32_t platformColor) {
  if (is_alpha_plane_ || !alpha_) return;
  SyncPlatform();  // a resized platform bitmap re-allocates the plane: do that before reading it
  if (blend && PixelFormat() == ie24RGB && alpha_->PixelFormat() == ie8g) {
    const TBGR c = ColorToBGR(platformColor);
    const int w = std::min(Width(), alpha_->Width());
    const int h = std::min(Height(), alpha_->Height());
    for (int y = 0; y < h; ++y) {
      uint8_t* p = RowPointer(y);
      const uint8_t* a = alpha_->RowPointer(y);
      if (!a || !p) continue;
      for (int x = 0; x < w; ++x, p += 3) {
        const int al = a[x];
        // c + floor((p - c) * a / 256); the arithmetic shift floors negative products too,
        // so a = 255 can land one below p (255 onto black gives 254).
        p[0] = uint8_t(c.b + (((p[0] - c.b) * al) >> 8));
        p[1] = uint8_t(c.g + (((p[1] - c.g) * al) >> 8));
        p[2] = uint8_t(c.r + (((p[2] - c.r) * al) >> 8));
      }
    }
    FlushCurrentRow();
  }
  alpha_.reset();
}

uint8_t TIEBitmap::AlphaAt(int x, int y) {
  if (is_alpha_plane_) return ByteAt(x, y);
  return AlphaPlane().ByteAt(x, y);
}

void TIEBitmap::SetAlphaAt(int x, int y, uint8_t value) {
  TIEBitmap& plane = AlphaPlane();
  plane.SetByteAt(x, y, value);
  // The flags are only ever lowered here: writing 255 proves nothing about the other pixels, so
  // raising them is left to CheckAllOpaque.
  if (value != 255) {
    plane.all_opaque_ = false;
    all_opaque_ = false;
  }
}

void TIEBitmap::CheckAllOpaque() {
  const int h = Height();
  // Counts pixel bytes only, rounded up: 5 pixels of 24 bits give 15, and alignment bytes behind
  // them are not looked at.
  const int64_t used = (int64_t(Width()) * BitsPerPixel() + 7) / 8;
  bool opaque = true;
  for (int y = 0; y < h && opaque; ++y) {
    const uint8_t* r = RowPointer(y);
    if (!r) continue;
    for (int64_t i = 0; i < used; ++i)
      if (r[i] != 255) {
        opaque = false;
        break;
      }
  }
  all_opaque_ = opaque;
}

}  // namespace vantrel
