// HD Photo reader: frame count, detection, parameters only and full loads (first and second
// frame). Our container checks run in process; jxrlib runs in a child, whose crashes are
// failed loads.
#include "fuzz/glue_fuzz_common.h"
#include "imaging/core/detect.h"

using namespace vantrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TIEMemoryStream s(data, size);
    HdpFrameCount(s);
  }
  {
    TIEMemoryStream s(data, size);
    DetectStreamFormat(s);
  }
  fuzz::RunReader(ReadHdpStream, data, size, true, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadHdpStream, data, size, false, [](TIOParamsVals&) {});
  fuzz::RunReader(ReadHdpStream, data, size, false, [](TIOParamsVals& p) { p.SetFrameIndex(1); });
  return 0;
}
