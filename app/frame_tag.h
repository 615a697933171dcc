// The record attached to each thumbnail of the frame list.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel::app {

struct FrameTag {
  uint8_t Checked = 1;      // 1: the frame is exported and played
  int32_t SourceIndex = 0;  // page, image or frame number inside the source file
  std::optional<int> SourceDelayMs;  // the delay its source gives it (GIF and video frames)
  std::optional<int> OwnDelayMs;     // a delay the user gave it
};

}  // namespace vantrel::app
