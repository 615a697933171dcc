// Loading one frame of a source file into a view, whatever kind of file holds it.
#pragma once

#include <filesystem>

#include "imaging/core/ioparams.h"
#include "imaging/frames/frame_source_cache.h"
#include "imaging/frames/work_view.h"

namespace vantrel {

// Loads frame `sourceIndex` of the file into the view's raster through its I/O object: TIFF,
// DCX and ICO pages and GIF frames (composed on the logical screen) by their index, AVI frames
// through the video calls, anything else as the file's single image. Returns true when a
// picture was loaded; on failure the I/O object's Aborting is set, its LoadOutcome and
// LoadDetail say why, and the view's picture must not be used. `cache` (optional) makes sequential GIF frame access linear.
bool LoadFrame(TWorkView& view, const std::filesystem::path& file, int sourceIndex,
               TFrameSourceCache* cache = nullptr);

// Asks readers that can decode at a reduced scale (JPEG at 1/2, 1/4 or 1/8) to do so as long as
// the picture stays at least twice width x height on both sides: the box reduction that follows
// still averages enough source pixels, and a large photograph decodes several times faster.
// The export, the preview and playback ask the same, so they show the same pixels.
void RequestDecodeScaleFor(TIOParamsVals& params, int width, int height);

}  // namespace vantrel
