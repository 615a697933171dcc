// Placeholder until this reader is written: every load fails cleanly.
#include "imaging/core/readers.h"

namespace vantrel {

void ReadIcoStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

void ReadCurStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

int IcoImageCount(TIEStream&) { return 0; }

}  // namespace vantrel
