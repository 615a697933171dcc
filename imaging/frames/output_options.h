// What the output asks of every frame: its size, how a picture is brought to it, the delay
// of frames that have none, and how true-colour frames get their palettes.
#pragma once

#include <cstdint>

#include "imaging/core/params/palette_params.h"

namespace vantrel {

// Resize modes (the window's radio group index).
enum TSizeMode : int {
  smStretch = 0,  // scale to exactly the output size
  smFit = 1,      // scale to fit inside, pad with transparent background
  smCut = 2,      // scale to cover, crop the overflow equally from both sides
};

// Output sizes the options allow.
inline constexpr int kMinOutputSide = 1;
inline constexpr int kMaxOutputSide = 2000;
inline constexpr int kMinDelayMs = 10;
inline constexpr int kMaxDelayMs = 1000000;

// How true-colour frames get their palettes.
enum class TQuality : uint8_t {
  Best,     // variance-splitting palettes, nearest colours by euclidean distance
  Classic,  // the neural net (the standard quantizer below 128 colours), as files were always made
};

struct TOutputOptions {
  int Width = 1;
  int Height = 1;
  int SizeMode = smStretch;
  bool RemoveAlpha = false;
  int DelayMs = 200;  // for frames whose source gives no delay and that have none of their own
  TQuality Quality = TQuality::Best;
  TDither Dither = TDither::None;
  // Frames after the first store only what changed (best quality only; classic writes whole frames).
  bool Optimise = true;
};

}  // namespace vantrel
