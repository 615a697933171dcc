// Internal to the raster implementation files (bitmap*.cpp, convert*.cpp): the pixel storage
// of a TIEBitmap and the colour rules shared by ColorAt and the conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/file_buffer.h"
#include "imaging/core/platform_bitmap.h"

namespace vantrel {

struct TIEBitmap::Storage {
  // ieInMemory, single block: raw is what the allocator returned (null for caller memory),
  // base the 64-byte aligned start of the rows, which are stored bottom-up.
  uint8_t* raw = nullptr;
  uint8_t* base = nullptr;
  // ieInMemory, segmented: segments of rows_per_segment rows each, rows top-down.
  std::vector<uint8_t*> segments;
  int rows_per_segment = 0;
  // ieTempFile: rows top-down at y * RowBytes; current_row is the last RowPointer buffer.
  TIEFileBuffer file;
  uint8_t* current_row = nullptr;
  // ieTBitmap: a platform bitmap this raster created itself (external ones are not owned).
  std::unique_ptr<TPlatformBitmap> owned_bitmap;

  ~Storage() { FreeMemory(); }
  void FreeMemory();
};

namespace detail {

// Largest request the in-memory allocator may make (single block or segment); lets tests
// force the segmented layout and the temporary-file fallback. 0 means no limit.
extern uint64_t g_memory_request_limit;

inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline float LoadF32(const uint8_t* p) {
  float f;
  __builtin_memcpy(&f, p, 4);
  return f;
}
inline void StoreF32(uint8_t* p, float f) { __builtin_memcpy(p, &f, 4); }

// Trunc(v) limited to 0..max; NaN gives 0. Float samples come from files and may hold anything.
inline int TruncClamp(double v, int max) {
  if (!(v > 0)) return 0;
  if (v >= double(max)) return max;
  return int(v);
}

// CMYK bytes (stored inverted: 255 = no ink) to a colour and back.
inline TBGR CMYKToBGR(const uint8_t* p) {
  return TBGR{uint8_t(p[2] * p[3] / 255), uint8_t(p[1] * p[3] / 255), uint8_t(p[0] * p[3] / 255)};
}
inline void BGRToCMYK(TBGR c, uint8_t* out) {
  int k = c.r > c.g ? c.r : c.g;
  if (c.b > k) k = c.b;
  if (k == 0) k = 1;
  out[0] = uint8_t(c.r * 255 / k);
  out[1] = uint8_t(c.g * 255 / k);
  out[2] = uint8_t(c.b * 255 / k);
  out[3] = uint8_t(k);
}

// CIE L*a*b* bytes (L* scaled so that 255 is 100, a* and b* signed) to sRGB and back.
TBGR LabToBGR(const uint8_t* p);
void BGRToLab(TBGR c, uint8_t* out);

// The colour of pixel x of a row in format f, as ColorAt reports it. The caller guarantees
// that the pixel lies inside the row; palette entries beyond paletteCount read as black.
TBGR RowColor(const uint8_t* row, int x, TPixelFormatId f, const TBGR* palette, int paletteCount);

}  // namespace detail
}  // namespace vantrel
