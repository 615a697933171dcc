// The largest picture the library-backed decoders agree to produce, whatever a header claims.
// Module setting: change it at start-up only (readers run on several threads).
#pragma once

#include <cstdint>

namespace vantrel {

struct TDecodeLimits {
  int MaxWidth = 30000;
  int MaxHeight = 30000;
  uint64_t MaxPixelBytes = uint64_t(1) << 30;  // decoded samples, all channels
};
TDecodeLimits& DecodeLimits();

// True when a width x height picture with bytesPerPixel bytes per pixel is within the limits.
bool WithinDecodeLimits(int64_t width, int64_t height, int64_t bytesPerPixel);

}  // namespace vantrel
