// JPEG 2000 reader (JP2 box and raw code stream): parameters only and a full load.
#include "fuzz/glue_fuzz_common.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunReader(ReadJ2kStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadJ2kStream, data, size, false, [](TIOParamsVals&) {});
  return 0;
}
