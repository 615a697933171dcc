// PNG reader: parameters only, and full loads plain and native.
#include "fuzz/glue_fuzz_common.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunReader(ReadPngStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadPngStream, data, size, false, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadPngStream, data, size, false, [](TIOParamsVals& p) { p.NativePixelFormat = true; });
  return 0;
}
