// How large the GIF of a frame list will be, without writing it: a few of its frames are
// exported for real and the rest are taken to cost what those did.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/frames/export.h"

namespace vantrel {

// Frames exported to estimate a list: the first few, one after the other, so that what stays
// unchanged from frame to frame is counted as the real export counts it.
inline constexpr int kEstimateSampleFrames = 3;

// The bytes ExportGif would write for `frames` with `options` (its Cancel is honoured; its
// progress and record are not used). Empty when no sampled frame could be written or the
// estimate was cancelled.
std::optional<int64_t> EstimateGifBytes(const std::vector<TExportFrame>& frames, const TExportOptions& options);

}  // namespace vantrel
