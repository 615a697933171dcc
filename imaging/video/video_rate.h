// Taking a video's frames at a chosen rate: which frames, and how long each one shows.
#pragma once

#include <vector>

namespace vantrel {

// The rate the window offers for a video by default: its own, at most this.
inline constexpr double kDefaultVideoFpsCap = 15.0;
// Rates a user may choose.
inline constexpr double kMinVideoFps = 0.1;
inline constexpr double kMaxVideoFps = 100.0;

struct TVideoTake {
  int Index = 0;    // frame number in the video
  int DelayMs = 0;  // time to the next frame taken, in whole hundredths of a second
};

// The frames of a video of `count` frames, `frameMs` apart, taken at `fps` frames per second:
// at each step the frame that starts nearest to it. Delays are whole hundredths (what a GIF
// stores) chosen so that their running sum stays within 5 ms of the video's clock. `fps` <= 0,
// or at or above the video's own rate: every frame. At most `limit` frames.
std::vector<TVideoTake> VideoFramesAtRate(int count, double frameMs, double fps, int limit);

// The video's own rate from its frame duration, at most kDefaultVideoFpsCap.
double DefaultVideoFps(double frameMs);

}  // namespace vantrel
