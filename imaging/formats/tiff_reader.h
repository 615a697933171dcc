// The TIFF reader with its full interface. ReadTiffStream (readers.h) and TiffPageCount are
// thin wrappers around ReadTiffPage.
#pragma once

#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

// Reads the page selected by params->FrameIndex from the stream's current position (offsets
// are relative to it). pageCount receives the number of directories in the chain, also when
// the read fails. bitmap and params may both be null (page counting: the read then fails,
// since no page is selected). mask, when not null, receives a new ie8g mask when the page
// carries alpha and the caller passed none (and loses it again when every pixel is opaque);
// ignoreAlpha suppresses the mask. A failure ends the load through progress.Fail with its reason,
// which params (when given) also keeps as TiffFailure.
void ReadTiffPage(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals* params, int& pageCount, bool ignoreAlpha,
                  bool paramsOnly, ProgressRecord& progress, std::unique_ptr<TIEMask>* mask);

}  // namespace vantrel
