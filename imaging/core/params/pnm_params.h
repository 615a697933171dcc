// Fields of the parameter record that the pnm reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

// Why the last PNM read failed; None after a read that succeeded, was cut short by the end of the
// data (the rows read stay), or was cancelled.
enum class TPnmFailure : uint8_t {
  None,
  NotPnm,             // no "P1" to "P7" magic
  BadHeader,          // a P7 header line that is not understood, or a header longer than any real one
  NoEndOfHeader,      // the file ends inside a P7 header
  NoSize,             // width or height missing, not a number, or 0
  BadMaxval,          // maxval missing, 0 or above 65535
  BadDepth,           // P7 depth missing or 0, or above 4 with no tuple type we know
  TupleTypeMismatch,  // a P7 tuple type whose sample count is not the depth
  TooLarge,           // the raster would take more memory than the file can justify
  OutOfMemory,
};

struct PnmParamsFields {
  // Text of every header comment, without the "#" and trimmed.
  std::vector<std::string> PnmComments;
  TPnmFailure PnmFailure = TPnmFailure::None;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() { PnmComments.clear(); }
};

}  // namespace vantrel
