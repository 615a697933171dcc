/*
 * Turns the frame list into the exporter's input, keeping only checked entries and settling which
 * delay each one passes on.
 */
#include "imaging/frames/export.h"
#include "imaging/frames/frame_list.h"

namespace vantrel {

std::vector<TExportFrame> TickedExportFrames(const TFrameList& list) {
  std::vector<TExportFrame> frames;
  for (const TFrameRef& f : list.Frames()) {
    if (!f.Checked) continue;
    frames.push_back(TExportFrame{f.SourcePath, f.SourceIndex, f.OwnDelayMs ? f.OwnDelayMs : f.SourceDelayMs});
  }
  return frames;
}

}  // namespace vantrel
