// Runs arbitrary bytes through the PCX reader: parameters only, then full loads (with and without mask and native formats).
#include "fuzz/still_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::fuzz::RunStillReader(vantrel::ReadPcxStream, data, size);
  return 0;
}
