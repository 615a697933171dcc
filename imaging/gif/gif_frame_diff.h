// Differencing of animation frames against what a viewer shows at that moment, so that a frame
// stores only what changed: the changed rectangle, with unchanged pixels transparent.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gif/gif_writer.h"

namespace vantrel {

// How one frame is written, relative to the frames before it.
struct TGifFramePlan {
  // The frame before must be written whole with its own disposal (which clears it); otherwise
  // it is left in place (disposal 1) for this frame to draw over.
  bool wholeBefore = true;
  // Written as built; otherwise `changed` is written at (left, top) with disposal 1.
  bool whole = true;
  TGifFrameData changed;
  int left = 0, top = 0;
};

// Takes the built frames in file order and keeps the one picture the viewer shows after the
// last of them. Only frames that cover the whole screen (at the top left, restoring to
// background afterwards) are differenced; the first frame that does not ends differencing for
// the rest of the file, which is then written exactly as built.
class TGifFrameDiffer {
 public:
  TGifFramePlan Next(const TGifFrameData& frame, bool coversScreen);

  // The first frame has transparent pixels: a loop back to it needs a cleared screen.
  bool FirstHasTransparency() const { return firstTransparent_; }
  // Frames are still being differenced.
  bool InStep() const { return inStep_; }

 private:
  std::vector<uint32_t> shown_;  // 0: transparent, else 0xFF000000 | RGB
  int width_ = 0, height_ = 0;
  bool started_ = false;
  bool inStep_ = true;
  bool firstTransparent_ = false;
};

}  // namespace vantrel
