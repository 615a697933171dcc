#include "imaging/quant/nearest_colour.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>

namespace vantrel {

namespace {

constexpr int kCellWidth = 256 / TNearestColour::kCellsPerSide;

// Squared distances from v to the closest and the farthest value of [lo, lo + kCellWidth - 1].
inline int AxisNear(int v, int lo) {
  const int hi = lo + kCellWidth - 1;
  const int d = v < lo ? lo - v : v > hi ? v - hi : 0;
  return d * d;
}
inline int AxisFar(int v, int lo) {
  const int d = std::max(std::abs(v - lo), std::abs(v - (lo + kCellWidth - 1)));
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
  int limit = INT_MAX;
  for (int i = 0; i < count_; ++i) {
    const size_t k = size_t(i);
    limit = std::min(limit, AxisFar(r_[k], lr) + AxisFar(g_[k], lg) + AxisFar(b_[k], lb));
  }
  const size_t first = members_.size();
  for (int i = 0; i < count_; ++i) {
    const size_t k = size_t(i);
    const int near = AxisNear(r_[k], lr) + AxisNear(g_[k], lg) + AxisNear(b_[k], lb);
    if (near <= limit) {
      members_.push_back(uint8_t(i));
      lowest_.push_back(near);
    }
  }
  // Nearest to the cell first (stable: equal distances keep index order), so a search can
  // stop at the first member that cannot beat what it has.
  std::vector<size_t> order(members_.size() - first);
  std::iota(order.begin(), order.end(), first);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lowest_[a] < lowest_[b]; });
  std::vector<uint8_t> m(order.size());
  std::vector<int32_t> l(order.size());
  for (size_t j = 0; j < order.size(); ++j) {
    m[j] = members_[order[j]];
    l[j] = lowest_[order[j]];
  }
  std::copy(m.begin(), m.end(), members_.begin() + ptrdiff_t(first));
  std::copy(l.begin(), l.end(), lowest_.begin() + ptrdiff_t(first));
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
