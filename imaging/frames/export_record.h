// What both export roads (the pipeline and the frame-at-a-time road) share about one frame:
// how a load leaves the carried record, and why a frame is left out.
#pragma once

#include <climits>
#include <filesystem>
#include <string>

#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"
#include "imaging/core/ioparams.h"

namespace vantrel {

// Marks a depth no reader wrote, to tell a load that sets SampleBits from one that keeps it.
inline constexpr int kSampleBitsUnset = INT_MIN;

// What a load changed in the record, as far as writing the frame depends on it.
struct TLoadEffect {
  bool gif = false;            // read by the GIF reader: it set every GIF field...
  bool gifBackground = false;  // ...the background colour only when the file has a global table
  bool sampleBits = false;
};

// The record the frame is written with: the carried record as the GIF loader or another
// reader leaves it after a load into it.
void ApplyLoadEffect(const TIOParamsVals& loaded, const TLoadEffect& effect, TIOParamsVals& carried);

// Why a frame's source could not be loaded: the file system's answer, else the reason the
// reader gave `io` ("truncated file: JPEG: premature end of data").
std::string LoadFailureReason(const std::filesystem::path& file, const TImageIO& io);

// Why a prepared picture cannot be written as a frame; empty when it can.
std::string UnwritableReason(const TIEBitmap& image);

}  // namespace vantrel
