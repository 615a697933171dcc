// Arbitrary bytes through content detection, then through the detected format's reader:
// parameters only and a full load.
#include <cstddef>
#include <cstdint>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"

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
