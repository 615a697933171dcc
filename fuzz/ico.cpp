// Arbitrary bytes straight through the icon and cursor readers: several images of the
// directory, native and converted rasters, headerless images, parameters only.
#include <cstddef>
#include <cstdint>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  {
    // Counting gets its own stream, so the loads below don't depend on where it leaves the
    // position.
    TIEMemoryStream stream(data, size);
    IcoImageCount(stream);
  }
  // Frames 1 and 2 are requested whatever the directory holds, so inputs with fewer images also
  // exercise an index past the end.
  struct Mode {
    bool cursor, native, headerless, paramsOnly;
    int frame;
  } modes[] = {{false, false, false, false, 0}, {false, true, false, false, 1}, {false, false, false, false, 2},
               {true, false, false, false, 0},  {true, false, false, false, 1}, {false, false, true, false, 0},
               {true, false, true, false, 0},   {false, false, false, true, 0}, {true, false, false, true, 0}};
  for (const Mode& m : modes) {
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params().NativePixelFormat = m.native;
    io.Params().BmpHeaderless = m.headerless;
    io.Params().SetFrameIndex(m.frame);
    // A new stream per mode starts every run at the first byte.
    TIEMemoryStream stream(data, size);
    // paramsOnly is tested first because both kinds share that call and differ only in the format
    // code; full loads have separate entry points.
    if (m.paramsOnly) io.ParamsFromStreamFormat(stream, m.cursor ? fmtCUR : fmtICO);
    else if (m.cursor) io.LoadCURStream(stream);
    else io.LoadICOStream(stream);
  }
  return 0;
}
