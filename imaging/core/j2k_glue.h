// JPEG 2000 helpers beside ReadJ2kStream (readers.h).
#pragma once

#include "imaging/core/stream.h"

namespace vantrel {

// fmtJP2 when the stream starts with the JP2 signature box, else fmtJ2K. The position is kept.
int J2kStreamFormat(TIEStream& stream);

}  // namespace vantrel
