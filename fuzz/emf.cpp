// Arbitrary bytes through the enhanced-metafile path: format detection, the metafile loader
// (both passes, with transparency) and the record player on a small canvas with a small work
// limit, so that expensive inputs are cut short rather than timing out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "glue_fuzz_common.h"
#include "imaging/core/detect.h"
#include "imaging/core/metafile.h"
#include "imaging/formats/metafile_player.h"

using namespace vantrel;

// Fontconfig keeps its configuration for the life of the process; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFuzzLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TIEMemoryStream stream(data, int64_t(size));
    DetectStreamFormat(stream);
  }
  const std::vector<uint8_t> bytes(data, data + size);
  {
    TIEBitmap bitmap;
    TIOParamsVals params;
    TMetafileRequest request;
    request.Width = 256;
    request.Transparency = true;
    RasterizeMetafile(bytes, request, &bitmap, params);
  }
  TMetaCanvas canvas(128, 128, TBGR{255, 255, 255});
  canvas.SetWorkLimit(uint64_t(4) << 20);
  PlayEmf(bytes.data(), bytes.size(), canvas);
  TIEBitmap bitmap;
  canvas.CopyTo(bitmap);
  return 0;
}
