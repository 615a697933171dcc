// Fields of the parameter record that the j2k reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct J2kParamsFields {
  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
