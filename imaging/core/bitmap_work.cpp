// TIEWorkBitmap: the scratch raster of resampling.
#include <climits>
#include <new>

#include "imaging/core/bitmap.h"

namespace vantrel {

// Owns one contiguous, uninitialised block of rows for scratch pixels; the constructor only
// forwards to Resize, so a refused size or failed allocation shows as zero dimensions, not as an
// exception.
TIEWorkBitmap::TIEWorkBitmap(int width, int bitsPerPixel, int height) { Resize(width, bitsPerPixel, height); }

bool TIEWorkBitmap::Resize(int width, int bitsPerPixel, int height) {
  // Clearing everything first means each early return below leaves an empty bitmap, never old
  // sizes without pixels.
  data_.reset();
  width_ = height_ = bits_per_pixel_ = row_bytes_ = 0;
  if (width < 1 || height < 1 || bitsPerPixel < 1 || bitsPerPixel > 128) return false;
  const int64_t rb = TIEBitmap::ComputeRowBytes(width, bitsPerPixel);
  if (rb <= 0 || rb > INT_MAX) return false;
  const uint64_t size = uint64_t(rb) * uint64_t(height);
  if (size > kMaxRasterBytes) return false;
  data_.reset(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data_) return false;
  width_ = width;
  height_ = height;
  bits_per_pixel_ = bitsPerPixel;
  row_bytes_ = int(rb);
  return true;
}

}  // namespace vantrel
