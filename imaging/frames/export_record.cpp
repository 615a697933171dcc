/*
 * Settles which GIF fields and sample depth a load hands on to the carried record, and words the
 * reason when a frame cannot be loaded or written.
 */
#include "imaging/frames/export_record.h"

#include "imaging/gif/gif_layout.h"

namespace vantrel {

void ApplyLoadEffect(const TIOParamsVals& loaded, const TLoadEffect& effect, TIOParamsVals& carried) {
  if (effect.gif) {
    // The assignment below replaces the whole GIF part of the record at once, so the background
    // and the two procs are set aside first. The procs go back after any GIF load, the background
    // only when the load did not set one.
    const TBGR background = carried.GifBackgroundColor;
    const TGifDecoderProc decoder = carried.GifDecoderProc;
    const TGifEncoderProc encoder = carried.GifEncoderProc;
    static_cast<GifParamsFields&>(carried) = static_cast<const GifParamsFields&>(loaded);
    if (!effect.gifBackground) carried.GifBackgroundColor = background;
    carried.GifDecoderProc = decoder;
    carried.GifEncoderProc = encoder;
  }
  if (effect.sampleBits) carried.SampleBits = loaded.SampleBits;
}

std::string LoadFailureReason(const std::filesystem::path& file, const TImageIO& io) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return "no such file";
  if (!std::filesystem::is_regular_file(file, ec)) return "not a file";
  const TLoadOutcome outcome = io.LoadOutcome();
  if ((outcome == TLoadOutcome::Failed && io.LoadDetail().empty()) || outcome == TLoadOutcome::Done)
    return "could not be read";
  return DescribeLoadOutcome(outcome, io.LoadDetail());
}

std::string UnwritableReason(const TIEBitmap& image) {
  // An empty string means the picture can be written.
  if (!image.HasPixels()) return "has no pixels";
  if (!GifSidesFit(image.Width(), image.Height())) return "is too large for a GIF";
  return {};
}

}  // namespace vantrel
