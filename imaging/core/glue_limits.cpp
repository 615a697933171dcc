#include "imaging/core/glue_limits.h"

namespace vantrel {

TDecodeLimits& DecodeLimits() {
  static TDecodeLimits limits;
  return limits;
}

bool WithinDecodeLimits(int64_t width, int64_t height, int64_t bytesPerPixel) {
  const TDecodeLimits& l = DecodeLimits();
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  if (width > l.MaxWidth || height > l.MaxHeight) return false;
  // width, height <= 2^31 and bytesPerPixel is small: no overflow in 64 bits.
  return uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel) <= l.MaxPixelBytes;
}

}  // namespace vantrel
