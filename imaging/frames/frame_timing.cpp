/*
 * Rounds and scales frame delays, and turns tick marks into lists of frame indices that a caller
 * can follow to rearrange its frames.
 */
#include "imaging/frames/frame_timing.h"

#include <algorithm>
#include <cmath>

#include "imaging/frames/output_options.h"

namespace vantrel {

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

int GifDelayFromMs(int ms) { return RoundHalfEven(double(ms) / 10.0); }

int ScaledDelayMs(int ms, double speed) {
  speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  // Clamping happens while the value is still a double, so the cast to int stays in range: 100 ms
  // at speed 3 gives 33, at speed 100 it gives 1 and is raised to kMinDelayMs.
  const double scaled = std::round(double(ms) / speed);
  return int(std::clamp(scaled, double(kMinDelayMs), double(kMaxDelayMs)));
}

std::vector<int> ReverseCheckedOrder(const std::vector<bool>& checked) {
  std::vector<int> order(checked.size());
  std::vector<int> ticked;
  for (int i = 0; i < int(checked.size()); ++i) {
    order[size_t(i)] = i;
    if (checked[size_t(i)]) ticked.push_back(i);
  }
  // Ticked slots swap from both ends: with 1, 3 and 4 ticked out of five, the order is 0 4 2 3 1.
  for (size_t k = 0; k < ticked.size(); ++k) order[size_t(ticked[k])] = ticked[ticked.size() - 1 - k];
  return order;
}

std::vector<int> PingPongOrder(const std::vector<bool>& checked) {
  std::vector<int> ticked;
  for (int i = 0; i < int(checked.size()); ++i)
    if (checked[size_t(i)]) ticked.push_back(i);
  std::vector<int> order;
  order.reserve(checked.size() + ticked.size());
  for (int i = 0; i < int(checked.size()); ++i) {
    order.push_back(i);
    // The size test comes first because back() needs a non-empty list and size() - 2 would wrap
    // around below two.
    if (ticked.size() >= 3 && i == ticked.back())
      for (size_t k = ticked.size() - 2; k >= 1; --k) order.push_back(ticked[k]);
  }
  return order;
}

}  // namespace vantrel
