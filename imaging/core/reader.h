// The one signature every reader has. A reader fills `bitmap` and `params` from `stream`
// (starting at its current position), reports progress and failure through `progress`
// (failure = progress.Fail(reason, detail)), and with `paramsOnly` fills only the record.
// Formats that carry transparency receive `mask` (else nullptr): the reader may set *mask
// to a new ie8g mask of the image's size (255 opaque) and leaves it empty when no pixel
// turned out transparent.
#pragma once

#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

using TReadFunction = void(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                           ProgressRecord& progress, std::unique_ptr<TIEMask>* mask);
using TReadProc = TReadFunction*;

}  // namespace vantrel
