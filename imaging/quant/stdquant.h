// Standard colour quantizer: a 32 x 32 x 32 histogram of the picture at 5 bits per channel,
// split box by box (largest error first, along the channel and position that give the
// smallest total error) until the requested number of boxes exists; each box's mean becomes
// a palette entry and a 32768-cell table maps every 5-bit cell to its box.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;

// Score of a channel that could not be split; successful scores are always far below it.
inline constexpr double FailedSplitScore = 17523.6;

// Channels of a box in this order.
enum : int { kBoxRed = 0, kBoxGreen = 1, kBoxBlue = 2 };

struct ColorBox {
  double error = 0;
  double mean[3] = {0, 0, 0};  // red, green, blue in 5-bit units
  uint64_t count = 0;
  uint64_t hist[3][32] = {};   // pixels per 5-bit level inside the box
  int lower[3] = {0, 0, 0};    // inclusive
  int upper[3] = {0, 0, 0};    // exclusive
};

class StdQuantizer {
 public:
  static constexpr int kCells = 32768;

  // Histogram of an ie24RGB picture, box 0 covering everything; no splitting yet.
  StdQuantizer(const TIEBitmap& source, int colours);

  // Splits until `colours` boxes exist or none can be split; returns the box count.
  int Split();
  void BoxStatistics(ColorBox& box) const;
  bool SplitBoxOnChannel(const ColorBox& box, int channel, ColorBox& left, ColorBox& right) const;
  bool SplitBox(int box, int other);
  void WritePalette(TBGR* palette, int entries) const;  // at most `entries` entries written
  void BuildCellTable();

  int Lookup(int32_t colour) const {
    const int cell = (((colour >> 16) & 0xFF) >> 3) * 1024 + (((colour >> 8) & 0xFF) >> 3) * 32 + ((colour & 0xFF) >> 3);
    return cell_to_box_[size_t(cell)];
  }

  int BoxCount() const { return box_count_; }
  const ColorBox& Box(int i) const { return boxes_[size_t(i)]; }
  int64_t TotalPixels() const { return total_pixels_; }
  uint64_t CellCount(int cell) const { return cell_histogram_[size_t(cell & (kCells - 1))]; }

 private:
  std::vector<uint64_t> cell_histogram_;
  std::vector<uint32_t> occupied_;  // per (red, green) row: bit b set when cell (r, g, b) has pixels
  std::vector<ColorBox> boxes_;
  std::vector<uint8_t> cell_to_box_;
  int64_t total_pixels_ = 0;
  int colours_ = 1;
  int box_count_ = 1;
};

// Builds on an ie24RGB picture and writes palette entries 0..box count - 1 (never more than
// paletteHigh + 1 of them); colours is clamped to 1..256.
std::unique_ptr<StdQuantizer> StandardBuild(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colours);
inline int StandardLookup(const StdQuantizer& state, int32_t colour) { return state.Lookup(colour); }

}  // namespace vantrel
