#include "imaging/quant/nearest_colour.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vantrel {

namespace {

constexpr int kCellWidth = 256 / TNearestColour::kCellsPerSide;

// Squared distances from v to the closest and the farthest value of [lo, lo + kCellWidth - 1]
// (branch-free, so the loops over all entries vectorise).
inline int32_t AxisNear(int32_t v, int32_t lo) {
  const int32_t d = std::max(lo - v, 0) + std::max(v - (lo + kCellWidth - 1), 0);
  return d * d;
}
inline int32_t AxisFar(int32_t v, int32_t lo) {
  const int32_t d = std::max(v - lo, lo + kCellWidth - 1 - v);
  return d * d;
}

}  // namespace

TNearestColour::TNearestColour(const TBGR* palette, int count, const std::vector<uint8_t>* usedCells)
    : count_(std::clamp(count, 1, 256)) {
  r_.resize(size_t(count_));
  g_.resize(size_t(count_));
  b_.resize(size_t(count_));
  for (int i = 0; i < count_; ++i) {
    r_[size_t(i)] = palette[i].r;
    g_[size_t(i)] = palette[i].g;
    b_[size_t(i)] = palette[i].b;
  }
  start_.assign(size_t(kCells) + 1, 0);
  built_.assign(size_t(kCells), 0);
  for (int cell = 0; cell < kCells; ++cell) {
    start_[size_t(cell)] = uint32_t(members_.size());
    if (!usedCells || (*usedCells)[size_t(cell)]) BuildCell(cell);
  }
  start_[size_t(kCells)] = uint32_t(members_.size());
}

void TNearestColour::BuildCell(int cell) {
  const int lr = (cell >> (2 * kCellBits)) * kCellWidth;
  const int lg = ((cell >> kCellBits) & (kCellsPerSide - 1)) * kCellWidth;
  const int lb = (cell & (kCellsPerSide - 1)) * kCellWidth;
  // No colour of the cell is farther than `limit` from its nearest entry, so an entry whose
  // closest approach to the cell exceeds it is never the answer.
  const int32_t* r = r_.data();
  const int32_t* g = g_.data();
  const int32_t* b = b_.data();
  int32_t near[256];
  int32_t limit = INT32_MAX;
  for (int i = 0; i < count_; ++i) {
    limit = std::min(limit, AxisFar(r[i], lr) + AxisFar(g[i], lg) + AxisFar(b[i], lb));
    near[i] = AxisNear(r[i], lr) + AxisNear(g[i], lg) + AxisNear(b[i], lb);
  }
  // Nearest to the cell first (equal distances in index order), so a search can stop at the
  // first member that cannot beat what it has: an insertion sort, the lists being short.
  const size_t first = members_.size();
  for (int i = 0; i < count_; ++i) {
    if (near[i] > limit) continue;
    members_.push_back(uint8_t(i));
    lowest_.push_back(near[i]);
    for (size_t j = members_.size() - 1; j > first && lowest_[j - 1] > lowest_[j]; --j) {
      std::swap(lowest_[j - 1], lowest_[j]);
      std::swap(members_[j - 1], members_[j]);
    }
  }
  built_[size_t(cell)] = 1;
}

int TNearestColour::ScoreAll(int r, int g, int b) const {
  int best = 0;
  int bestDist = INT_MAX;
  for (int i = 0; i < count_; ++i) {
    const size_t k = size_t(i);
    const int dr = r_[k] - r, dg = g_[k] - g, db = b_[k] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int TNearestColour::IndexOf(int r, int g, int b) const {
  const int cell = CellOf(r, g, b);
  if (!built_[size_t(cell)]) return ScoreAll(r, g, b);
  int best = 0;
  int bestDist = INT_MAX;
  const uint32_t end = start_[size_t(cell) + 1];
  for (uint32_t j = start_[size_t(cell)]; j < end; ++j) {
    if (lowest_[j] > bestDist) break;
    const size_t k = members_[j];
    const int dr = r_[k] - r, dg = g_[k] - g, db = b_[k] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist || (d == bestDist && int(k) < best)) {
      bestDist = d;
      best = int(k);
    }
  }
  return best;
}

}  // namespace vantrel
