// Arbitrary bytes through content detection, the metafile loader (both passes of a transparent
// load at 256 pixels wide) and the WMF player on a small canvas with a small work budget.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "glue_fuzz_common.h"
#include "imaging/core/detect.h"
#include "imaging/core/metafile.h"
#include "imaging/formats/metafile_player.h"

// Fontconfig keeps its configuration for the life of the process once text is drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantrel::fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  {
    TIEMemoryStream probe(data, size);
    DetectStreamFormat(probe);
  }
  {
    const std::vector<uint8_t> bytes(data, data + size);
    TMetafileRequest request;
    request.Width = 256;
    request.Transparency = true;
    TIEBitmap bitmap;
    TIOParamsVals params;
    RasterizeMetafile(bytes, request, &bitmap, params);
  }
  {
    TMetaCanvas canvas(128, 128, TBGR{255, 255, 255});
    canvas.SetWorkLimit(uint64_t(4) << 20);
    PlayWmf(data, size, canvas);
    TIEBitmap bitmap;
    canvas.CopyTo(bitmap);
  }
  return 0;
}
