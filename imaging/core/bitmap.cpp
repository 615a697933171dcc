// TIEBitmap: module settings, geometry, typed pixel access and the palette.
#include "imaging/core/bitmap.h"

#include <climits>
#include <cstring>

#include "imaging/core/bitmap_internal.h"
#include "imaging/core/temp_file.h"

namespace vantrel {

using detail::LoadF32;
using detail::LoadU16;
using detail::StoreF32;
using detail::StoreU16;

// Built on the first call, so it can be used from other static initialisers. Callers share one
// object by reference.
TIEBitmapSettings& BitmapSettings() {
  static TIEBitmapSettings settings;
  return settings;
}

int Luminance(TBGR c) {
  const TIEBitmapSettings& s = BitmapSettings();
  // The default weights add up to 100, so white stays 255. The division truncates: pure red gives
  // 21 x 255 / 100 = 53.
  return (s.GrayWeightRed * c.r + s.GrayWeightGreen * c.g + s.GrayWeightBlue * c.b) / 100;
}

TIEBitmap::TIEBitmap() : storage_(std::make_unique<Storage>()) {
  temp_file_threshold_ = DefaultTempFileThreshold();
}

TIEBitmap::TIEBitmap(int width, int height, TPixelFormatId format) : TIEBitmap() {
  Reallocate(width, height, format);
}

TIEBitmap::~TIEBitmap() { ReleasePixels(true); }

// ---- geometry ----

const TPlatformBitmap* TIEBitmap::LivePlatform() const {
  if (!platform_bitmap_ || !platform_bitmap_->IsValid()) return nullptr;
  return platform_bitmap_;
}

int TIEBitmap::Width() const {
  // Read from the platform bitmap on each call and not from the cached width_, which may be out of
  // date. A bitmap that is no longer valid reports 0.
  if (platform_bitmap_) return LivePlatform() ? platform_bitmap_->width : 0;
  return width_;
}

int TIEBitmap::Height() const {
  if (platform_bitmap_) return LivePlatform() ? platform_bitmap_->height : 0;
  return height_;
}

TPixelFormatId TIEBitmap::PixelFormat() const {
  if (platform_bitmap_) {
    const TPlatformBitmap* pb = LivePlatform();
    if (!pb) return ieNoFormat;
    switch (pb->bitsPerPixel) {
      case 1: return ie1g;
      // The format follows the colour table's current content: a gray ramp reports ie8g, and the
      // raster then offers no palette.
      case 8: return is_alpha_plane_ || pb->IsGrayRamp() ? ie8g : ie8p;
      case 32: return ie32BGRA;
      default: return ie24RGB;
    }
  }
  return format_;
}

int TIEBitmap::BitsPerPixel() const {
  if (platform_bitmap_) return kBitsPerPixelOf[PixelFormat()];
  return bits_per_pixel_;
}

int TIEBitmap::ChannelsPerPixel() const {
  if (platform_bitmap_) return kChannelsPerPixelOf[PixelFormat()];
  return channels_;
}

int TIEBitmap::RowBytes() const {
  if (platform_bitmap_) return LivePlatform() ? platform_bitmap_->RowBytes() : 0;
  return row_bytes_;
}

int64_t TIEBitmap::ComputeRowBytes(int64_t width, int bitsPerPixel, int alignmentBits) {
  // The cap on width leaves 22 bits for the depth before the 64-bit product below could overflow;
  // -1 marks unusable arguments.
  if (width < 0 || bitsPerPixel < 0 || alignmentBits < 8 || width > (int64_t(1) << 40)) return -1;
  const int64_t bits = width * bitsPerPixel;
  // Rounds up to whole alignment units. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4
  // units of 4 bytes, so 16 bytes.
  return (bits + alignmentBits - 1) / alignmentBits * (alignmentBits / 8);
}

void TIEBitmap::SetFormatFields(TPixelFormatId format) {
  // Ids past the end of the format tables become entry 0, which keeps the lookups below within
  // bounds.
  const int f = int(format) < kPixelFormatCount ? int(format) : 0;
  format_ = TPixelFormatId(f);
  bits_per_pixel_ = kBitsPerPixelOf[f];
  channels_ = kChannelsPerPixelOf[f];
}

bool TIEBitmap::HasPixels() const {
  return Width() != 0 && Height() != 0 && RowBytes() != 0 && BitsPerPixel() != 0;
}

// ---- typed access ----

uint8_t* TIEBitmap::PixelAddress(int x, int y, int bytes) {
  if (x < 0 || y < 0) return nullptr;
  uint8_t* row = RowPointer(y);  // also refreshes the cached geometry of kind ieTBitmap
  // The byte test matters when `bytes` is wider than the pixel format. With 8-byte rows and 4-byte
  // access, x = 1 ends at byte 8 and passes, while x = 2 would end at 12 and gives null.
  if (!row || x >= width_ || int64_t(x) * bytes + bytes > row_bytes_) return nullptr;
  return row + size_t(x) * size_t(bytes);
}

TBGR TIEBitmap::ColorAt(int x, int y) const {
  if (x < 0 || y < 0) return TBGR{};
  const uint8_t* row = RowPointer(y);
  // Counts in bits so that formats under one byte work too: at 1 bit per pixel, x = 9 needs (10 +
  // 7) / 8 = 2 bytes of the row.
  if (!row || x >= width_ || ((int64_t(x) + 1) * bits_per_pixel_ + 7) / 8 > row_bytes_) return TBGR{};
  return detail::RowColor(row, x, format_, Palette(), PaletteCount());
}

uint8_t TIEBitmap::ByteAt(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y, 1);
  return p ? *p : 0;
}

void TIEBitmap::SetByteAt(int x, int y, uint8_t v) {
  if (uint8_t* p = PixelAddress(x, y, 1)) {
    *p = v;
    // The flag is only ever lowered here; writing 255 back does not raise it again, since other
    // pixels may still be transparent.
    if (v < 255) all_opaque_ = false;
  }
}

uint16_t TIEBitmap::WordAt(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y, 2);
  return p ? LoadU16(p) : 0;
}

void TIEBitmap::SetWordAt(int x, int y, uint16_t v) {
  if (uint8_t* p = PixelAddress(x, y, 2)) {
    StoreU16(p, v);
    // Full opacity is 65535 for 16-bit samples.
    if (v < 65535) all_opaque_ = false;
  }
}

float TIEBitmap::FloatAt(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y, 4);
  return p ? LoadF32(p) : 0.0f;
}

void TIEBitmap::SetFloatAt(int x, int y, float v) {
  if (uint8_t* p = PixelAddress(x, y, 4)) {
    StoreF32(p, v);
    // Full opacity is 1.0 for float samples.
    if (v < 1.0f) all_opaque_ = false;
  }
}

uint32_t TIEBitmap::DWordAt(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y, 4);
  uint32_t v = 0;
  // memcpy keeps the machine's byte order and needs no alignment; a pixel outside the raster reads
  // as 0.
  if (p) std::memcpy(&v, p, 4);
  return v;
}

void TIEBitmap::SetDWordAt(int x, int y, uint32_t v) {
  if (uint8_t* p = PixelAddress(x, y, 4)) std::memcpy(p, &v, 4);
}

TBGR TIEBitmap::BGRAt(int x, int y) const {
  const uint8_t* p = PixelAddress(x, y, 3);
  return p ? TBGR{p[0], p[1], p[2]} : TBGR{};
}

void TIEBitmap::SetBGRAt(int x, int y, TBGR v) {
  if (uint8_t* p = PixelAddress(x, y, 3)) {
    p[0] = v.b;
    p[1] = v.g;
    p[2] = v.r;
  }
}

void TIEBitmap::RGB48At(int x, int y, uint16_t out[3]) const {
  const uint8_t* p = PixelAddress(x, y, 6);
  // All three words are written even outside the raster, as zeros, so callers need not preset
  // them.
  for (int i = 0; i < 3; ++i) out[i] = p ? LoadU16(p + i * 2) : 0;
}

void TIEBitmap::SetRGB48At(int x, int y, const uint16_t v[3]) {
  if (uint8_t* p = PixelAddress(x, y, 6)) {
    for (int i = 0; i < 3; ++i) StoreU16(p + i * 2, v[i]);
    if (v[0] < 65535 || v[1] < 65535 || v[2] < 65535) all_opaque_ = false;
  }
}

bool TIEBitmap::BitAt(int x, int y) const {
  if (x < 0) return false;
  // The column passed is a byte index, so PixelAddress alone would accept padding bits: at width
  // 10, x = 12 lies in byte 1, which exists. The width test on x itself rejects it, and runs
  // second because the call refreshes width_.
  const uint8_t* p = PixelAddress(x >> 3, y, 1);
  return p && x < width_ && (*p & (0x80 >> (x & 7)));
}

void TIEBitmap::SetBitAt(int x, int y, bool v) {
  if (x < 0) return;
  uint8_t* p = PixelAddress(x >> 3, y, 1);
  if (!p || x >= width_) return;
  // The leftmost pixel is the top bit: x = 10 is byte 1 with mask 0x80 >> 2 = 0x20.
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  *p = v ? uint8_t(*p | mask) : uint8_t(*p & ~mask);
}

// ---- palette ----

TBGR* TIEBitmap::Palette() {
  if (platform_bitmap_) {
    // Must run before format_ is tested, as the cached format may lag behind the platform bitmap.
    SyncPlatform();
    if (format_ != ie8p || platform_bitmap_->palette.empty()) return nullptr;
    return platform_bitmap_->palette.data();
  }
  return palette_.empty() ? nullptr : palette_.data();
}

int TIEBitmap::PaletteCount() const {
  // Matches Palette(), which is null for platform formats other than ie8p, so pointer and count
  // agree.
  if (platform_bitmap_)
    return PixelFormat() == ie8p ? int(platform_bitmap_->palette.size()) : 0;
  return int(palette_.size());
}

TBGR TIEBitmap::GetPaletteEntry(int i) const {
  const TBGR* pal = Palette();
  if (!pal || i < 0 || i >= PaletteCount()) return TBGR{};
  return pal[i];
}

void TIEBitmap::SetPaletteEntry(int i, TBGR colour) {
  TBGR* pal = Palette();
  // Out-of-range indexes are ignored, so the table never grows through this call.
  if (!pal || i < 0 || i >= PaletteCount()) return;
  pal[i] = colour;
}

void TIEBitmap::CopyPaletteTo(TIEBitmap& target) const {
  const TBGR* pal = Palette();
  const int n = PaletteCount();
  // Copying onto itself has to stop here, because assign must not be given a range from the vector
  // it is filling.
  if (!pal || n == 0 || &target == this) return;
  target.quantize_color_count_ = quantize_color_count_;
  if (target.platform_bitmap_) {
    // The target's colour table is its bitmap's; keep it at 256 entries.
    auto& tp = target.platform_bitmap_->palette;
    if (target.platform_bitmap_->bitsPerPixel != 8) return;
    tp.assign(pal, pal + std::min(n, 256));
    // A 16-colour source leaves 240 default entries at the end.
    if (tp.size() < 256) tp.resize(256);
    return;
  }
  // The raster's own palette takes exactly n entries without padding; GetPaletteEntry returns a
  // default colour for indexes beyond them.
  target.palette_.assign(pal, pal + n);
}

}  // namespace vantrel
