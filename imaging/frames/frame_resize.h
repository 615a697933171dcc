// Bringing a loaded picture to the output size.
#pragma once

#include "imaging/frames/output_options.h"
#include "imaging/frames/work_view.h"

namespace vantrel {

// Brings the view's picture to width x height in the given mode; `removeAlpha` blends the
// alpha plane over the view's background (white) and drops it. `restore` first goes back to
// the picture as loaded (the oldest undo entry), for a preview whose options changed.
void PrepareFrame(TWorkView& view, int width, int height, int sizeMode, bool removeAlpha, bool restore);

}  // namespace vantrel
