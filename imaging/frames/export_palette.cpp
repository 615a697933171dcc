#include "imaging/frames/export_palette.h"

#include "imaging/frames/export_pipeline.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {

void ApplyPaletteOptions(const TOutputOptions& options, TIOParamsVals& params) {
  params.QuantizerChoice = options.Quality == TQuality::Best ? TQuantizerChoice::Variance : TQuantizerChoice::BySize;
  params.Dither = options.Dither;
}

bool BuildFramePalette(TIEBitmap& image, TIOParamsVals& params, bool first, TGifWorkingImage& work,
                       TGifFrameData& data) {
  return PrepareGifWorkingImage(image, params, !first, work) && BuildGifFrameData(work, image, params, data);
}

// Frame p takes the palette of the frame before it when that costs it little, decided
// strictly in list order (frames left out pass with no indices); the measuring before runs
// in parallel. False when the export is stopping.
bool TExportPipeline::ChoosePaletteInTurn(int p, const TIEBitmap& picture, bool first, TGifFrameData& data) {
  const bool present = !data.indices.empty();
  const bool carrying = options_.Output.Quality == TQuality::Best && present;
  const bool measured = carrying && data.reducedPalette;
  TPaletteUse use;
  if (measured) use = MeasurePaletteUse(picture, data);
  {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return stop_ || paletted_ == p; });
    if (stop_) return false;
  }
  TPaletteChoice choice;
  if (carrying) choice = carrier_.Next(data, measured ? &use : nullptr, measured ? &picture : nullptr, first);
  {
    std::lock_guard<std::mutex> lk(m_);
    ++paletted_;
  }
  cv_.notify_all();
  if (choice.carried) {
    data.indices = std::move(choice.indices);
    data.table = std::move(choice.table);
  }
  // Unoptimised files give every frame after the first a local table, as insertion does.
  data.globalTable = optimising_ && choice.globalTable;
  return true;
}

}  // namespace vantrel
