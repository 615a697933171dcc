// Placeholder until this reader is written: every load fails cleanly.
#include "imaging/core/readers.h"

namespace vantrel {

void ReadRawStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

bool RawIdentifyStream(TIEStream&) { return false; }

}  // namespace vantrel
