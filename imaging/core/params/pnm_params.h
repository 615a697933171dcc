// Fields of the parameter record that the pnm reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct PnmParamsFields {
  // Text of every header comment, without the "#" and trimmed.
  std::vector<std::string> PnmComments;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() { PnmComments.clear(); }
};

}  // namespace vantrel
