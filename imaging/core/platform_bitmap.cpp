/*
 * Keeps a bottom-up picture whose row stride and storage size both follow from width, height and
 * depth. RowBytesFor computes the stride, IsValid checks it against the pixel buffer, and ScanLine
 * gives out row addresses only after that check. Allocate starts a fresh picture; SetSize builds
 * on it and then copies the old rows across. A separate lookup supplies the error texts for
 * refused raster formats.
 */
#include "imaging/core/platform_bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "imaging/core/bitmap.h"

namespace vantrel {

int64_t TPlatformBitmap::RowBytesFor(int64_t width, int bitsPerPixel) {
  if (width < 0) return -1;
  // Rounds up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes.
  return (width * bitsPerPixel + 31) / 32 * 4;
}

int TPlatformBitmap::RowBytes() const {
  const int64_t rb = RowBytesFor(width, bitsPerPixel);
  return rb > 0 && rb <= INT_MAX ? int(rb) : 0;
}

bool TPlatformBitmap::IsValid() const {
  if (width < 1 || height < 1) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  const int rb = RowBytes();
  return rb > 0 && uint64_t(rb) * uint64_t(height) <= pixels.size();
}

uint8_t* TPlatformBitmap::ScanLine(int y) {
  if (y < 0 || y >= height || !IsValid()) return nullptr;
  // With height 10, y = 0 lands on stored row 9 and y = 9 on the start of the buffer.
  return pixels.data() + size_t(RowBytes()) * size_t(height - 1 - y);
}

const uint8_t* TPlatformBitmap::ScanLine(int y) const {
  return const_cast<TPlatformBitmap*>(this)->ScanLine(y);
}

void TPlatformBitmap::Clear() {
  width = height = 0;
  pixels.clear();
  pixels.shrink_to_fit();
  palette.clear();
}

bool TPlatformBitmap::Allocate(int w, int h, int bpp, bool grayPalette) {
  Clear();
  if (w < 1 || h < 1 || (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32)) return false;
  const int64_t rb = RowBytesFor(w, bpp);
  const uint64_t size = uint64_t(rb) * uint64_t(h);
  // The product above cannot wrap, as rb stays below 2^33 and h below 2^31.
  if (rb > INT_MAX || size > kMaxRasterBytes) return false;
  try {
    pixels.assign(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = w;
  height = h;
  bitsPerPixel = bpp;
  if (bpp == 1) palette = {TBGR{0, 0, 0}, TBGR{255, 255, 255}};
  if (bpp == 8) {
    palette.assign(256, TBGR{});
    if (grayPalette)
      for (int i = 0; i < 256; ++i) palette[size_t(i)] = TBGR{uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  return true;
}

bool TPlatformBitmap::SetSize(int w, int h) {
  if (w == width && h == height && IsValid()) return true;
  TPlatformBitmap old = std::move(*this);
  const std::vector<TBGR> keptPalette = old.palette;
  // Allocate leaves the bitmap empty when it fails, so the old picture is moved back and the
  // caller still has it.
  if (!Allocate(w, h, old.bitsPerPixel)) {
    *this = std::move(old);
    return false;
  }
  palette = keptPalette;
  if (old.IsValid()) {
    const size_t n = size_t(std::min(RowBytes(), old.RowBytes()));
    for (int y = 0; y < std::min(h, old.height); ++y) std::memcpy(ScanLine(y), old.ScanLine(y), n);
  }
  return true;
}

bool TPlatformBitmap::IsGrayRamp() const {
  // An empty table passes; the black/white table fails at entry 1, which would have to be (1, 1,
  // 1).
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] != TBGR{uint8_t(i), uint8_t(i), uint8_t(i)}) return false;
  return true;
}

}  // namespace vantrel

namespace vantrel {

const char* PlatformFormatError(TPixelFormatId format) {
  switch (format) {
    case ie32f:
      return "ie32f pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.";
    case ieCMYK:
      return "ieCMYK pixel format not allowed when Location=ieTBitmap. Please set TImageView.LegacyBitmap=false.";
    case ieRGB48:
      return "ieRGB48 pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.";
    case ieCIELab:
      return "ieCIELab pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.";
    default:
      return nullptr;
  }
}

}  // namespace vantrel
