// JPEG decoding for other readers: the TIFF reader (JPEG-compressed strips and tiles, with
// separate abbreviated tables) and the PSD reader (thumbnail resource) call DecodeJpegStream.
#pragma once

#include "imaging/core/reader.h"

namespace vantrel {

struct TJpegDecodeOptions {
  // Abbreviated table stream (TIFF JPEGTables) read before the image stream; not owned.
  TIEStream* Tables = nullptr;
  // The data is RGB (TIFF photometric RGB): three-component data is passed through unconverted.
  bool DataIsRGB = false;
  // CMYK samples use 0 for no ink (TIFF): they are inverted before use.
  bool CmykZeroIsNoInk = false;
  // Stop after this many output rows (old-style JPEG strips); negative: all rows.
  int MaxRows = -1;
};

// Decodes the JPEG stream at the stream's position into bitmap (ie24RGB, or with the record's
// NativePixelFormat ie8g / ieCMYK) and fills the record as the JPEG file reader does.
// Failure sets Aborting through progress; never throws. Returns the number of rows delivered.
int DecodeJpegStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                     ProgressRecord& progress, const TJpegDecodeOptions& options);

}  // namespace vantrel
