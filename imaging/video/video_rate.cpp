#include "imaging/video/video_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel {

namespace {

// Milliseconds at time `ms`, rounded to whole hundredths of a second.
int64_t HundredthsAt(double ms) { return int64_t(std::llround(ms / 10.0)); }

}  // namespace

std::vector<TVideoTake> VideoFramesAtRate(int count, double frameMs, double fps, int limit) {
  std::vector<TVideoTake> takes;
  if (count <= 0 || limit <= 0) return takes;
  if (!(frameMs > 0) || !std::isfinite(frameMs)) frameMs = 0;
  // The step between taken frames, in milliseconds; never shorter than one frame.
  double step = fps > 0 && std::isfinite(fps) ? 1000.0 / fps : 0;
  if (step <= frameMs) step = frameMs;
  const bool everyFrame = step == frameMs;
  takes.reserve(size_t(std::min(count, limit)));
  for (int64_t k = 0; int(takes.size()) < limit; ++k) {
    const int64_t index = everyFrame ? k : frameMs > 0 ? std::llround(double(k) * step / frameMs) : k;
    if (index >= count) break;
    const int64_t shown = HundredthsAt(double(k + 1) * step) - HundredthsAt(double(k) * step);
    takes.push_back(TVideoTake{int(index), int(std::min<int64_t>(shown * 10, INT32_MAX))});
  }
  return takes;
}

double DefaultVideoFps(double frameMs) {
  if (!(frameMs > 0) || !std::isfinite(frameMs)) return kDefaultVideoFpsCap;
  return std::min(1000.0 / frameMs, kDefaultVideoFpsCap);
}

}  // namespace vantrel
