#include "imaging/quant/wuquant.h"

#include <algorithm>
#include <array>

#include "imaging/core/bitmap.h"

namespace vantrel {

namespace {

// Histogram resolution: bits kept of each channel. Entries are means of the real colours,
// so this only limits where boxes can be cut; pictures of fewer pixels than
// kFineHistogramPixels take the coarser table, whose set-up costs an eighth.
constexpr int kMaxBits = 6;
constexpr int kCoarseBits = 5;
constexpr int64_t kFineHistogramPixels = 65536;
constexpr int kMaxSide = (1 << kMaxBits) + 1;  // index 0 is the empty plane below level 1
// Pictures with at most this many distinct colours are refined on the colours themselves;
// those with at most kFewColours of them with more passes.
constexpr size_t kMaxRefinedColours = 32768;
constexpr size_t kFewColours = 4096;
constexpr int kFewColourRefinePasses = 3;

struct Moment {
  int64_t w = 0, r = 0, g = 0, b = 0, m2 = 0;
  Moment& operator+=(const Moment& o) {
    w += o.w, r += o.r, g += o.g, b += o.b, m2 += o.m2;
    return *this;
  }
  Moment& operator-=(const Moment& o) {
    w -= o.w, r -= o.r, g -= o.g, b -= o.b, m2 -= o.m2;
    return *this;
  }
  friend Moment operator-(Moment a, const Moment& o) { return a -= o; }
  // Sum of squared distances to the mean, less the sum of squares: minimising the error of a
  // cut is maximising this over its two halves.
  double SquaredMeanMass() const {
    if (w == 0) return 0;
    return (double(r) * double(r) + double(g) * double(g) + double(b) * double(b)) / double(w);
  }
  double Error() const { return double(m2) - SquaredMeanMass(); }
};

// A box of histogram levels: lower bounds exclusive, upper bounds inclusive.
struct Box {
  std::array<int, 3> lo{0, 0, 0};
  std::array<int, 3> hi{0, 0, 0};
  int Cells() const { return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]); }
};

// An occupied histogram cell before the moments are made cumulative.
struct Cell {
  int64_t w, r, g, b;
  int nearestCell;  // its cell in TNearestColour's grid
};

class MomentTable {
 public:
  explicit MomentTable(int bits)
      : bits_(bits), levels_(1 << bits), side_(levels_ + 1), m_(size_t(side_) * size_t(side_) * size_t(side_)) {}

  Box Whole() const {
    Box b;
    b.hi = {levels_, levels_, levels_};
    return b;
  }

  void Count(const TIEBitmap& source) {
    const int width = source.Width();
    for (int y = 0; y < source.Height(); ++y) {
      const uint8_t* p = source.RowPointer(y);
      if (!p) break;
      for (int x = 0; x < width; ++x, p += 3) {
        const int b = p[0], g = p[1], r = p[2];
        Moment& m = At((r >> (8 - bits_)) + 1, (g >> (8 - bits_)) + 1, (b >> (8 - bits_)) + 1);
        m.w += 1;
        m.r += r;
        m.g += g;
        m.b += b;
        m.m2 += r * r + g * g + b * b;
      }
    }
  }

  std::vector<Cell> OccupiedCells() const {
    std::vector<Cell> cells;
    const int shift = 8 - bits_;
    for (int r = 1; r <= levels_; ++r)
      for (int g = 1; g <= levels_; ++g)
        for (int b = 1; b <= levels_; ++b) {
          const Moment& m = At(r, g, b);
          if (m.w == 0) continue;
          cells.push_back({m.w, m.r, m.g, m.b, TNearestColour::CellOf((r - 1) << shift, (g - 1) << shift, (b - 1) << shift)});
        }
    return cells;
  }

  // Each entry becomes the sum of all entries at or below it on every axis.
  void MakeCumulative() {
    std::array<Moment, kMaxSide> area;
    for (int r = 1; r <= levels_; ++r) {
      area.fill(Moment{});
      for (int g = 1; g <= levels_; ++g) {
        Moment line;
        for (int b = 1; b <= levels_; ++b) {
          line += At(r, g, b);
          area[size_t(b)] += line;
          At(r, g, b) = At(r - 1, g, b);
          At(r, g, b) += area[size_t(b)];
        }
      }
    }
  }

  Moment Volume(const Box& x) const {
    const auto& [r0, g0, b0] = x.lo;
    const auto& [r1, g1, b1] = x.hi;
    Moment v = At(r1, g1, b1);
    v -= At(r1, g1, b0);
    v -= At(r1, g0, b1);
    v += At(r1, g0, b0);
    v -= At(r0, g1, b1);
    v += At(r0, g1, b0);
    v += At(r0, g0, b1);
    v -= At(r0, g0, b0);
    return v;
  }

 private:
  size_t Index(int r, int g, int b) const { return (size_t(r) * size_t(side_) + size_t(g)) * size_t(side_) + size_t(b); }
  Moment& At(int r, int g, int b) { return m_[Index(r, g, b)]; }
  const Moment& At(int r, int g, int b) const { return m_[Index(r, g, b)]; }
  int bits_, levels_, side_;
  std::vector<Moment> m_;
};

// Cuts `box` in two at the plane that leaves the smallest total error; false when no cut
// leaves pixels on both sides.
bool CutBox(const MomentTable& table, Box& box, Box& other) {
  const Moment whole = table.Volume(box);
  double best = -1;
  int bestAxis = -1, bestCut = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int cut = box.lo[size_t(axis)] + 1; cut < box.hi[size_t(axis)]; ++cut) {
      Box lower = box;
      lower.hi[size_t(axis)] = cut;
      const Moment a = table.Volume(lower);
      if (a.w == 0) continue;
      const Moment b = whole - a;
      if (b.w == 0) break;  // every later cut leaves the upper half empty too
      const double score = a.SquaredMeanMass() + b.SquaredMeanMass();
      if (score > best) {
        best = score;
        bestAxis = axis;
        bestCut = cut;
      }
    }
  }
  if (bestAxis < 0) return false;
  other = box;
  box.hi[size_t(bestAxis)] = bestCut;
  other.lo[size_t(bestAxis)] = bestCut;
  return true;
}

inline uint8_t MeanOf(int64_t sum, int64_t count) { return uint8_t(std::min<int64_t>(255, (sum + count / 2) / count)); }

TBGR EntryOf(const Moment& m) { return TBGR{MeanOf(m.b, m.w), MeanOf(m.g, m.w), MeanOf(m.r, m.w)}; }

std::vector<Box> SplitBoxes(const MomentTable& table, int colours) {
  std::vector<Box> boxes(1, table.Whole());
  std::vector<double> error(1);
  auto errorOf = [&](const Box& b) { return b.Cells() > 1 ? table.Volume(b).Error() : 0.0; };
  error[0] = errorOf(boxes[0]);
  while (int(boxes.size()) < colours) {
    // The box with the largest error goes next; the lowest index wins ties.
    size_t next = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (error[i] > error[next]) next = i;
    if (error[next] <= 0) break;
    Box other;
    if (!CutBox(table, boxes[next], other)) {
      error[next] = 0;
      continue;
    }
    boxes.push_back(other);
    error[next] = errorOf(boxes[next]);
    error.push_back(errorOf(other));
  }
  return boxes;
}

// One k-means step on the histogram cells: each cell goes to the entry nearest its mean, and
// each entry that received cells moves to their mean.
void Refine(const std::vector<Cell>& cells, const std::vector<uint8_t>& usedCells, TBGR* palette, int entries) {
  const TNearestColour nearest(palette, entries, &usedCells);
  std::vector<Moment> sums(static_cast<size_t>(entries));
  for (const Cell& c : cells) {
    const int k = nearest.IndexOf(MeanOf(c.r, c.w), MeanOf(c.g, c.w), MeanOf(c.b, c.w));
    Moment& s = sums[size_t(k)];
    s.w += c.w;
    s.r += c.r;
    s.g += c.g;
    s.b += c.b;
  }
  for (int k = 0; k < entries; ++k)
    if (sums[size_t(k)].w > 0) palette[k] = EntryOf(sums[size_t(k)]);
}

// When the cuts ran out of boxes before the palette was full, the colours (or cells) that
// are farthest from their entries, weighted by their pixels, become entries of their own.
void AddEntriesForWorstColours(const std::vector<Cell>& cells, const std::vector<uint8_t>& usedCells, TBGR* palette,
                               int& entries, int colours) {
  if (entries >= colours || cells.size() <= size_t(entries)) return;
  const TNearestColour nearest(palette, entries, &usedCells);
  std::vector<std::pair<int64_t, size_t>> cost;
  cost.reserve(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    const TBGR mean{MeanOf(c.b, c.w), MeanOf(c.g, c.w), MeanOf(c.r, c.w)};
    const TBGR e = palette[nearest.IndexOf(mean.r, mean.g, mean.b)];
    const int dr = e.r - mean.r, dg = e.g - mean.g, db = e.b - mean.b;
    const int64_t d = int64_t(dr * dr + dg * dg + db * db) * c.w;
    if (d > 0) cost.push_back({d, i});
  }
  const size_t extra = std::min(cost.size(), size_t(colours - entries));
  // Largest cost first; equal costs in cell order, so the result does not depend on the sort.
  std::partial_sort(cost.begin(), cost.begin() + ptrdiff_t(extra), cost.end(),
                    [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  for (size_t k = 0; k < extra; ++k) {
    const Cell& c = cells[cost[k].second];
    palette[entries++] = TBGR{MeanOf(c.b, c.w), MeanOf(c.g, c.w), MeanOf(c.r, c.w)};
  }
}

// The same greedy variance cuts made on a short list of distinct colours (a cell per colour)
// instead of histogram cells: a box is a range of the list, cut where its two halves, sorted
// along one channel, leave the smallest total error. Writes the box means; returns their count.
int SplitDistinctColours(std::vector<Cell> colours, int wanted, TBGR* palette) {
  struct Range {
    size_t begin, end;
    double error;
  };
  auto moments = [&](size_t begin, size_t end) {
    Moment m;
    for (size_t i = begin; i < end; ++i) {
      const Cell& c = colours[i];
      m.w += c.w, m.r += c.r, m.g += c.g, m.b += c.b;
      const int64_t r = c.r / c.w, g = c.g / c.w, b = c.b / c.w;  // exact: each sum is count x value
      m.m2 += c.w * (r * r + g * g + b * b);
    }
    return m;
  };
  auto channel = [](const Cell& c, int axis) { return axis == 0 ? c.r / c.w : axis == 1 ? c.g / c.w : c.b / c.w; };
  std::vector<Range> ranges{{0, colours.size(), moments(0, colours.size()).Error()}};
  std::vector<Moment> prefix;
  while (int(ranges.size()) < wanted) {
    size_t next = 0;
    for (size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].error > ranges[next].error) next = i;
    Range& r = ranges[next];
    if (r.error <= 0 || r.end - r.begin < 2) break;
    const Moment whole = moments(r.begin, r.end);
    double best = -1;
    int bestAxis = -1;
    size_t bestCut = 0;
    for (int axis = 0; axis < 3; ++axis) {
      std::stable_sort(colours.begin() + ptrdiff_t(r.begin), colours.begin() + ptrdiff_t(r.end),
                       [&](const Cell& a, const Cell& b) { return channel(a, axis) < channel(b, axis); });
      Moment lower;
      for (size_t i = r.begin; i + 1 < r.end; ++i) {
        const Cell& c = colours[i];
        lower.w += c.w, lower.r += c.r, lower.g += c.g, lower.b += c.b;
        if (channel(c, axis) == channel(colours[i + 1], axis)) continue;
        const double score = lower.SquaredMeanMass() + (whole - lower).SquaredMeanMass();
        if (score > best) best = score, bestAxis = axis, bestCut = i + 1;
      }
    }
    if (bestAxis < 0) {
      r.error = 0;
      continue;
    }
    std::stable_sort(colours.begin() + ptrdiff_t(r.begin), colours.begin() + ptrdiff_t(r.end),
                     [&](const Cell& a, const Cell& b) { return channel(a, bestAxis) < channel(b, bestAxis); });
    const Range upper{bestCut, r.end, moments(bestCut, r.end).Error()};
    r.end = bestCut;
    r.error = moments(r.begin, r.end).Error();
    ranges.push_back(upper);
  }
  int n = 0;
  for (const Range& r : ranges) palette[n++] = EntryOf(moments(r.begin, r.end));
  return n;
}

// The distinct colours of a picture with their pixel counts, as cells of their own; false when
// there are more than `limit`.
bool CollectDistinctColours(const TIEBitmap& source, size_t limit, std::vector<Cell>& out) {
  size_t size = 64;
  while (size < limit * 2) size <<= 1;
  std::vector<uint32_t> keys(size, 0);  // colour + 1; 0 marks a free slot
  std::vector<uint32_t> counts(size, 0);
  size_t used = 0;
  auto add = [&](uint32_t key, uint32_t n) {
    size_t s = (key * 0x9E3779B1u >> 8) & (size - 1);
    while (keys[s] != 0 && keys[s] != key) s = (s + 1) & (size - 1);
    if (keys[s] == 0) {
      if (used == limit) return false;
      keys[s] = key;
      ++used;
    }
    counts[s] += n;
    return true;
  };
  const int width = source.Width();
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* p = source.RowPointer(y);
    if (!p) break;
    // Runs of one colour are counted once.
    uint32_t run = 0, runKey = 0;
    for (int x = 0; x < width; ++x, p += 3) {
      const uint32_t key = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) + 1;
      if (key == runKey) {
        ++run;
        continue;
      }
      if (run && !add(runKey, run)) return false;
      runKey = key;
      run = 1;
    }
    if (run && !add(runKey, run)) return false;
  }
  out.clear();
  out.reserve(used);
  for (size_t s = 0; s < size; ++s) {
    if (keys[s] == 0) continue;
    const uint32_t c = keys[s] - 1;
    const int b = int(c & 255), g = int((c >> 8) & 255), r = int(c >> 16);
    const int64_t n = counts[s];
    out.push_back({n, n * r, n * g, n * b, TNearestColour::CellOf(r, g, b)});
  }
  return true;
}

}  // namespace

WuQuantizer::WuQuantizer(const TIEBitmap& source, TBGR* palette, int colours, int refinePasses) {
  colours = std::clamp(colours, 1, 256);
  std::vector<Cell> cells;
  std::vector<uint8_t> usedCells(size_t(TNearestColour::kCells), 0);
  {
    const int64_t pixels = int64_t(source.Width()) * source.Height();
    auto table = std::make_unique<MomentTable>(pixels < kFineHistogramPixels ? kCoarseBits : kMaxBits);
    table->Count(source);
    cells = table->OccupiedCells();
    table->MakeCumulative();
    const std::vector<Box> boxes = SplitBoxes(*table, colours);
    entries_ = 0;
    for (const Box& b : boxes) {
      const Moment m = table->Volume(b);
      if (m.w > 0) palette[entries_++] = EntryOf(m);
    }
  }
  // Refinement works on the exact colours when there are few enough of them; with very few,
  // the cuts are made again on the colours themselves.
  std::vector<Cell> exact;
  const bool fewColours = CollectDistinctColours(source, kMaxRefinedColours, exact);
  if (fewColours) cells.swap(exact);
  for (const Cell& c : cells) usedCells[size_t(c.nearestCell)] = 1;
  if (fewColours && cells.size() <= kFewColours) {
    refinePasses = std::max(refinePasses, kFewColourRefinePasses);
    if (!cells.empty()) entries_ = SplitDistinctColours(cells, colours, palette);
  }
  if (entries_ == 0) {  // an empty picture: one black entry
    palette[0] = TBGR{};
    entries_ = 1;
  }
  AddEntriesForWorstColours(cells, usedCells, palette, entries_, colours);
  for (int pass = 0; pass < refinePasses && entries_ > 1; ++pass) Refine(cells, usedCells, palette, entries_);
  nearest_ = std::make_unique<TNearestColour>(palette, entries_, &usedCells);
}

}  // namespace vantrel
