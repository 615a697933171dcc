// The size and delay a source file suggests for the output, read without its pixels where
// the format allows.
#pragma once

#include <filesystem>

#include "imaging/core/ioparams.h"
#include "imaging/frames/work_view.h"

namespace vantrel {

// What a frame's source file suggests for the output: its size and, for an animated GIF
// frame with a delay (or a video), the frame delay in milliseconds (0 when it has none).
struct TSizeAndDelay {
  int Width = 0;
  int Height = 0;
  int DelayMs = 0;
  int FileFormat = 0;
};

// The size a picture is shown at: a GIF frame's animation screen (what an export of it writes),
// else the picture's own size.
void ShownSize(const TIOParamsVals& params, int& width, int& height);

// Reads the source's parameters (no pixels) into the view's record. False when the file
// cannot be read; `out` is then untouched. The size is the shown size.
bool GetSizeAndDelay(TWorkView& view, const std::filesystem::path& file, int sourceIndex, TSizeAndDelay& out);

}  // namespace vantrel
