// Placeholder until this reader is written: every load fails cleanly.
#include "imaging/core/jpeg_glue.h"

#include "imaging/core/readers.h"

namespace vantrel {

int DecodeJpegStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress,
                     const TJpegDecodeOptions&) {
  progress.Abort();
  return 0;
}

void ReadJpegStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

}  // namespace vantrel
