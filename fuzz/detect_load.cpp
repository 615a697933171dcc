// Arbitrary bytes through content detection, then through the detected format's reader:
// parameters only and a full load.
#include <cstddef>
#include <cstdint>

#include "fuzz/glue_fuzz_common.h"
#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"

// Metafile text starts fontconfig, which keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The smaller decode limits keep library decoders and metafile drawing fast.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantrel::fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  TIEMemoryStream probe(data, size);
  const int code = DetectStreamFormat(probe);
  if (probe.Position() != 0) __builtin_trap();
  const TIEFileFormatInfo* entry = FormatByCode(code);
  if (!entry || !entry->ReadProc) return 0;
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  {
    TIEMemoryStream stream(data, size);
    io.ParamsFromStreamFormat(stream, code);
  }
  for (bool native : {false, true}) {
    io.SetNativePixelFormat(native);
    TIEMemoryStream stream(data, size);
    io.LoadFromStreamFormat(stream, code);
  }
  return 0;
}
