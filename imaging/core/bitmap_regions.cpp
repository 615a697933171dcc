// TIEBitmap whole-picture and rectangle operations: copies, resizing, canvas changes,
// region moves and copies, fills, the gray test and scaled drawing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/bitmap.h"
#include "imaging/core/bitmap_internal.h"

namespace vantrel {

using detail::StoreF32;
using detail::StoreU16;

namespace {

// Bytes of one pixel for rectangle copies; 0 for formats copied bit by bit or not at all.
int RegionPixelBytes(TPixelFormatId f) {
  // ie1g also ends up at 0, so CopyRegionTo and FillArea test for it separately before they act on
  // the size.
  switch (f) {
    case ie8p: case ie8g: return 1;
    case ie16gray: return 2;
    case ie24RGB: case ieCIELab: return 3;
    case ie32f: case ieCMYK: case ie32BGRA: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

// Trunc(value) as a 64-bit integer, saturating; NaN gives 0.
int64_t IntegerPart(double value) {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // 9.2e18 lies just under 2^63 (about 9.223e18), so what passes both tests fits the cast.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return int64_t(value);
}

// Keeps the access modes of a copy's two ends (source read-only, target write-only) for the
// copy's duration.
class CopyModes {
 public:
  // The initialisers save both modes before the body changes them. RowPointer hands the mode to
  // the file mapping, so it matters for rasters in a temporary file.
  CopyModes(const TIEBitmap& source, TIEBitmap& target)
      : source_(const_cast<TIEBitmap&>(source)), target_(target),
        source_mode_(source.AccessMode()), target_mode_(target.AccessMode()) {
    source_.SetAccessMode(1);
    target_.SetAccessMode(2);
  }
  ~CopyModes() {
    source_.SetAccessMode(source_mode_);
    target_.SetAccessMode(target_mode_);
  }

 private:
  TIEBitmap& source_;
  TIEBitmap& target_;
  uint8_t source_mode_, target_mode_;
};

}  // namespace

// ---- copies ----

void TIEBitmap::CopyPixelsFrom(const TIEBitmap& source) {
  // An empty source leaves this raster untouched here; CopyFrom handles that case itself by
  // releasing the pixels.
  if (&source == this || !source.HasPixels()) return;
  const TPixelFormatId sf = source.PixelFormat();
  if (!Reallocate(source.Width(), source.Height(), sf)) return;
  if (PixelFormat() != sf) {
    // A platform bitmap cannot hold every format (16-bit gray becomes 8-bit).
    TIEBitmap staged;
    // An in-memory raster keeps the source format, so the nested call takes the other branch and
    // the recursion ends after one level.
    staged.SetLocation(ieInMemory);
    staged.CopyPixelsFrom(source);
    ConvertFrom(staged);
  } else {
    // Rows still mapped on either side are given back before the files are copied as a whole.
    source.FlushCurrentRow();
    FlushCurrentRow();
    // A whole-file copy is valid only if both files lay out their rows identically: same row
    // length and neither side reversed. If that does not hold, or CopyTo fails, the rows are
    // copied one by one.
    const bool bothFiles = !platform_bitmap_ && !source.platform_bitmap_ && storage_->file.IsAllocated() &&
                           source.storage_->file.IsAllocated() && row_bytes_ == source.row_bytes_ &&
                           !reversed_rows_ && !source.reversed_rows_;
    if (!bothFiles || !source.storage_->file.CopyTo(storage_->file)) {
      CopyModes modes(source, *this);
      // Row lengths can differ through alignment or a platform bitmap's own padding, so only the
      // bytes both rows have are copied.
      const size_t n = size_t(std::min(RowBytes(), source.RowBytes()));
      for (int y = 0; y < height_; ++y) {
        const uint8_t* s = source.RowPointer(y);
        uint8_t* d = RowPointer(y);
        if (s && d) std::memcpy(d, s, n);
      }
      FlushCurrentRow();
      source.FlushCurrentRow();
    }
    source.CopyPaletteTo(*this);
  }
  row_alignment_bits_ = source.row_alignment_bits_;
  all_opaque_ = source.all_opaque_;
}

void TIEBitmap::CopyFrom(const TIEBitmap& source) {
  if (&source == this) return;
  if (!source.HasPixels()) {
    ReleasePixels(true);
    return;
  }
  CopyPixelsFrom(source);
  // A failed allocation has left this raster empty, so there is nothing for a plane to belong to.
  if (!HasPixels()) return;
  mono_conversion_ = source.mono_conversion_;
  if (source.alpha_ && !is_alpha_plane_) {
    auto plane = std::make_unique<TIEBitmap>();
    plane->location_ = location_ == ieTBitmap ? ieInMemory : location_;
    plane->temp_file_threshold_ = temp_file_threshold_;
    plane->CopyFrom(*source.alpha_);
    AttachAlphaPlane(std::move(plane));
  } else {
    // Reallocate returns early when size and format already match and then keeps the old plane, so
    // it has to be dropped here if the source has none.
    alpha_.reset();
  }
}

void TIEBitmap::CopyFrom(const TPlatformBitmap& source) {
  TPlatformBitmap copy = source;  // wrapping may pad an indexed colour table
  TIEBitmap view;
  // The view stores just the pointer. The copy is declared before it and therefore outlives it.
  view.WrapPlatformBitmap(&copy);
  CopyFrom(view);
}

// ---- size changes ----

bool TIEBitmap::ResizeKeepingContent(int w, int h) {
  if (!HasPixels() || w < 1 || h < 1) return false;
  if (w == Width() && h == Height()) return true;
  // The plane is taken out first because SyncPlatform would reallocate it without its content, and
  // MoveStorageTo would carry it off with the old pixels.
  std::unique_ptr<TIEBitmap> alpha = std::move(alpha_);
  bool ok = false;
  if (platform_bitmap_) {
    ok = platform_bitmap_->SetSize(w, h);
    SyncPlatform();
  } else {
    TIEBitmap old;
    // After this the raster is empty and the old pixels live in the local object, ready to be
    // copied back or returned whole.
    MoveStorageTo(old);
    if (Reallocate(w, h, old.format_)) {
      CopyModes modes(old, *this);
      // Only the part common to both sizes is copied. Added columns and rows get no defined value
      // here; ResizeCanvas fills them afterwards.
      const size_t n = size_t(std::min(row_bytes_, old.row_bytes_));
      for (int y = 0; y < std::min(h, old.height_); ++y) std::memcpy(RowPointer(y), old.RowPointer(y), n);
      FlushCurrentRow();
      old.CopyPaletteTo(*this);
      ok = true;
    } else {
      old.MoveStorageTo(*this);  // keep the old picture
    }
  }
  if (alpha) {
    alpha->ResizeKeepingContent(w, h);
    alpha_ = std::move(alpha);
  }
  all_opaque_ = false;
  return ok;
}

void TIEBitmap::ChangeWidth(int w) { ResizeKeepingContent(w, Height()); }
void TIEBitmap::ChangeHeight(int h) { ResizeKeepingContent(Width(), h); }

// Alignment 0 keeps the content at the left or top, 1 centres it, 2 puts it at the right or
// bottom. Shrinking has to move the wanted part to the origin before the size change cuts the rest
// off; growing can only fill and move once the new room exists.
void TIEBitmap::ResizeCanvas(int w, int h, int32_t fillPlatformColor, int alphaFill, int hAlign, int vAlign) {
  if (!HasPixels() || w < 1 || h < 1) return;
  if (hAlign < 0 || hAlign > 2) hAlign = 0;
  if (vAlign < 0 || vAlign > 2) vAlign = 0;
  const int w0 = Width(), h0 = Height();

  auto shrink = [&](TIEBitmap& b, double fill) {
    if (w < w0 && hAlign != 0) {
      // From width 100 to 60, centring starts at column 20 and right alignment at 40; that part
      // moves to column 0.
      const int from = hAlign == 1 ? (w0 - w) / 2 : w0 - w;
      b.MoveRegion(from, 0, from + w - 1, h0 - 1, 0, 0, true, fill);
    }
    if (h < h0 && vAlign != 0) {
      const int from = vAlign == 1 ? (h0 - h) / 2 : h0 - h;
      b.MoveRegion(0, from, w0 - 1, from + h - 1, 0, 0, true, fill);
    }
  };
  auto grow = [&](TIEBitmap& b, double fill) {
    if (w0 < w) {
      b.FillArea(w0, 0, w - 1, h - 1, fill);
      // From width 60 to 100, centring moves the content to column 20. The new strip was filled
      // above, and clearing the old place first fills the columns the content leaves behind.
      if (hAlign != 0) b.MoveRegion(0, 0, w0 - 1, h0 - 1, hAlign == 1 ? (w - w0) / 2 : w - w0, 0, true, fill);
    }
    if (h0 < h) {
      b.FillArea(0, h0, w - 1, h - 1, fill);
      // Moves the full new width, so content already placed horizontally keeps its column.
      // MoveRegion clips the rectangle, which covers a picture that grew in one direction and
      // shrank in the other.
      if (vAlign != 0) b.MoveRegion(0, 0, w - 1, h0 - 1, 0, vAlign == 1 ? (h - h0) / 2 : h - h0, true, fill);
    }
  };

  shrink(*this, double(fillPlatformColor));
  if (alpha_) shrink(*alpha_, double(alphaFill));
  ChangeWidth(w);
  ChangeHeight(h);
  if (Width() != w || Height() != h) return;  // could not get the new size
  grow(*this, double(fillPlatformColor));
  if (alpha_) grow(*alpha_, double(alphaFill));
}

// ---- rectangles ----

void TIEBitmap::MoveRegion(int x1, int y1, int x2, int y2, int toX, int toY, bool clearFirst, double fillValue) {
  // Corners are inclusive and may come in either order. The pixels travel through a scratch
  // raster, so source and destination may overlap.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Clip the rectangle to the picture, shifting the destination with its start.
  int64_t tx = toX, ty = toY;
  // With x1 = -5 and toX = 10 the first real column, 0, belongs at 15.
  if (x1 < 0) { tx -= x1; x1 = 0; }
  if (y1 < 0) { ty -= y1; y1 = 0; }
  x2 = std::min(x2, Width() - 1);
  y2 = std::min(y2, Height() - 1);
  if (x1 > x2 || y1 > y2) return;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  // A destination beyond the right or bottom edge skips the paste but not the clearing. Negative
  // destinations are left to the clipping in CopyRegionTo.
  const bool visible = tx < Width() && ty < Height();
  TIEBitmap scratch;
  scratch.temp_file_threshold_ = temp_file_threshold_;
  // Without a scratch raster nothing is cleared either, so the picture stays as it was.
  if (!scratch.Reallocate(w, h, PixelFormat())) return;
  if (PixelFormat() == ie8p) CopyPaletteTo(scratch);
  CopyRegionTo(scratch, x1, y1, w, h, 0, 0);
  // Clearing comes after the pixels are saved and before they are pasted; in another order it
  // would wipe the source or the overlapping part of the result.
  if (clearFirst) FillArea(x1, y1, x2, y2, fillValue);
  // tx and ty only grew from int values and visible bounds them by the picture size, so narrowing
  // them to int loses nothing.
  if (visible) scratch.CopyRegionTo(*this, 0, 0, w, h, int(std::max<int64_t>(tx, INT32_MIN)), int(std::max<int64_t>(ty, INT32_MIN)));
}

void TIEBitmap::CopyRegionTo(TIEBitmap& target, int srcX, int srcY, int width, int height, int dstX,
                             int dstY) const {
  // Copying within one raster needs the detour through scratch. MoveRegion calls back with two
  // different rasters, so this does not loop.
  if (&target == this) {
    const_cast<TIEBitmap*>(this)->MoveRegion(srcX, srcY, srcX + width - 1, srcY + height - 1, dstX, dstY, false, 0);
    return;
  }
  const TPixelFormatId sf = PixelFormat(), tf = target.PixelFormat();
  const bool monoToRGB = sf == ie1g && tf == ie24RGB;
  // No conversion takes place apart from 1-bit to 24-bit. Palette indexes are copied as they are,
  // without comparing the two palettes.
  if (sf != tf && !monoToRGB) return;
  // 64-bit values keep the sums below from overflowing. For example srcX = 2, dstX = -3 and width
  // = 10 become sx = 5, dx = 0 and w = 7.
  int64_t sx = srcX, sy = srcY, dx = dstX, dy = dstY, w = width, h = height;
  // Negative destination coordinates move the source start instead (and so do negative
  // source coordinates move the destination).
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min({w, int64_t(Width()) - sx, int64_t(target.Width()) - dx});
  h = std::min({h, int64_t(Height()) - sy, int64_t(target.Height()) - dy});
  if (w <= 0 || h <= 0) return;

  const int bytes = RegionPixelBytes(sf);
  if (!monoToRGB && sf != ie1g && bytes == 0) return;
  CopyModes modes(*this, target);
  // CopyModes has already saved the target's mode, so its destructor undoes this setting too.
  target.SetAccessMode(3);  // partial rows: the rest of the target row must survive
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* s = RowPointer(int(sy + r));
    uint8_t* d = target.RowPointer(int(dy + r));
    if (!s || !d) continue;
    if (monoToRGB) {
      for (int64_t i = 0; i < w; ++i) {
        const int64_t x = sx + i;
        // The leftmost pixel is the highest bit: x = 10 is in byte 1 under mask 0x20.
        const uint8_t v = (s[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        uint8_t* p = d + size_t(dx + i) * 3;
        p[0] = p[1] = p[2] = v;
      }
    } else if (sf == ie1g) {
      // Source and target columns can sit at different bit offsets, so whole bytes cannot be
      // copied.
      for (int64_t i = 0; i < w; ++i) {
        const int64_t x = sx + i, t = dx + i;
        const uint8_t mask = uint8_t(0x80 >> (t & 7));
        if (s[x >> 3] & (0x80 >> (x & 7))) d[t >> 3] |= mask;
        else d[t >> 3] &= uint8_t(~mask);
      }
    } else {
      std::memcpy(d + size_t(dx) * size_t(bytes), s + size_t(sx) * size_t(bytes), size_t(w) * size_t(bytes));
    }
  }
  target.FlushCurrentRow();
}

// ---- fills ----

void TIEBitmap::FillWith(double value) {
  // FillArea leaves the opacity flag alone because it may cover only a part; here every pixel gets
  // the same value, so the flag follows from that value.
  FillArea(0, 0, Width() - 1, Height() - 1, value);
  const int64_t iv = IntegerPart(value);
  switch (PixelFormat()) {
    case ie1g: all_opaque_ = iv != 0; break;
    case ie8p: case ie8g: all_opaque_ = iv == 255; break;
    case ie16gray: all_opaque_ = iv == 65535; break;
    case ie32f: all_opaque_ = float(value) == 1.0f; break;
    case ieNoFormat: all_opaque_ = false; break;
    // The colour formats are filled from the low 24 bits, so opaque here means all three channels
    // at 255.
    default: all_opaque_ = (iv & 0xFFFFFF) == 0xFFFFFF; break;
  }
}

void TIEBitmap::FillArea(int x1, int y1, int x2, int y2, double value) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  // An empty raster gives a right edge of -1, so the test below returns before a row is touched.
  x2 = std::min(x2, Width() - 1);
  y2 = std::min(y2, Height() - 1);
  if (x1 > x2 || y1 > y2) return;
  const TPixelFormatId f = PixelFormat();
  const int64_t iv = IntegerPart(value);
  // Takes the low 32 bits as the platform colour; going through unsigned types makes negative
  // values wrap predictably.
  const TBGR c = ColorToBGR(int32_t(uint32_t(uint64_t(iv))));
  // One pixel's bytes, repeated along each row.
  uint8_t pixel[6] = {};
  int bytes = RegionPixelBytes(f);
  switch (f) {
    // Only the low byte is kept, so 256 is stored as 0.
    case ie8p: case ie8g: pixel[0] = uint8_t(iv); break;
    case ie16gray: StoreU16(pixel, uint16_t(iv)); break;
    case ie32f: StoreF32(pixel, float(value)); break;
    case ie24RGB: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; break;
    case ie32BGRA: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; bytes = 3; break;  // 4th byte kept
    case ieCMYK: detail::BGRToCMYK(c, pixel); break;
    case ieCIELab: detail::BGRToLab(c, pixel); break;
    case ieRGB48:
      // 257 spreads 0..255 over the full 16-bit range: 255 * 257 = 65535. Channels are stored red
      // first here, unlike the 24-bit and 32-bit formats.
      StoreU16(pixel, uint16_t(c.r * 257));
      StoreU16(pixel + 2, uint16_t(c.g * 257));
      StoreU16(pixel + 4, uint16_t(c.b * 257));
      break;
    default: break;
  }
  // The step between pixels can be larger than what is written: ie32BGRA advances 4 bytes but
  // writes 3.
  const int stride = RegionPixelBytes(f);
  for (int y = y1; y <= y2; ++y) {
    uint8_t* row = RowPointer(y);
    if (!row) continue;
    if (f == ie1g) {
      for (int x = x1; x <= x2; ++x) {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = iv != 0 ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
      }
    } else if (stride == 1) {
      std::memset(row + x1, pixel[0], size_t(x2 - x1 + 1));
    } else if (stride > 0) {
      for (int x = x1; x <= x2; ++x) std::memcpy(row + size_t(x) * size_t(stride), pixel, size_t(bytes));
    }
  }
  FlushCurrentRow();
}

// ---- queries and drawing ----

bool TIEBitmap::IsGrayImage() const {
  const TPixelFormatId f = PixelFormat();
  if (f == ie8p) {
    const TBGR* pal = Palette();
    // Every palette entry counts, including those no pixel uses. A missing palette passes as gray.
    for (int i = 0; pal && i < PaletteCount(); ++i)
      if (pal[i].r != pal[i].g || pal[i].g != pal[i].b) return false;
    return true;
  }
  // Only these three formats are scanned; the remaining ones report true without a look at their
  // pixels.
  if (f != ie24RGB && f != ie32BGRA && f != ieRGB48) return true;
  const int w = Width(), h = Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* r = RowPointer(y);
    if (!r) continue;
    for (int x = 0; x < w; ++x) {
      if (f == ieRGB48) {
        const uint8_t* p = r + size_t(x) * 6;
        if (detail::LoadU16(p) != detail::LoadU16(p + 2) || detail::LoadU16(p + 2) != detail::LoadU16(p + 4))
          return false;
      } else {
        // Gray means the three colour bytes are equal; the fourth byte of ie32BGRA is ignored.
        const uint8_t* p = r + size_t(x) * (f == ie24RGB ? 3 : 4);
        if (p[0] != p[1] || p[1] != p[2]) return false;
      }
    }
  }
  return true;
}

// Nearest-neighbour scaling: each target pixel inside the bitmap picks one source pixel, without
// averaging. The plane is used only for targets of 24 bits or more; on indexed and 1-bit targets
// the colours are drawn as opaque.
void TIEBitmap::DrawScaledTo(TPlatformBitmap& target, int x, int y, int w, int h) const {
  if (!HasPixels() || w < 1 || h < 1 || !target.IsValid()) return;
  const int sw = Width(), sh = Height();
  const TIEBitmap* alpha = alpha_.get();
  // Smallest squared RGB distance; among equal distances the lowest index wins. An empty palette
  // gives 0.
  auto nearestEntry = [&](TBGR c) {
    int best = 0, bestDist = INT32_MAX;
    for (size_t i = 0; i < target.palette.size(); ++i) {
      const TBGR& p = target.palette[i];
      const int d = (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
      if (d < bestDist) {
        bestDist = d;
        best = int(i);
        if (d == 0) break;
      }
    }
    return best;
  };
  // A negative y starts the loop at the first visible row. The 64-bit sum keeps a large offset
  // from overflowing.
  for (int ty = std::max(0, -y); ty < h && int64_t(y) + ty < target.height; ++ty) {
    const int sy = int(int64_t(ty) * sh / h);
    uint8_t* row = target.ScanLine(y + ty);
    for (int tx = std::max(0, -x); tx < w && int64_t(x) + tx < target.width; ++tx) {
      // Rounds down: drawing 100 source columns onto 50, tx = 10 reads column 20. As tx < w, the
      // result stays below sw.
      const int sx = int(int64_t(tx) * sw / w);
      TBGR c = ColorAt(sx, sy);
      const int px = x + tx;
      if (target.bitsPerPixel >= 24) {
        uint8_t* p = row + size_t(px) * size_t(target.bitsPerPixel / 8);
        if (alpha) {
          // Blend over what the target already shows.
          const int a = alpha->ByteAt(sx, sy);
          // Dividing by 255 makes the ends exact: a = 255 gives the source colour and a = 0 keeps
          // the target.
          c = TBGR{uint8_t(p[0] + (c.b - p[0]) * a / 255), uint8_t(p[1] + (c.g - p[1]) * a / 255),
                   uint8_t(p[2] + (c.r - p[2]) * a / 255)};
        }
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if (target.bitsPerPixel == 32) p[3] = 255;
      } else if (target.bitsPerPixel == 8) {
        row[px] = uint8_t(nearestEntry(c));
      } else {
        // With a two-entry colour table the bit is the index of the nearer entry; without one,
        // luminance 128 and above sets it.
        const bool white = target.palette.size() >= 2 ? nearestEntry(c) == 1 : Luminance(c) >= 128;
        const uint8_t mask = uint8_t(0x80 >> (px & 7));
        row[px >> 3] = white ? uint8_t(row[px >> 3] | mask) : uint8_t(row[px >> 3] & ~mask);
      }
    }
  }
}

}  // namespace vantrel
