// Variance-splitting colour quantizer (Wu's method): the picture's colours are counted in a
// histogram of reduced colours whose moments (count, sums of red, green and blue, sum of
// squares) are made cumulative, so the statistics of any box of the colour cube cost eight
// table reads. Starting from the whole cube, the box with the largest squared error is cut,
// at the plane that leaves the smallest total error, until the palette is full. Each box's
// mean becomes an entry; refinement passes then move every entry to the mean of the
// histogram cells nearest to it (k-means), and pixels map to the nearest entry by squared
// euclidean distance.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/types.h"
#include "imaging/quant/nearest_colour.h"

namespace vantrel {

class TIEBitmap;

class WuQuantizer {
 public:
  // Refinement passes the front-end asks for.
  static constexpr int kDefaultRefinePasses = 1;

  // Builds on an ie24RGB picture and writes palette entries 0..EntryCount() - 1 (at most
  // `colours`, clamped to 1..256; fewer when the picture has fewer separable colours).
  WuQuantizer(const TIEBitmap& source, TBGR* palette, int colours, int refinePasses = kDefaultRefinePasses);

  int EntryCount() const { return entries_; }
  // Palette index of a packed colour (bits 24-31 ignored): the nearest entry.
  int Lookup(int32_t colour) const { return nearest_->IndexOf(colour); }

 private:
  int entries_ = 0;
  std::unique_ptr<TNearestColour> nearest_;
};

}  // namespace vantrel
