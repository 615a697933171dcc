// Runs arbitrary bytes through the PSD reader: parameters only, full loads (converted, native and
// with the thumbnail request) and the layer interface with every layer requested.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "imaging/core/readers.h"
#include "imaging/formats/psd_reader.h"

using namespace vantrel;

namespace {

enum class Mode { ParamsOnly, Full, Native, Thumbnail, Layers };

void Run(const uint8_t* data, size_t size, Mode mode) {
  TIEMemoryStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params;
  params.NativePixelFormat = mode == Mode::Native;
  params.PsdUseEmbeddedThumbnail = mode == Mode::Thumbnail;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  if (mode == Mode::Layers) {
    TPsdLayerList layers;
    ReadPsdStream(stream, &bitmap, params, &layers, true, progress);
    ApplyPsdSingleLayerTransparency(bitmap, layers, params);
    return;
  }
  ReadPsdStream(stream, bitmap, params, mode == Mode::ParamsOnly, progress, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (Mode m : {Mode::ParamsOnly, Mode::Full, Mode::Native, Mode::Thumbnail, Mode::Layers}) Run(data, size, m);
  return 0;
}
