// Placeholder until this reader is written: every load fails cleanly.
#include "imaging/core/readers.h"

namespace vantrel {

void ReadDicomStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

int DicomImageCount(TIEStream&) { return 0; }

}  // namespace vantrel
