/*
 * Builds a palette by cutting a box of 5-bit colour cells into smaller and smaller boxes. The
 * constructor counts the pixels and puts them all in box 0; Split then repeatedly takes the box
 * with the largest error, tries a cut on each channel and keeps the one that leaves the least
 * error, with one half in place and the other at the end. Box i, palette entry i and table value i
 * belong together, which is how Lookup returns a palette index. WritePalette and BuildCellTable
 * read the finished boxes, so they have to run after Split.
 */
#include "imaging/quant/stdquant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/core/bitmap.h"

namespace vantrel {

namespace {

// Round half to even.
inline int RoundEven(double v) { return int(std::nearbyint(v)); }

inline int CellOf(int r5, int g5, int b5) { return r5 * 1024 + g5 * 32 + b5; }

// Bits lo..hi - 1 of a 32-bit mask.
inline uint32_t LevelMask(int lo, int hi) {
  lo = std::clamp(lo, 0, 32);
  hi = std::clamp(hi, 0, 32);
  if (lo >= hi) return 0;
  // The clamps and the early return keep both shift counts below 32, since shifting a 32-bit value
  // by 32 is undefined. For lo 3 and hi 6, 0x3F without 0x07 leaves 0x38, bits 3 to 5.
  const uint32_t upTo = hi == 32 ? ~0u : (1u << hi) - 1;
  return upTo & ~((1u << lo) - 1);
}

}  // namespace

StdQuantizer::StdQuantizer(const TIEBitmap& source, int colours)
    : cell_histogram_(kCells, 0),
      boxes_(size_t(std::clamp(colours, 1, 256))),
      cell_to_box_(kCells, 0),
      colours_(std::clamp(colours, 1, 256)) {
  // Sizes are kept whole (not truncated to 16 bits) and multiplied in 64 bits, so every pixel
  // of any picture counts.
  const int width = source.PixelFormat() == ie24RGB ? std::max(source.Width(), 0) : 0;
  // Another pixel format gets zero width and height, so box 0 stays empty with error 0 and Split
  // stops at one box.
  const int height = source.PixelFormat() == ie24RGB ? std::max(source.Height(), 0) : 0;
  ColorBox& box0 = boxes_[0];
  uint64_t* cells = cell_histogram_.data();
  int64_t counted = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = source.RowPointer(y);
    if (!p) break;
    for (int x = 0; x < width; ++x, p += 3) {
      const int b5 = p[0] >> 3, g5 = p[1] >> 3, r5 = p[2] >> 3;
      ++box0.hist[kBoxRed][r5];
      ++box0.hist[kBoxGreen][g5];
      ++box0.hist[kBoxBlue][b5];
      ++cells[CellOf(r5, g5, b5)];
    }
    counted += width;
  }
  total_pixels_ = counted;
  occupied_.assign(1024, 0);
  for (int rg = 0; rg < 1024; ++rg)
    for (int b = 0; b < 32; ++b)
      if (cells[rg * 32 + b] != 0) occupied_[size_t(rg)] |= 1u << b;
  for (int c = 0; c < 3; ++c) {
    box0.lower[c] = 0;
    box0.upper[c] = 32;
  }
  box0.count = uint64_t(counted);
  BoxStatistics(box0);
}

// Reads count, hist and the bounds, so they must be set first. Two pixels at levels 4 and 6 give
// s1 = 10, s2 = 52, mean 5 and a channel error of 52 - 25 * 2 = 2 before scaling.
void StdQuantizer::BoxStatistics(ColorBox& box) const {
  box.error = 0;
  if (box.count == 0) return;
  const double count = double(box.count);
  for (int c = 0; c < 3; ++c) {
    double s1 = 0, s2 = 0;
    const int lo = std::max(box.lower[c], 0), hi = std::min(box.upper[c], 32);
    for (int j = lo; j < hi; ++j) {
      const double h = double(box.hist[c][j]);
      s1 += double(j) * h;
      s2 += double(j * j) * h;
    }
    const double mean = s1 / count;
    box.mean[c] = mean;
    box.error += s2 - mean * mean * count;
  }
  // Dividing by the pixels of the picture, not of the box, keeps the errors of large and small
  // boxes comparable in Split.
  if (total_pixels_ > 0) box.error /= double(total_pixels_);
}

bool StdQuantizer::SplitBoxOnChannel(const ColorBox& box, int channel, ColorBox& left, ColorBox& right) const {
  const int lo = std::max(box.lower[channel], 0);
  const int hi = std::min(box.upper[channel], 32);
  if (hi - lo <= 1) return false;
  const double m = box.mean[channel];
  const uint64_t n = box.count;
  const uint64_t* h = box.hist[channel];

  // Cuts are tried only from halfway between lower bound and mean to halfway between mean and
  // upper bound: bounds 0 and 32 with mean 10 give levels 5 to 21.
  const int start = std::max(RoundEven((lo + m) * 0.5), lo);
  const int stop = std::min(RoundEven((hi + m) * 0.5), hi - 1);  // levels past hi - 1 hold nothing
  uint64_t count = 0;
  for (int j = lo; j < start; ++j) count += h[j];
  double partial = 0.0;
  double bestScore = -1.0;
  int bestPos = start;
  uint64_t bestCount = n;
  for (int e = start; e <= stop; ++e) {
    count += h[e];
    // The right half would be empty and n - count a zero divisor. If this happens at the first
    // level tried, bestCount is still n and the split is refused below.
    if (count >= n) break;
    partial += double(uint64_t(e) * h[e]) / double(n);
    const double d = m - partial;
    const double score = (double(count) / double(n - count)) * d * d;
    if (score > bestScore) {
      bestScore = score;
      bestPos = e;
      bestCount = count;
    }
  }

  const int boundary = bestPos + 1;
  left = box;
  right = box;
  left.count = bestCount;
  right.count = n - bestCount;
  if (left.count == 0 || right.count == 0) return false;
  left.upper[channel] = boundary;
  right.lower[channel] = boundary;

  // Left's histograms from the cells inside its bounds; right keeps the parent's minus those.
  // Only occupied cells are visited (most of a box is empty).
  std::memset(left.hist, 0, sizeof left.hist);
  const uint64_t* cells = cell_histogram_.data();
  const uint32_t blueMask = LevelMask(left.lower[kBoxBlue], left.upper[kBoxBlue]);
  for (int r = std::max(left.lower[kBoxRed], 0); r < std::min(left.upper[kBoxRed], 32); ++r) {
    for (int g = std::max(left.lower[kBoxGreen], 0); g < std::min(left.upper[kBoxGreen], 32); ++g) {
      const uint64_t* row = cells + CellOf(r, g, 0);
      for (uint32_t m = occupied_[size_t(r * 32 + g)] & blueMask; m != 0; m &= m - 1) {
        const int b = std::countr_zero(m);
        const uint64_t k = row[b];
        left.hist[kBoxRed][r] += k;
        left.hist[kBoxGreen][g] += k;
        left.hist[kBoxBlue][b] += k;
        // right began as a copy of the parent, which already counts these cells, so the unsigned
        // subtraction cannot wrap.
        right.hist[kBoxRed][r] -= k;
        right.hist[kBoxGreen][g] -= k;
        right.hist[kBoxBlue][b] -= k;
      }
    }
  }

  // Bounds shrink to the occupied levels.
  for (ColorBox* bx : {&left, &right}) {
    for (int c = 0; c < 3; ++c) {
      int lower = 32, largest = 0;
      for (int j = 0; j < 32; ++j) {
        if (bx->hist[c][j] == 0) continue;
        lower = std::min(lower, j);
        largest = j;
      }
      // Both halves hold pixels here, so an occupied level was found; levels 7 to 12 become bounds
      // 7 and 13.
      bx->lower[c] = lower;
      bx->upper[c] = largest + 1;
    }
  }
  BoxStatistics(left);
  BoxStatistics(right);
  return true;
}

bool StdQuantizer::SplitBox(int box, int other) {
  ColorBox& b = boxes_[size_t(box)];
  if (b.error == 0 || b.count == 0) {
    b.error = 0;
    return false;
  }
  ColorBox left[3], right[3];
  double score[3];
  for (int c = 0; c < 3; ++c)
    score[c] = SplitBoxOnChannel(b, c, left[c], right[c]) ? left[c].error + right[c].error : FailedSplitScore;

  // A real score stays below this limit: levels 0..31 have a variance of at most 15.5 * 15.5 per
  // channel, 720.75 over three.
  const double limit = FailedSplitScore;
  int chosen;
  if (score[kBoxRed] < limit && score[kBoxRed] <= score[kBoxGreen] && score[kBoxRed] <= score[kBoxBlue])
    chosen = kBoxRed;
  else if (score[kBoxGreen] < limit && score[kBoxGreen] <= score[kBoxRed] && score[kBoxGreen] <= score[kBoxBlue])
    chosen = kBoxGreen;
  else if (score[kBoxBlue] < limit)
    chosen = kBoxBlue;
  else {
    // Zeroing the error keeps Split from picking this box again; otherwise its loop would never
    // end.
    b.error = 0;
    return false;
  }
  boxes_[size_t(box)] = left[chosen];
  boxes_[size_t(other)] = right[chosen];
  return true;
}

int StdQuantizer::Split() {
  int n = 1;
  while (n < colours_) {
    int which = -1;
    double largest = 0;
    for (int i = 0; i < n; ++i) {
      if (boxes_[size_t(i)].error > largest) {
        largest = boxes_[size_t(i)].error;
        which = i;
      }
    }
    if (which < 0) break;
    // A refused split leaves n alone, and the next round looks for another box.
    if (SplitBox(which, n)) ++n;
  }
  box_count_ = n;
  return n;
}

void StdQuantizer::WritePalette(TBGR* palette, int entries) const {
  if (!palette) return;
  const int count = std::min(box_count_, entries);
  for (int i = 0; i < count; ++i) {
    const ColorBox& b = boxes_[size_t(i)];
    // Means go back to 8 bits by a shift, so level 31 becomes 248, and a mean of 12.5 rounds to 12
    // and gives 96.
    palette[i] = TBGR{uint8_t(std::clamp(RoundEven(b.mean[kBoxBlue]), 0, 31) << 3),
                      uint8_t(std::clamp(RoundEven(b.mean[kBoxGreen]), 0, 31) << 3),
                      uint8_t(std::clamp(RoundEven(b.mean[kBoxRed]), 0, 31) << 3)};
  }
}

// Boxes do not overlap, so their order does not matter. Cells outside the shrunken bounds hold no
// pixels and keep box 0.
void StdQuantizer::BuildCellTable() {
  for (int i = 0; i < box_count_; ++i) {
    const ColorBox& bx = boxes_[size_t(i)];
    for (int r = std::max(bx.lower[kBoxRed], 0); r < std::min(bx.upper[kBoxRed], 32); ++r)
      for (int g = std::max(bx.lower[kBoxGreen], 0); g < std::min(bx.upper[kBoxGreen], 32); ++g)
        for (int b = std::max(bx.lower[kBoxBlue], 0); b < std::min(bx.upper[kBoxBlue], 32); ++b)
          cell_to_box_[size_t(CellOf(r, g, b))] = uint8_t(i);
  }
}

std::unique_ptr<StdQuantizer> StandardBuild(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colours) {
  // Never more boxes than palette entries to hold them.
  colours = std::clamp(std::min(colours, paletteHigh + 1), 1, 256);
  auto state = std::make_unique<StdQuantizer>(source, colours);
  state->Split();
  // With a negative paletteHigh one box is still built, but no entry is written.
  state->WritePalette(palette, std::max(paletteHigh + 1, 0));
  state->BuildCellTable();
  return state;
}

}  // namespace vantrel
