// Timing and order edits of a frame list: each frame's delay (its own, its source's or the
// output's setting), speed scaling, and the reverse and ping-pong orders of the ticked frames.
// The orders are plans of old indices, so any list kept in step with the frames can follow them.
#pragma once

#include <optional>
#include <vector>

namespace vantrel {

// Speed factors the list accepts (2: twice as fast).
inline constexpr double kMinSpeed = 0.01;
inline constexpr double kMaxSpeed = 100.0;

// The delay a frame is shown and written with: the one the user gave it, else the one its
// source gives (GIF and video frames), else the output's delay setting.
inline int EffectiveDelayMs(std::optional<int> ownMs, std::optional<int> sourceMs, int settingMs) {
  return ownMs ? *ownMs : sourceMs ? *sourceMs : settingMs;
}

// Milliseconds to GIF hundredths of a second, rounded half to even (150 -> 15, 25 -> 2, 35 -> 4).
int GifDelayFromMs(int ms);

// Round to nearest, halves to even.
int RoundHalfEven(double v);

// `ms` divided by `speed`, kept within the delays a GIF frame can be given from the options.
int ScaledDelayMs(int ms, double speed);

// The ticked frames in reverse order, each unticked frame staying where it is.
std::vector<int> ReverseCheckedOrder(const std::vector<bool>& checked);

// Every frame, then the ticked frames back again from the last but one to the second, placed
// right after the last ticked frame (a loop of A B C D plays A B C D C B). An index occurs
// twice for each copy; with fewer than three ticked frames nothing is added.
std::vector<int> PingPongOrder(const std::vector<bool>& checked);

}  // namespace vantrel
