// Internal to the raster implementation files: the pixel storage of a TIEBitmap and the
// helpers shared between bitmap*.cpp and convert*.cpp. Not for use outside imaging/core.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel {

struct TIEBitmap::Storage {
  // ieInMemory, single block: raw is what the allocator returned, base the 64-byte aligned
  // start of the rows (bottom-up). raw is null for caller memory.
  uint8_t* raw = nullptr;
  uint8_t* base = nullptr;
  uint8_t raw_allocator = 0;  // 0 malloc, 1 calloc (both released with free)
  // ieInMemory, segmented: equal segments of rows_per_segment rows, rows top-down.
  std::vector<uint8_t*> segments;
  int rows_per_segment = 0;

  ~Storage() { FreeMemory(); }
  void FreeMemory();
  bool HasMemory() const { return base != nullptr || !segments.empty(); }
};

namespace detail {
// Largest single block the in-memory allocator is allowed to request; lets tests force the
// segmented layout and the temporary-file fallback. 0 means no limit.
extern uint64_t g_single_block_limit;
}  // namespace detail

}  // namespace vantrel
