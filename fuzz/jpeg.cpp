// JPEG reader: parameters only, full loads (plain, native, thumbnail scale with the EXIF
// thumbnail asked for) and the stream entry point with the TIFF reader's requests.
#include "fuzz/glue_fuzz_common.h"
#include "imaging/core/jpeg_glue.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunReader(ReadJpegStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadJpegStream, data, size, false, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadJpegStream, data, size, false, [](TIOParamsVals& p) {
    p.NativePixelFormat = true;
    p.JpegScale = ioJPEG_AUTOCALC;
    p.JpegRequestedWidth = 120;
    p.JpegRequestedHeight = 120;
    p.JpegDCTMethod = ioJPEG_IFAST;
    p.JpegUseEmbeddedThumbnail = true;
  });
  // Tables and image from the two halves, data said to be RGB with 0 = no ink.
  const size_t half = size / 2;
  TIEMemoryStream tables(data, half);
  TIEMemoryStream image(data + half, size - half);
  TIEBitmap bitmap;
  TIOParamsVals params;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  TJpegDecodeOptions opt;
  opt.Tables = &tables;
  opt.DataIsRGB = true;
  opt.CmykZeroIsNoInk = true;
  opt.MaxRows = 7;
  DecodeJpegStream(image, bitmap, params, false, progress, opt);
  return 0;
}
