// Arbitrary bytes straight through the BMP reader with each of its switches.
#include <cstddef>
#include <cstdint>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  // Each row is one run: plain, native with alpha, headerless with alpha, then parameters only.
  struct Mode {
    bool native, alpha, headerless, paramsOnly;
  } modes[] = {{false, false, false, false}, {true, true, false, false}, {false, true, true, false},
               {false, false, false, true}};
  for (const Mode& m : modes) {
    // Bitmap, reader and stream are built anew for each mode, so neither settings nor a moved
    // stream position carry over into the next run.
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params().NativePixelFormat = m.native;
    io.Params().BmpAlpha = m.alpha;
    io.Params().BmpHeaderless = m.headerless;
    TIEMemoryStream stream(data, size);
    if (m.paramsOnly) io.ParamsFromStreamFormat(stream, fmtBMP);
    else io.LoadBMPStream(stream);
  }
  return 0;
}
