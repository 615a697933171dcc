// Runs arbitrary bytes through the WBMP reader: parameters only, then full loads (with and without mask and native formats).
#include "fuzz/still_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::fuzz::RunStillReader(vantrel::ReadWbmpStream, data, size);
  return 0;
}
