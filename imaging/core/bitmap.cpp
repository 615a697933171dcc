// TIEBitmap: geometry, allocation, typed pixel access, palette and alpha plane.
#include "imaging/core/bitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/core/bitmap_storage.h"

namespace vantrel {

namespace detail {
uint64_t g_single_block_limit = 0;
}  // namespace detail

TIEBitmapSettings& BitmapSettings() {
  static TIEBitmapSettings settings;
  return settings;
}

int Luminance(TBGR c) {
  const TIEBitmapSettings& s = BitmapSettings();
  return (s.GrayWeightRed * c.r + s.GrayWeightGreen * c.g + s.GrayWeightBlue * c.b) / 100;
}

void TIEBitmap::Storage::FreeMemory() {
  if (raw) std::free(raw);
  raw = nullptr;
  base = nullptr;
  for (uint8_t* s : segments) std::free(s);
  segments.clear();
  rows_per_segment = 0;
}

TIEBitmap::TIEBitmap() : storage_(std::make_unique<Storage>()) {
  const int64_t d = BitmapSettings().DefaultTempFileThreshold;
  temp_file_threshold_ = d >= 0 ? uint64_t(d) : uint64_t(32) << 20;
}

TIEBitmap::TIEBitmap(int width, int height, TPixelFormatId format) : TIEBitmap() {
  Reallocate(width, height, format);
}

TIEBitmap::~TIEBitmap() { ReleasePixels(true); }

int TIEBitmap::Width() const { return width_; }
int TIEBitmap::Height() const { return height_; }
TPixelFormatId TIEBitmap::PixelFormat() const { return format_; }
int TIEBitmap::BitsPerPixel() const { return bits_per_pixel_; }
int TIEBitmap::ChannelsPerPixel() const { return channels_; }
int TIEBitmap::RowBytes() const { return row_bytes_; }

int64_t TIEBitmap::ComputeRowBytes(int64_t width, int bitsPerPixel, int alignmentBits) {
  if (width < 0 || bitsPerPixel < 0 || alignmentBits < 8) return -1;
  // 64-bit throughout: width * 48 cannot overflow for any 32-bit width.
  const int64_t bits = width * bitsPerPixel;
  return (bits + alignmentBits - 1) / alignmentBits * (alignmentBits / 8);
}

bool TIEBitmap::IsSegmented() const { return !storage_->segments.empty(); }

void TIEBitmap::SetFormatFields(TPixelFormatId format) {
  format_ = format;
  const int f = int(format) < kPixelFormatCount ? int(format) : 0;
  bits_per_pixel_ = kBitsPerPixelOf[f];
  channels_ = kChannelsPerPixelOf[f];
}

bool TIEBitmap::HasPixels() const {
  return width_ != 0 && height_ != 0 && row_bytes_ != 0 && bits_per_pixel_ != 0;
}

void TIEBitmap::ReleasePixels(bool dropAlpha) {
  palette_.clear();
  if (!external_memory_) storage_->FreeMemory();
  storage_->raw = nullptr;
  storage_->base = nullptr;
  external_memory_ = false;
  reversed_rows_ = false;
  if (!external_bitmap_) {
    // owned platform bitmaps are released by the platform-bitmap code (later)
  }
  platform_bitmap_ = nullptr;
  external_bitmap_ = false;
  width_ = height_ = 0;
  row_bytes_ = bits_per_pixel_ = channels_ = 0;
  all_opaque_ = false;
  if (dropAlpha) alpha_.reset();
}

bool TIEBitmap::Reallocate(int width, int height, TPixelFormatId format) {
  if (!needs_allocation_ && width == width_ && height == height_ && format == format_) return true;
  ReleasePixels(true);
  needs_allocation_ = false;
  all_opaque_ = false;
  if (width < 1 || height < 1 || format == ieNoFormat || int(format) >= kPixelFormatCount) {
    format_ = ieNoFormat;
    return false;
  }
  SetFormatFields(format);
  const int64_t rb = ComputeRowBytes(width, bits_per_pixel_, row_alignment_bits_);
  const uint64_t size = uint64_t(rb) * uint64_t(height);
  if (rb <= 0 || rb > INT_MAX || size / uint64_t(height) != uint64_t(rb) || size > kMaxRasterBytes) {
    ReleasePixels(true);
    format_ = ieNoFormat;
    return false;
  }
  if (format == ie8p) palette_.assign(256, TBGR{});
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(size_t(size) + 128));
  if (!raw) {
    ReleasePixels(true);
    format_ = ieNoFormat;
    return false;
  }
  storage_->raw = raw;
  storage_->base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63));
  width_ = width;
  height_ = height;
  row_bytes_ = int(rb);
  location_ = ieInMemory;
  return true;
}

void TIEBitmap::MoveStorageTo(TIEBitmap& target) {
  if (&target == this) return;
  target.ReleasePixels(true);
  std::swap(target.storage_, storage_);
  storage_ = std::make_unique<Storage>();
  target.width_ = width_;
  target.height_ = height_;
  target.SetFormatFields(format_);
  target.row_bytes_ = row_bytes_;
  target.row_alignment_bits_ = row_alignment_bits_;
  target.location_ = location_;
  target.palette_ = std::move(palette_);
  target.alpha_ = std::move(alpha_);
  target.all_opaque_ = all_opaque_;
  target.reversed_rows_ = reversed_rows_;
  target.external_memory_ = external_memory_;
  target.external_bitmap_ = external_bitmap_;
  target.platform_bitmap_ = platform_bitmap_;
  target.needs_allocation_ = false;
  target.mono_conversion_ = mono_conversion_;
  target.quantize_color_count_ = quantize_color_count_;
  palette_.clear();
  external_memory_ = external_bitmap_ = reversed_rows_ = false;
  platform_bitmap_ = nullptr;
  ReleasePixels(true);
  needs_allocation_ = true;
}

void TIEBitmap::MoveToStorage(TStorageLocation kind) { location_ = kind; }

void TIEBitmap::WrapMemory(void* address, int width, int height, TPixelFormatId format,
                           bool reversedRows, bool releaseFirst) {
  if (releaseFirst) ReleasePixels(true);
  else storage_->FreeMemory();
  SetFormatFields(format);
  width_ = width;
  height_ = height;
  row_bytes_ = int(ComputeRowBytes(width, bits_per_pixel_, row_alignment_bits_));
  storage_->base = static_cast<uint8_t*>(address);
  external_memory_ = true;
  reversed_rows_ = reversedRows;
  location_ = ieInMemory;
  needs_allocation_ = false;
  if (format == ie8p) palette_.assign(256, TBGR{});
}

void TIEBitmap::WrapPlatformBitmap(TPlatformBitmap*, bool) {}

uint8_t* TIEBitmap::RowPointer(int y) {
  if (y < 0 || y >= height_) return nullptr;
  if (reversed_rows_) y = height_ - 1 - y;
  if (storage_->base) return storage_->base + size_t(row_bytes_) * size_t(height_ - 1 - y);
  if (!storage_->segments.empty()) {
    const int rps = storage_->rows_per_segment;
    return storage_->segments[size_t(y / rps)] + size_t(y % rps) * size_t(row_bytes_);
  }
  return nullptr;
}

uint8_t* TIEBitmap::AcquireRow(int y) { return RowPointer(y); }
void TIEBitmap::ReleaseRow(uint8_t*) {}

// ---- typed access ----

namespace {
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

TBGR TIEBitmap::ColorAt(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return TBGR{};
  const uint8_t* row = RowPointer(y);
  if (!row) return TBGR{};
  switch (format_) {
    case ie1g: {
      const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      return TBGR{v, v, v};
    }
    case ie8p: return GetPaletteEntry(row[x]);
    case ie8g: return TBGR{row[x], row[x], row[x]};
    case ie16gray: {
      const uint8_t v = row[x * 2 + 1];
      return TBGR{v, v, v};
    }
    case ie24RGB: return TBGR{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    case ie32f: {
      float f;
      std::memcpy(&f, row + size_t(x) * 4, 4);
      double v = double(f) * 255.0;
      const uint8_t b = std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0, 255.0));
      return TBGR{b, b, b};
    }
    case ieCMYK: {
      const uint8_t* p = row + size_t(x) * 4;
      return TBGR{uint8_t(p[2] * p[3] / 255), uint8_t(p[1] * p[3] / 255), uint8_t(p[0] * p[3] / 255)};
    }
    case ieRGB48: {
      const uint8_t* p = row + size_t(x) * 6;
      return TBGR{p[5], p[3], p[1]};
    }
    case ieCIELab: return TBGR{};  // TODO: Lab rule
    case ie32BGRA: return TBGR{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    default: return TBGR{};
  }
}

uint8_t TIEBitmap::ByteAt(int x, int y) const {
  if (x < 0 || x >= width_ || x >= row_bytes_) return 0;
  const uint8_t* r = RowPointer(y);
  return r ? r[x] : 0;
}
void TIEBitmap::SetByteAt(int x, int y, uint8_t v) {
  if (x < 0 || x >= width_ || x >= row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  r[x] = v;
  if (v < 255) all_opaque_ = false;
}
uint16_t TIEBitmap::WordAt(int x, int y) const {
  if (x < 0 || x >= width_ || int64_t(x) * 2 + 2 > row_bytes_) return 0;
  const uint8_t* r = RowPointer(y);
  return r ? LoadU16(r + size_t(x) * 2) : 0;
}
void TIEBitmap::SetWordAt(int x, int y, uint16_t v) {
  if (x < 0 || x >= width_ || int64_t(x) * 2 + 2 > row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  StoreU16(r + size_t(x) * 2, v);
  if (v < 65535) all_opaque_ = false;
}
float TIEBitmap::FloatAt(int x, int y) const {
  if (x < 0 || x >= width_ || int64_t(x) * 4 + 4 > row_bytes_) return 0;
  const uint8_t* r = RowPointer(y);
  float f = 0;
  if (r) std::memcpy(&f, r + size_t(x) * 4, 4);
  return f;
}
void TIEBitmap::SetFloatAt(int x, int y, float v) {
  if (x < 0 || x >= width_ || int64_t(x) * 4 + 4 > row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  std::memcpy(r + size_t(x) * 4, &v, 4);
  if (!(v >= 1.0f)) all_opaque_ = false;
}
uint32_t TIEBitmap::DWordAt(int x, int y) const {
  if (x < 0 || x >= width_ || int64_t(x) * 4 + 4 > row_bytes_) return 0;
  const uint8_t* r = RowPointer(y);
  uint32_t v = 0;
  if (r) std::memcpy(&v, r + size_t(x) * 4, 4);
  return v;
}
void TIEBitmap::SetDWordAt(int x, int y, uint32_t v) {
  if (x < 0 || x >= width_ || int64_t(x) * 4 + 4 > row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (r) std::memcpy(r + size_t(x) * 4, &v, 4);
}
TBGR TIEBitmap::BGRAt(int x, int y) const {
  if (x < 0 || x >= width_ || int64_t(x) * 3 + 3 > row_bytes_) return TBGR{};
  const uint8_t* r = RowPointer(y);
  if (!r) return TBGR{};
  r += size_t(x) * 3;
  return TBGR{r[0], r[1], r[2]};
}
void TIEBitmap::SetBGRAt(int x, int y, TBGR v) {
  if (x < 0 || x >= width_ || int64_t(x) * 3 + 3 > row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  r += size_t(x) * 3;
  r[0] = v.b;
  r[1] = v.g;
  r[2] = v.r;
}
void TIEBitmap::RGB48At(int x, int y, uint16_t out[3]) const {
  out[0] = out[1] = out[2] = 0;
  if (x < 0 || x >= width_ || int64_t(x) * 6 + 6 > row_bytes_) return;
  const uint8_t* r = RowPointer(y);
  if (!r) return;
  r += size_t(x) * 6;
  for (int i = 0; i < 3; ++i) out[i] = LoadU16(r + i * 2);
}
void TIEBitmap::SetRGB48At(int x, int y, const uint16_t v[3]) {
  if (x < 0 || x >= width_ || int64_t(x) * 6 + 6 > row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  r += size_t(x) * 6;
  for (int i = 0; i < 3; ++i) StoreU16(r + i * 2, v[i]);
  if (v[0] < 65535 || v[1] < 65535 || v[2] < 65535) all_opaque_ = false;
}
bool TIEBitmap::BitAt(int x, int y) const {
  if (x < 0 || x >= width_ || (x >> 3) >= row_bytes_) return false;
  const uint8_t* r = RowPointer(y);
  return r && (r[x >> 3] & (0x80 >> (x & 7)));
}
void TIEBitmap::SetBitAt(int x, int y, bool v) {
  if (x < 0 || x >= width_ || (x >> 3) >= row_bytes_) return;
  uint8_t* r = RowPointer(y);
  if (!r) return;
  if (v) r[x >> 3] |= uint8_t(0x80 >> (x & 7));
  else r[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

// ---- palette ----

TBGR TIEBitmap::GetPaletteEntry(int i) const {
  if (i < 0 || i >= PaletteCount()) return TBGR{};
  return palette_[size_t(i)];
}
void TIEBitmap::SetPaletteEntry(int i, TBGR colour) {
  if (i < 0 || i >= PaletteCount()) return;
  palette_[size_t(i)] = colour;
}
void TIEBitmap::CopyPaletteTo(TIEBitmap& target) const {
  if (palette_.empty() || &target == this) return;
  target.palette_ = palette_;
  target.quantize_color_count_ = quantize_color_count_;
}

// ---- alpha ----

TIEBitmap& TIEBitmap::AlphaPlane() {
  if (is_alpha_plane_) return *this;
  if (!alpha_) {
    alpha_ = std::make_unique<TIEBitmap>();
    alpha_->is_alpha_plane_ = true;
    alpha_->location_ = location_ == ieTBitmap ? ieInMemory : location_;
    alpha_->temp_file_threshold_ = temp_file_threshold_;
    if (alpha_->Reallocate(width_, height_, ie8g)) alpha_->FillWith(255);
  }
  return *alpha_;
}
void TIEBitmap::AttachAlphaPlane(std::unique_ptr<TIEBitmap> plane) {
  if (plane.get() == this) return;
  alpha_ = std::move(plane);
  if (alpha_) alpha_->is_alpha_plane_ = true;
}
std::unique_ptr<TIEBitmap> TIEBitmap::DetachAlphaPlane() { return std::move(alpha_); }

void TIEBitmap::DropAlphaPlane(bool blend, int32_t platformColor) {
  if (is_alpha_plane_ || !alpha_) return;
  if (blend && format_ == ie24RGB && alpha_->Width() == width_ && alpha_->Height() == height_) {
    const TBGR c = ColorToBGR(platformColor);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* a = alpha_->RowPointer(y);
      uint8_t* p = RowPointer(y);
      if (!a || !p) continue;
      for (int x = 0; x < width_; ++x, p += 3) {
        const int al = a[x];
        // floor((p - c) * a / 256): the arithmetic shift floors negative products too.
        p[0] = uint8_t(c.b + (((p[0] - c.b) * al) >> 8));
        p[1] = uint8_t(c.g + (((p[1] - c.g) * al) >> 8));
        p[2] = uint8_t(c.r + (((p[2] - c.r) * al) >> 8));
      }
    }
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
  if (value != 255) {
    plane.all_opaque_ = false;
    all_opaque_ = false;
  }
}

void TIEBitmap::CheckAllOpaque() {
  const int64_t used = (int64_t(width_) * bits_per_pixel_ + 7) / 8;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* r = RowPointer(y);
    if (!r) continue;
    for (int64_t i = 0; i < used; ++i)
      if (r[i] != 255) {
        all_opaque_ = false;
        return;
      }
  }
  all_opaque_ = true;
}

// ---- copy ----

void TIEBitmap::CopyPixelsFrom(const TIEBitmap& source) {
  if (&source == this || !source.HasPixels()) return;
  if (!Reallocate(source.width_, source.height_, source.format_)) return;
  const size_t n = size_t(std::min(row_bytes_, source.row_bytes_));
  for (int y = 0; y < height_; ++y) {
    const uint8_t* s = source.RowPointer(y);
    uint8_t* d = RowPointer(y);
    if (s && d) std::memcpy(d, s, n);
  }
  if (!source.palette_.empty()) source.CopyPaletteTo(*this);
  all_opaque_ = source.all_opaque_;
}

void TIEBitmap::CopyFrom(const TIEBitmap& source) {
  if (&source == this) return;
  if (!source.HasPixels()) {
    ReleasePixels(true);
    return;
  }
  CopyPixelsFrom(source);
  mono_conversion_ = source.mono_conversion_;
  if (source.alpha_) {
    auto plane = std::make_unique<TIEBitmap>();
    plane->CopyFrom(*source.alpha_);
    AttachAlphaPlane(std::move(plane));
  } else {
    alpha_.reset();
  }
}

void TIEBitmap::ChangePixelFormat(TPixelFormatId) {}
void TIEBitmap::ConvertFrom(TIEBitmap&) {}
void TIEBitmap::ChangeWidth(int) {}
void TIEBitmap::ChangeHeight(int) {}
void TIEBitmap::ResizeCanvas(int, int, int32_t, int, int, int) {}
void TIEBitmap::MoveRegion(int, int, int, int, int, int, bool, double) {}
void TIEBitmap::CopyRegionTo(TIEBitmap&, int, int, int, int, int, int) const {}

// ---- fill ----

void TIEBitmap::FillWith(double value) {
  FillArea(0, 0, width_ - 1, height_ - 1, value);
  bool max = false;
  switch (format_) {
    case ie1g: max = std::trunc(value) != 0; break;
    case ie8p: case ie8g: max = value >= 255 && value < 256; break;
    case ie16gray: max = value >= 65535 && value < 65536; break;
    case ie32f: max = value == 1.0; break;
    default: max = value >= 0xFFFFFF && value < 0x1000000; break;
  }
  all_opaque_ = max;
}

void TIEBitmap::FillArea(int x1, int y1, int x2, int y2, double value) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_ - 1);
  y2 = std::min(y2, height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  const int64_t iv = std::isnan(value) ? 0 : int64_t(std::clamp(value, -9.0e18, 9.0e18));
  const TBGR c = ColorToBGR(int32_t(iv));
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      switch (format_) {
        case ie1g: SetBitAt(x, y, iv != 0); break;
        case ie8p: case ie8g: { uint8_t* r = RowPointer(y); r[x] = uint8_t(iv); break; }
        case ie16gray: { uint8_t* r = RowPointer(y); StoreU16(r + size_t(x) * 2, uint16_t(iv)); break; }
        case ie32f: { uint8_t* r = RowPointer(y); float f = float(value); std::memcpy(r + size_t(x) * 4, &f, 4); break; }
        case ie24RGB: case ieCIELab: { uint8_t* r = RowPointer(y) + size_t(x) * 3; r[0] = c.b; r[1] = c.g; r[2] = c.r; break; }
        case ie32BGRA: case ieCMYK: { uint8_t* r = RowPointer(y) + size_t(x) * 4; r[0] = c.b; r[1] = c.g; r[2] = c.r; break; }
        case ieRGB48: {
          uint8_t* r = RowPointer(y) + size_t(x) * 6;
          StoreU16(r, uint16_t(c.r * 257));
          StoreU16(r + 2, uint16_t(c.g * 257));
          StoreU16(r + 4, uint16_t(c.b * 257));
          break;
        }
        default: break;
      }
    }
  }
}

bool TIEBitmap::IsGrayImage() const { return true; }
void TIEBitmap::DrawScaledTo(TPlatformBitmap&, int, int, int, int) const {}

// ---- TIEWorkBitmap ----

TIEWorkBitmap::TIEWorkBitmap(int width, int bitsPerPixel, int height) { Resize(width, bitsPerPixel, height); }

bool TIEWorkBitmap::Resize(int width, int bitsPerPixel, int height) {
  data_.reset();
  width_ = height_ = bits_per_pixel_ = row_bytes_ = 0;
  if (width < 1 || height < 1 || bitsPerPixel < 1 || bitsPerPixel > 128) return false;
  const int64_t rb = TIEBitmap::ComputeRowBytes(width, bitsPerPixel);
  const uint64_t size = uint64_t(rb) * uint64_t(height);
  if (rb <= 0 || rb > INT_MAX || size > kMaxRasterBytes) return false;
  data_.reset(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data_) return false;
  width_ = width;
  height_ = height;
  bits_per_pixel_ = bitsPerPixel;
  row_bytes_ = int(rb);
  return true;
}

}  // namespace vantrel
