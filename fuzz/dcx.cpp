// Runs arbitrary bytes through the DCX reader (the last byte picks the page): parameters only, then full loads.
#include "fuzz/still_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::fuzz::RunStillReader(vantrel::ReadDcxStream, data, size);
  return 0;
}
