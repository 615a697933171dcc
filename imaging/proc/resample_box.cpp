// Reductions of the two-pass scaler: every target pixel is the average of exactly the source
// area it covers, with fractional shares for the pixels its edges cut.
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "imaging/proc/resample_internal.h"

namespace vantrel::resample {

namespace {

constexpr int kFixedShareBits = 24;
constexpr int64_t kMaxFixedTotal = int64_t(1) << 16;
constexpr int kMaxFixedCount = 256;

// n / d rounded half up for n up to maxN: exact through a 64-bit reciprocal while
// (maxN + d) * d < 2^64, by plain division beyond.
class ExactDivider {
 public:
  ExactDivider(uint64_t d, uint64_t maxN)
      : d_(d), half_(d / 2), reciprocal_(d > 1 ? ~uint64_t(0) / d + 1 : 0),
        divide_(d > 1 && maxN + d >= ~uint64_t(0) / d) {}
  uint64_t operator()(uint64_t n) const {
    if (d_ == 1) return n;
    if (divide_) return (n + half_) / d_;
    return uint64_t((static_cast<unsigned __int128>(n + half_) * reciprocal_) >> 64);
  }

 private:
  uint64_t d_, half_, reciprocal_;
  bool divide_;
};

// ceil(2^16 / d): for 2 <= d <= 16 and n < 256 * d, (n * r) >> 16 == n / d exactly.
inline uint16_t Reciprocal16(uint32_t d) { return uint16_t(((uint32_t(1) << 16) + d - 1) / d); }

// Per channel, the sum of the values between the first and the last of a window of n. Short
// windows are spelled out: a loop over one or two values costs more to set up than to run.
template <int C, class In, class Sum>
inline void MiddleSums(const In* p, int n, Sum* mid) {
  switch (n) {
    case 1:
    case 2:
      for (int k = 0; k < C; ++k) mid[k] = 0;
      break;
    case 3:
      for (int k = 0; k < C; ++k) mid[k] = p[C + k];
      break;
    case 4:
      for (int k = 0; k < C; ++k) mid[k] = Sum(p[C + k]) + p[2 * C + k];
      break;
    default:
      for (int k = 0; k < C; ++k) mid[k] = Sum(p[C + k]) + p[2 * C + k] + p[3 * C + k];
      for (int t = 4; t < n - 1; ++t)
        for (int k = 0; k < C; ++k) mid[k] += p[t * C + k];
  }
}

// Each window as whole shares of its end samples and its inner sum, divided exactly by `div`
// (the window total, times the samples' scale).
template <int C, typename T>
void ExactWindows(const T* src, uint8_t* dst, const BoxWindows& b, const ExactDivider& div, int w2) {
  for (int i = 0; i < w2; ++i, dst += C) {
    const T* p = src + size_t(b.first[size_t(i)]) * C;
    const T* last = p + size_t(b.count[size_t(i)] - 1) * C;
    uint64_t mid[C];
    MiddleSums<C>(p, b.count[size_t(i)], mid);
    for (int k = 0; k < C; ++k)
      dst[k] = uint8_t(div(uint64_t(b.head[size_t(i)]) * p[k] + uint64_t(b.tail[size_t(i)]) * last[k] +
                           uint64_t(b.inner) * mid[k]));
  }
}

// ---- rows of bytes reduced in width ----

// Whole ratios of 2 to 4: window i is pixels K * i .. K * i + K - 1; its sum times m, shifted
// right by 24, is the rounded mean (32-bit products suffice for so few pixels).
template <int C, int K>
void EvenColumns(const uint8_t* src, uint8_t* dst, int w2, uint32_t m) {
  constexpr uint32_t kHalf = uint32_t(1) << 23;
  for (int i = 0; i < w2; ++i, dst += C, src += K * C)
    for (int k = 0; k < C; ++k) {
      uint32_t s = src[k];
      for (int t = 1; t < K; ++t) s += src[t * C + k];
      dst[k] = uint8_t((s * m + kHalf) >> 24);
    }
}

template <int C>
void ReduceRowBytes(const uint8_t* src, uint8_t* dst, const BoxWindows& b, int w2) {
  const int32_t* first = b.first.data();
  const int32_t* count = b.count.data();
  if (b.uniform && b.total <= 4) {
    const uint32_t m = uint32_t(((uint64_t(1) << 24) + b.total / 2) / b.total);
    switch (b.total) {
      case 2: EvenColumns<C, 2>(src, dst, w2, m); return;
      case 3: EvenColumns<C, 3>(src, dst, w2, m); return;
      case 4: EvenColumns<C, 4>(src, dst, w2, m); return;
      default: break;  // a whole ratio of 1 does not reduce
    }
  }
  if (!b.fixedHead.empty()) {
    // Shares as fractions of 2^24: three multiplies per channel and a shift.
    const uint32_t* head = b.fixedHead.data();
    const uint32_t* tail = b.fixedTail.data();
    const uint32_t inner = b.fixedInner;
    constexpr uint32_t kHalf = uint32_t(1) << (kFixedShareBits - 1);
    for (int i = 0; i < w2; ++i, dst += C) {
      const uint8_t* p = src + size_t(first[i]) * C;
      const uint8_t* last = p + size_t(count[i] - 1) * C;
      uint32_t mid[C];
      MiddleSums<C>(p, count[i], mid);
      for (int k = 0; k < C; ++k)
        dst[k] = uint8_t((head[i] * p[k] + tail[i] * last[k] + inner * mid[k] + kHalf) >> kFixedShareBits);
    }
    return;
  }
  // Long windows: whole shares and an exact division.
  ExactWindows<C>(src, dst, b, ExactDivider(b.total, uint64_t(255) * b.total), w2);
}

// ---- reductions in height: rows first ----

// The rows of each target row added up per byte, as value = average * scale: plain sums of k
// rows for whole ratios up to kMaxSummedRows (scale k), otherwise sums weighted in 1/32768
// rounded to 1/256 (scale 256).
constexpr int kMaxSummedRows = 256;
constexpr int kRowWeightBits = 15;

struct RowPlan {
  BoxWindows rows;
  bool summed = false;
  uint32_t scale = 256;
  std::vector<size_t> at;  // where a target row's weights start in `weights`
  std::vector<uint16_t> weights;
};

bool BuildRowPlan(int h1, int h2, RowPlan& plan) {
  if (!BuildBoxWindows(h1, h2, plan.rows)) return false;
  const BoxWindows& b = plan.rows;
  plan.summed = b.uniform && b.total <= kMaxSummedRows;
  plan.scale = plan.summed ? b.total : 256;
  if (plan.summed) return true;
  try {
    plan.at.resize(size_t(h2));
    size_t n = 0;
    for (int j = 0; j < h2; ++j) n += size_t(b.count[size_t(j)]);
    plan.weights.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each weight is the difference of rounded running totals: they add up to exactly 32768.
  const uint64_t total = b.total;
  auto scaled = [&](uint64_t shares) { return ((shares << (kRowWeightBits + 1)) + total) / (2 * total); };
  size_t at = 0;
  for (int j = 0; j < h2; ++j) {
    plan.at[size_t(j)] = at;
    const int n = b.count[size_t(j)];
    uint64_t shares = 0, before = 0;
    for (int t = 0; t < n; ++t) {
      shares += t == 0 ? b.head[size_t(j)] : t == n - 1 ? b.tail[size_t(j)] : b.inner;
      const uint64_t now = scaled(shares);
      plan.weights[at++] = uint16_t(now - before);
      before = now;
    }
  }
  return true;
}

// Reads the source rows of target row j one at a time (a temporary-file raster keeps only one
// row in memory) into `values`. `sourceRow` reports each source row the first time it is read.
template <class F>
bool CombineRows(TIEBitmap& source, const RowPlan& plan, int j, size_t n, std::vector<uint16_t>& values,
                 std::vector<uint32_t>& acc, F&& sourceRow) {
  const int first = plan.rows.first[size_t(j)], count = plan.rows.count[size_t(j)];
  uint16_t* v = values.data();
  if (plan.summed) {
    for (int t = 0; t < count; ++t) {
      const uint8_t* r = source.RowPointer(first + t);
      if (!r) return false;
      sourceRow(first + t);
      if (t == 0) {
        for (size_t x = 0; x < n; ++x) v[x] = r[x];
      } else {
        for (size_t x = 0; x < n; ++x) v[x] = uint16_t(v[x] + r[x]);
      }
    }
    return true;
  }
  const uint16_t* g = plan.weights.data() + plan.at[size_t(j)];
  uint32_t* a = acc.data();
  for (int t = 0; t < count; ++t) {
    const uint8_t* r = source.RowPointer(first + t);
    if (!r) return false;
    sourceRow(first + t);
    const uint16_t w = g[t];
    if (t == 0) {
      for (size_t x = 0; x < n; ++x) a[x] = uint32_t(w) * r[x] + (uint32_t(1) << (kRowWeightBits - 9));
    } else {
      for (size_t x = 0; x < n; ++x) a[x] += uint32_t(w) * r[x];
    }
  }
  for (size_t x = 0; x < n; ++x) v[x] = uint16_t(a[x] >> (kRowWeightBits - 8));
  return true;
}

// Combined rows back to bytes: value / scale, rounded.
void RowValuesToBytes(const uint16_t* v, uint8_t* dst, size_t n, uint32_t scale) {
  if (scale == 256) {
    for (size_t x = 0; x < n; ++x) dst[x] = uint8_t((v[x] + 128u) >> 8);
  } else if (scale <= 16) {
    const uint16_t half = uint16_t(scale / 2), r = Reciprocal16(scale);
    for (size_t x = 0; x < n; ++x) dst[x] = uint8_t((uint32_t(uint16_t(v[x] + half)) * r) >> 16);
  } else {
    const ExactDivider div(scale, 65535);
    for (size_t x = 0; x < n; ++x) dst[x] = uint8_t(div(v[x]));
  }
}

// Combined rows (average * scale) reduced in width: whole shares over the window and one exact
// division by total * scale.
template <int C>
void ReduceRowValues(const uint16_t* v, uint8_t* dst, const BoxWindows& b, uint32_t scale, const ExactDivider& div,
                     int w2) {
  const int32_t* first = b.first.data();
  const int32_t* count = b.count.data();
  if (b.uniform) {
    const int n = int(b.total);
    for (int i = 0; i < w2; ++i, dst += C, v += size_t(n) * C) {
      uint64_t s[C];
      for (int k = 0; k < C; ++k) s[k] = v[k];
      for (int t = 1; t < n; ++t)
        for (int k = 0; k < C; ++k) s[k] += v[t * C + k];
      for (int k = 0; k < C; ++k) dst[k] = uint8_t(div(s[k]));
    }
    return;
  }
  if (!b.fixedHead.empty() && scale == 256) {
    // Shares as fractions of 2^24 on values in 1/256: a shift by 32 instead of a division.
    const uint32_t* head = b.fixedHead.data();
    const uint32_t* tail = b.fixedTail.data();
    const uint64_t inner = b.fixedInner;
    constexpr uint64_t kHalf = uint64_t(1) << 31;
    for (int i = 0; i < w2; ++i, dst += C) {
      const uint16_t* p = v + size_t(first[i]) * C;
      const uint16_t* last = p + size_t(count[i] - 1) * C;
      uint64_t mid[C];
      MiddleSums<C>(p, count[i], mid);
      for (int k = 0; k < C; ++k)
        dst[k] = uint8_t((uint64_t(head[i]) * p[k] + uint64_t(tail[i]) * last[k] + inner * mid[k] + kHalf) >> 32);
    }
    return;
  }
  ExactWindows<C>(v, dst, b, div, w2);
}

template <int C>
bool ReduceHeightImpl(TIEBitmap& source, TIEBitmap& target, const TIEProgressEvent& onProgress) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const double sx = Ratio(w2, w1);
  const size_t rowBytes1 = size_t(w1) * C;
  RowPlan plan;
  BoxWindows cols;
  Columns enlarge;
  std::vector<uint16_t> values;
  std::vector<uint32_t> acc;
  std::vector<uint8_t> bytes;
  try {
    if (!BuildRowPlan(h1, h2, plan)) return false;
    if (sx < 1 && !BuildBoxWindows(w1, w2, cols)) return false;
    if (sx > 1 && !BuildColumns(w1, w2, sx, C, enlarge)) return false;
    values.resize(rowBytes1);
    if (!plan.summed) acc.resize(rowBytes1);
    if (sx > 1) bytes.resize(rowBytes1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const ExactDivider div(uint64_t(cols.total) * plan.scale, uint64_t(65535) * cols.total);

  // Progress counts source rows as they are first read and target rows as they are done.
  const double progressScale = 100.0 / (double(h1) + double(h2) + 0.5);
  int rowsRead = 0, done = 0;
  auto sourceRow = [&](int y) {
    if (y < rowsRead) return;
    rowsRead = y + 1;
    if (onProgress) onProgress(int(double(done++) * progressScale));
  };
  AccessModes modes(source, target);
  for (int j = 0; j < h2; ++j) {
    if (!CombineRows(source, plan, j, rowBytes1, values, acc, sourceRow)) return false;
    TargetRow d(target, j);
    if (!d.get()) return false;
    if (sx < 1) {
      ReduceRowValues<C>(values.data(), d.get(), cols, plan.scale, div, w2);
    } else if (sx == 1) {
      RowValuesToBytes(values.data(), d.get(), rowBytes1, plan.scale);
    } else {
      RowValuesToBytes(values.data(), bytes.data(), rowBytes1, plan.scale);
      EnlargeRow(bytes.data(), d.get(), enlarge, w2, C);
    }
    if (onProgress) onProgress(int(double(done++) * progressScale));
  }
  return true;
}

}  // namespace

bool BuildBoxWindows(int w1, int w2, BoxWindows& b) {
  try {
    b.first.resize(size_t(w2));
    b.count.resize(size_t(w2));
    b.head.resize(size_t(w2));
    b.tail.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t g = std::gcd(int64_t(w1), int64_t(w2));
  const int64_t span = w1 / g, pixel = w2 / g;
  b.inner = uint32_t(pixel);
  b.total = uint32_t(span);
  b.uniform = pixel == 1;
  b.fixedHead.clear();
  b.fixedTail.clear();
  for (int i = 0; i < w2; ++i) {
    const int64_t a = int64_t(i) * span, e = a + span;
    const int64_t k0 = a / pixel, k1 = (e - 1) / pixel;
    b.first[size_t(i)] = int32_t(k0);
    b.count[size_t(i)] = int32_t(k1 - k0 + 1);
    b.head[size_t(i)] = uint32_t(std::min(e, (k0 + 1) * pixel) - a);
    b.tail[size_t(i)] = k1 > k0 ? uint32_t(e - k1 * pixel) : 0;
  }
  if (b.uniform || span > kMaxFixedTotal || *std::max_element(b.count.begin(), b.count.end()) > kMaxFixedCount)
    return true;
  auto fixed = [&](uint64_t shares) {
    return uint32_t(((shares << (kFixedShareBits + 1)) + uint64_t(span)) / (2 * uint64_t(span)));
  };
  try {
    b.fixedHead.resize(size_t(w2));
    b.fixedTail.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  b.fixedInner = fixed(uint64_t(pixel));
  for (size_t i = 0; i < size_t(w2); ++i) {
    // The last pixel takes what the others leave, so a flat colour stays exactly itself.
    const uint32_t head = fixed(b.head[i]);
    b.fixedHead[i] = head;
    b.fixedTail[i] = (uint32_t(1) << kFixedShareBits) - head - b.fixedInner * uint32_t(b.count[i] - 2);
  }
  return true;
}

void ReduceRow(const uint8_t* src, uint8_t* dst, const BoxWindows& b, int w2, int channels) {
  if (channels == 1) ReduceRowBytes<1>(src, dst, b, w2);
  else ReduceRowBytes<3>(src, dst, b, w2);
}

bool ReduceHeight(TIEBitmap& source, TIEBitmap& target, int channels, const TIEProgressEvent& onProgress) {
  return channels == 1 ? ReduceHeightImpl<1>(source, target, onProgress)
                       : ReduceHeightImpl<3>(source, target, onProgress);
}

}  // namespace vantrel::resample
