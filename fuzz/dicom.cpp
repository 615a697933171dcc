// DICOM reader: image count, parameters only, and full loads of the first and second frames.
#include "fuzz/glue_fuzz_common.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TIEMemoryStream s(data, size);
    DicomImageCount(s);
  }
  fuzz::RunReader(ReadDicomStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadDicomStream, data, size, false, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadDicomStream, data, size, false, [](TIOParamsVals& p) { p.SetFrameIndex(1); });
  return 0;
}
