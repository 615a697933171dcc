// Fields of the parameter record that the j2k reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

// Why the last JPEG 2000 read failed; None after a read that succeeded or was cancelled.
enum class TJ2kFailure : uint8_t {
  None,
  NotJpeg2000,         // neither the JP2 signature box nor a code stream's SOC/SIZ
  HeaderRefused,       // the header cannot be read, or claims more tiles or pixels than allowed
  UnsupportedColours,  // a colour space we do not convert (CMYK, Lab, ...) or too few components
  DecodeFailed,        // the library stopped inside the code stream
  OutOfMemory,         // the raster could not be allocated
};

struct J2kParamsFields {
  TJ2kFailure J2kFailure = TJ2kFailure::None;
  // True when the last picture read carried an opacity component (it became the alpha plane).
  bool J2kHasAlpha = false;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
