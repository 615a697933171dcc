// Placeholder until this reader is written: every load fails cleanly.
#include "imaging/core/readers.h"

namespace vantrel {

void ReadGifStream(TIEStream&, TIEBitmap&, TIOParamsVals&, bool, ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  progress.Abort();
}

int GifFrameCountOfStream(TIEStream&) { return 0; }

}  // namespace vantrel
