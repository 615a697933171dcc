// Camera RAW: identification, parameters only, a full decode and the embedded preview.
#include "fuzz/glue_fuzz_common.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TIEMemoryStream s(data, size);
    RawIdentifyStream(s);
  }
  fuzz::RunReader(ReadRawStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadRawStream, data, size, false, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadRawStream, data, size, false, [](TIOParamsVals& p) { p.RawUseEmbeddedThumbnail = true; });
  return 0;
}
