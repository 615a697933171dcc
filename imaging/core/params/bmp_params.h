// Fields of the parameter record that the bmp reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct BmpParamsFields {
  // 2 core (12-byte) header, 1 40-byte header, 3 64-byte header, 0 any other size.
  uint8_t BmpVersion = 1;
  bool BmpCompressed = false;  // RLE8 or RLE4
  bool BmpAlpha = false;       // request: read the fourth byte of 32-bit pixels as alpha
  bool BmpHeaderless = false;  // request: the stream holds no 14-byte file header

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
