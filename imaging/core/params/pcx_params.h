// Fields of the parameter record that the pcx reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct PcxParamsFields {
  // Version byte of the PCX header read (also the version the writer stores).
  int PcxVersion = 5;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
