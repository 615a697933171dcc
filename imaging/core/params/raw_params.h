// Fields of the parameter record that the raw reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct RawParamsFields {
  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
