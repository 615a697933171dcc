// Lets a quantised frame's indices follow the LZW coder's strings where the eye cannot tell:
// a pixel may take another palette colour, almost as close to its true colour as the nearest
// one, when that colour continues the string being coded. Fewer, longer codes; smaller files.
#pragma once

#include <cstdint>

#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;

// How much farther than the nearest colour a substitute may be. Distances are squared
// R, G, B differences summed; a substitute at distance d is taken when
// d <= nearest + max(slack, ofMeanError * the frame's mean distance to its nearest colours),
// so a frame that is already coarse gives a little more, and a faithful one almost nothing.
struct TLzwChoiceTolerance {
  int32_t slack = 1;
  float ofMeanError = 0.5f;
};

// Re-chooses indices of an ie24RGB picture coded non-interlaced with palette `pal`
// (`colorCount` colours; indices at or above it, such as a transparent slot, are never changed
// nor given). `indices` holds the nearest colours on entry. The dictionary it follows is the
// one LzwEncodeImage builds for `bitsPerPixel`, so the coder then finds the longer strings.
void ChooseIndicesForLzw(const TIEBitmap& picture, const TBGR* pal, int colorCount, int bitsPerPixel,
                         TLzwChoiceTolerance tolerance, uint8_t* indices);

}  // namespace vantrel
