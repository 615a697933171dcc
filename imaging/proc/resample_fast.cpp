// The scalers the program uses: the two-pass fixed-point scaler (24-bit and 8-bit), the 1-bit
// to gray scaler and nearest-pixel resampling.
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "imaging/proc/resample_internal.h"

namespace vantrel::resample {

namespace {

constexpr int kFracBits = 17;  // fractions are in 1/131072

// Per target column of an enlargement: the source pixel pair and the fraction between them,
// as byte offsets into a source row.
struct Columns {
  std::vector<int32_t> first;  // byte offset of start[i]
  std::vector<int32_t> next;   // byte offset of min(start[i] + 1, W1 - 1)
  std::vector<int32_t> frac;
};

bool BuildColumns(int w1, int w2, double sx, int bytesPerPixel, Columns& c) {
  try {
    c.first.resize(size_t(w2));
    c.next.resize(size_t(w2));
    c.frac.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < w2; ++i) {
    const double f = double((long double)i / (long double)sx);
    int64_t start = int64_t(f);
    c.frac[size_t(i)] = int32_t((f - double(start)) * double(1 << kFracBits));
    start = std::clamp<int64_t>(start, 0, w1 - 1);
    c.first[size_t(i)] = int32_t(start * bytesPerPixel);
    c.next[size_t(i)] = int32_t(std::min<int64_t>(start + 1, w1 - 1) * bytesPerPixel);
  }
  return true;
}

template <int C, class Out, int Shift>
void EnlargeRow(const uint8_t* src, Out* dst, const Columns& c, int w2) {
  const int32_t* first = c.first.data();
  const int32_t* next = c.next.data();
  const int32_t* frac = c.frac.data();
  for (int i = 0; i < w2; ++i, dst += C) {
    const uint8_t* a = src + first[i];
    const uint8_t* b = src + next[i];
    const int f = frac[i];
    for (int k = 0; k < C; ++k)
      dst[k] = Out((a[k] + (((int(b[k]) - int(a[k])) * f) >> kFracBits)) << Shift);
  }
}

// Box windows of a reduction along one axis. Target pixel i covers the source span
// [i * W1, (i + 1) * W1) measured in 1/W2 of a source pixel (W1 and W2 divided by their
// common divisor), so each source pixel's share of a window is a whole number and the shares
// of a window add up to `total`.
struct BoxWindows {
  std::vector<int32_t> first;       // first source pixel
  std::vector<int32_t> count;       // source pixels touched
  std::vector<uint32_t> head, tail; // shares of the first and the last of them
  uint32_t inner = 1;               // share of each pixel in between
  uint32_t total = 1;
  bool uniform = false;             // whole ratio: every pixel has share 1
};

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
  for (int i = 0; i < w2; ++i) {
    const int64_t a = int64_t(i) * span, e = a + span;
    const int64_t k0 = a / pixel, k1 = (e - 1) / pixel;
    b.first[size_t(i)] = int32_t(k0);
    b.count[size_t(i)] = int32_t(k1 - k0 + 1);
    b.head[size_t(i)] = uint32_t(std::min(e, (k0 + 1) * pixel) - a);
    b.tail[size_t(i)] = k1 > k0 ? uint32_t(e - k1 * pixel) : 0;
  }
  return true;
}

// s * 2^bits / total, rounded half up, by one multiply (off by well under 1/16 while total
// stays below 2^20; larger totals divide).
class BoxDivider {
 public:
  BoxDivider(uint32_t total, int bits) : total_(total), bits_(bits), divide_(total >= (1u << 20)) {
    recip_ = ((uint64_t(1) << (32 + bits)) + total / 2) / total;
  }
  uint32_t operator()(uint64_t s) const {
    if (divide_) return uint32_t(((s << bits_) * 2 + total_) / (uint64_t(2) * total_));
    return uint32_t((s * recip_ + (uint64_t(1) << 31)) >> 32);
  }

 private:
  uint64_t recip_ = 0;
  uint64_t total_;
  int bits_;
  bool divide_;
};

// One source row reduced to the area average of each window, kept with Shift fraction bits.
template <int C, class Out, int Shift>
void BoxRow(const uint8_t* src, Out* dst, const BoxWindows& b, const BoxDivider& div, int w2) {
  const int32_t* first = b.first.data();
  const int32_t* count = b.count.data();
  if (b.uniform) {
    // Whole ratios: plain sums, unrolled for the usual window sizes.
    for (int i = 0; i < w2; ++i, dst += C) {
      const uint8_t* p = src + size_t(first[i]) * C;
      uint64_t s[C];
      for (int k = 0; k < C; ++k) s[k] = p[k];
      switch (count[i]) {
        case 1: break;
        case 2:
          for (int k = 0; k < C; ++k) s[k] += p[C + k];
          break;
        case 3:
          for (int k = 0; k < C; ++k) s[k] += p[C + k] + p[2 * C + k];
          break;
        case 4:
          for (int k = 0; k < C; ++k) s[k] += p[C + k] + p[2 * C + k] + p[3 * C + k];
          break;
        default:
          for (int n = 1; n < count[i]; ++n)
            for (int k = 0; k < C; ++k) s[k] += p[n * C + k];
      }
      for (int k = 0; k < C; ++k) dst[k] = Out(div(s[k]));
    }
    return;
  }
  const uint32_t* head = b.head.data();
  const uint32_t* tail = b.tail.data();
  const uint64_t inner = b.inner;
  for (int i = 0; i < w2; ++i, dst += C) {
    const uint8_t* p = src + size_t(first[i]) * C;
    const uint8_t* last = p + size_t(count[i] - 1) * C;
    uint64_t s[C], mid[C] = {};
    for (const uint8_t* q = p + C; q < last; q += C)
      for (int k = 0; k < C; ++k) mid[k] += q[k];
    for (int k = 0; k < C; ++k) s[k] = uint64_t(head[i]) * p[k] + uint64_t(tail[i]) * last[k] + inner * mid[k];
    for (int k = 0; k < C; ++k) dst[k] = Out(div(s[k]));
  }
}

// The vertical box: per target row, the work rows it covers and their weights in 1/32768,
// which add up to exactly 32768.
constexpr int kRowWeightBits = 15;
struct BoxRowWeights {
  std::vector<int32_t> first, count;
  std::vector<size_t> at;          // where a target row's weights start in `weights`
  std::vector<uint16_t> weights;
};

bool BuildBoxRowWeights(int h1, int h2, BoxRowWeights& r) {
  BoxWindows b;
  if (!BuildBoxWindows(h1, h2, b)) return false;
  try {
    r.first = b.first;
    r.count = b.count;
    r.at.resize(size_t(h2));
    size_t n = 0;
    for (int j = 0; j < h2; ++j) n += size_t(b.count[size_t(j)]);
    r.weights.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each weight is the difference of rounded running totals, so rounding never accumulates.
  const uint64_t total = b.total;
  auto scaled = [&](uint64_t shares) { return ((shares << (kRowWeightBits + 1)) + total) / (2 * total); };
  size_t at = 0;
  for (int j = 0; j < h2; ++j) {
    r.at[size_t(j)] = at;
    const int n = b.count[size_t(j)];
    uint64_t shares = 0, before = 0;
    for (int t = 0; t < n; ++t) {
      shares += t == 0 ? b.head[size_t(j)] : t == n - 1 ? b.tail[size_t(j)] : b.inner;
      const uint64_t now = scaled(shares);
      r.weights[at++] = uint16_t(now - before);
      before = now;
    }
  }
  return true;
}

// a + floor((b - a) * t / 131072) over n bytes.
void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* dst, size_t n, int t) {
  for (size_t x = 0; x < n; ++x) dst[x] = uint8_t(a[x] + (((int(b[x]) - int(a[x])) * t) >> kFracBits));
}

// The weighted sum of work rows (8 fraction bits each), rounded to bytes.
void WeightedRows(TIEWorkBitmap& work, int first, int count, const uint16_t* g, uint8_t* dst, size_t n,
                  std::vector<uint32_t>& acc) {
  constexpr int kShift = kRowWeightBits + 8;
  constexpr uint32_t kHalf = uint32_t(1) << (kShift - 1);
  auto row = [&](int t) { return reinterpret_cast<const uint16_t*>(work.RowPointer(first + t)); };
  const uint16_t* r0 = row(0);
  const uint16_t* r1 = row(1);
  // 16-bit weights times 16-bit values: widening multiplies the compiler can vectorise.
  const uint16_t g0 = g[0], g1 = g[1];
  if (count == 2) {
    for (size_t x = 0; x < n; ++x) dst[x] = uint8_t((uint32_t(g0) * r0[x] + uint32_t(g1) * r1[x] + kHalf) >> kShift);
    return;
  }
  if (count == 3) {
    const uint16_t* r2 = row(2);
    const uint16_t g2 = g[2];
    for (size_t x = 0; x < n; ++x)
      dst[x] = uint8_t((uint32_t(g0) * r0[x] + uint32_t(g1) * r1[x] + uint32_t(g2) * r2[x] + kHalf) >> kShift);
    return;
  }
  uint32_t* a = acc.data();
  for (size_t x = 0; x < n; ++x) a[x] = uint32_t(g0) * r0[x] + uint32_t(g1) * r1[x] + kHalf;
  for (int t = 2; t < count; ++t) {
    const uint16_t* r = row(t);
    const uint16_t gt = g[t];
    for (size_t x = 0; x < n; ++x) a[x] += uint32_t(gt) * r[x];
  }
  for (size_t x = 0; x < n; ++x) dst[x] = uint8_t(a[x] >> kShift);
}

// Rows of the enlarging vertical pass: r = Trunc(f), t the fraction, with f = j / sy as a double.
struct RowPair {
  int a, b, t;
};
RowPair EnlargeRowPair(int j, double sy, int h1) {
  const double f = double((long double)j / (long double)sy);
  int64_t r = int64_t(f);
  const int t = int((f - double(r)) * double(1 << kFracBits));
  r = std::clamp<int64_t>(r, 0, h1 - 1);
  return RowPair{int(r), int(std::min<int64_t>(r + 1, h1 - 1)), t};
}

inline bool BitOf(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The first pass of one source row into a work row: enlarged, copied or box-reduced, with
// Shift fraction bits kept for a vertical box.
template <int C, class Out, int Shift>
void MakeWorkRow(const uint8_t* src, Out* dst, double sx, const Columns& cols, const BoxWindows& box,
                 const BoxDivider& div, int w2) {
  if (sx > 1) {
    EnlargeRow<C, Out, Shift>(src, dst, cols, w2);
  } else if (sx == 1) {
    for (size_t x = 0; x < size_t(w2) * C; ++x) dst[x] = Out(src[x] << Shift);
  } else {
    BoxRow<C, Out, Shift>(src, dst, box, div, w2);
  }
}

template <int C>
bool FastLinearImpl(TIEBitmap& source, TIEBitmap& target, const TIEProgressEvent& onProgress) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const double sx = Ratio(w2, w1), sy = Ratio(h2, h1);
  const size_t rowBytes2 = size_t(w2) * C;
  AccessModes modes(source, target);
  if (sx == 1 && sy == 1) {
    for (int y = 0; y < h1; ++y) {
      const uint8_t* s = source.RowPointer(y);
      TargetRow d(target, y);
      if (s && d.get()) std::memcpy(d.get(), s, rowBytes2);
    }
    return true;
  }

  // A vertical box needs the first pass's averages with 8 fraction bits, or the two
  // roundings would add up; otherwise work rows are bytes.
  const bool boxRows = sy < 1;
  Columns cols;
  BoxWindows box;
  BoxRowWeights rowWeights;
  std::vector<uint32_t> acc;
  try {
    if (sx > 1 && !BuildColumns(w1, w2, sx, C, cols)) return false;
    if (sx < 1 && !BuildBoxWindows(w1, w2, box)) return false;
    if (boxRows && !BuildBoxRowWeights(h1, h2, rowWeights)) return false;
    if (boxRows) acc.resize(rowBytes2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const BoxDivider div(box.total, boxRows ? 8 : 0);
  TIEWorkBitmap work(w2, (boxRows ? 16 : 8) * C, h1);
  if (work.Width() != w2) return false;
  const double progressScale = 100.0 / (double(h1) + double(h2) + 0.5);

  // Work rows are made just before the second pass needs them, while they are still in
  // cache; a progress handler sees the passes one after the other.
  int made = 0;
  auto makeRows = [&](int upTo) {
    for (; made <= upTo; ++made) {
      const uint8_t* s = source.RowPointer(made);
      if (!s) return false;
      if (boxRows)
        MakeWorkRow<C, uint16_t, 8>(s, reinterpret_cast<uint16_t*>(work.RowPointer(made)), sx, cols, box, div, w2);
      else
        MakeWorkRow<C, uint8_t, 0>(s, work.RowPointer(made), sx, cols, box, div, w2);
      if (onProgress) onProgress(int(double(made) * progressScale));
    }
    return true;
  };
  if (onProgress && !makeRows(h1 - 1)) return false;

  for (int j = 0; j < h2; ++j) {
    TargetRow d(target, j);
    if (!d.get()) return false;
    if (!boxRows) {
      // With the height unchanged this is a copy of work row j.
      const RowPair p = EnlargeRowPair(j, sy, h1);
      if (!makeRows(p.b)) return false;
      BlendRows(work.RowPointer(p.a), work.RowPointer(p.b), d.get(), rowBytes2, p.t);
    } else {
      const int first = rowWeights.first[size_t(j)], count = rowWeights.count[size_t(j)];
      if (!makeRows(first + count - 1)) return false;
      WeightedRows(work, first, count, rowWeights.weights.data() + rowWeights.at[size_t(j)], d.get(), rowBytes2,
                   acc);
    }
    if (onProgress) onProgress(int(double(h1 + j) * progressScale));
  }
  return true;
}

// Both directions reducing: each target pixel is the share of set bits in its window.
bool ShrinkMonoToGray(TIEBitmap& source, TIEBitmap& target) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const long double fx = Ratio(w1, w2), fy = Ratio(h1, h2);
  std::vector<int32_t> c0, c1;
  std::vector<uint32_t> prefix;
  std::vector<uint64_t> set;
  try {
    c0.resize(size_t(w2));
    c1.resize(size_t(w2));
    prefix.resize(size_t(w1) + 1);
    set.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int j = 0; j < w2; ++j) {
    const int64_t a = std::clamp<int64_t>(int64_t(fx * j - fx / 2), 0, w1 - 1);
    const int64_t b = std::clamp<int64_t>(int64_t(fx / 2 + fx * j), a, w1 - 1);
    c0[size_t(j)] = int32_t(a);
    c1[size_t(j)] = int32_t(b);
  }
  const long double halfRows = (long double)int64_t(fy) / 2;
  AccessModes modes(source, target);
  for (int i = 0; i < h2; ++i) {
    const int64_t r0 = std::clamp<int64_t>(int64_t(fy * i - fy / 2), 0, h1 - 1);
    const int64_t r1 = std::clamp<int64_t>(int64_t(halfRows + fy * i), r0, h1 - 1);
    std::fill(set.begin(), set.end(), uint64_t(0));
    for (int64_t r = r0; r <= r1; ++r) {
      const uint8_t* s = source.RowPointer(int(r));
      if (!s) return false;
      prefix[0] = 0;
      for (int x = 0; x < w1; ++x) prefix[size_t(x) + 1] = prefix[size_t(x)] + BitOf(s, x);
      for (int j = 0; j < w2; ++j) set[size_t(j)] += prefix[size_t(c1[size_t(j)]) + 1] - prefix[size_t(c0[size_t(j)])];
    }
    TargetRow d(target, i);
    if (!d.get()) return false;
    const uint64_t rows = uint64_t(r1 - r0 + 1);
    for (int j = 0; j < w2; ++j) {
      const uint64_t pixels = rows * uint64_t(c1[size_t(j)] - c0[size_t(j)] + 1);
      const uint8_t v = uint8_t(255 * set[size_t(j)] / pixels);
      d.get()[3 * j] = d.get()[3 * j + 1] = d.get()[3 * j + 2] = v;
    }
  }
  return true;
}

template <int B>
void CopyPixels(const uint8_t* src, uint8_t* dst, const int64_t* xs, int w2) {
  for (int i = 0; i < w2; ++i, dst += B) std::memcpy(dst, src + xs[i] * B, B);
}

}  // namespace

bool FastLinear(TIEBitmap& source, TIEBitmap& target, int channels, const TIEProgressEvent& onProgress) {
  return channels == 1 ? FastLinearImpl<1>(source, target, onProgress)
                       : FastLinearImpl<3>(source, target, onProgress);
}

bool MonoToGray(TIEBitmap& source, TIEBitmap& target) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const double sx = Ratio(w2, w1), sy = Ratio(h2, h1);
  if (sx < 1 && sy < 1) return ShrinkMonoToGray(source, target);

  // Otherwise both passes interpolate between neighbouring bits, whatever the direction.
  Columns cols;
  if (!BuildColumns(w1, w2, sx, 1, cols)) return false;
  TIEWorkBitmap work(w2, 8, h1);
  if (work.Width() != w2) return false;
  AccessModes modes(source, target);
  for (int k = 0; k < h1; ++k) {
    const uint8_t* s = source.RowPointer(k);
    if (!s) return false;
    uint8_t* w = work.RowPointer(k);
    for (int i = 0; i < w2; ++i) {
      const int a = BitOf(s, cols.first[size_t(i)]) ? 255 : 0;
      const int b = BitOf(s, cols.next[size_t(i)]) ? 255 : 0;
      w[i] = uint8_t(a + (((b - a) * cols.frac[size_t(i)]) >> kFracBits));
    }
  }
  std::vector<uint8_t> gray(size_t(w2), 0);
  for (int j = 0; j < h2; ++j) {
    const RowPair p = EnlargeRowPair(j, sy, h1);
    BlendRows(work.RowPointer(p.a), work.RowPointer(p.b), gray.data(), size_t(w2), p.t);
    TargetRow d(target, j);
    if (!d.get()) return false;
    uint8_t* o = d.get();
    for (int i = 0; i < w2; ++i, o += 3) o[0] = o[1] = o[2] = gray[size_t(i)];
  }
  return true;
}

bool Nearest(TIEBitmap& source, TIEBitmap& target) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const int bits = source.BitsPerPixel();
  if (bits != target.BitsPerPixel() || bits < 1) return false;
  const long double rw = Ratio(w1, w2), rh = Ratio(h1, h2);
  std::vector<int64_t> xs;
  try {
    xs.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < w2; ++i) xs[size_t(i)] = std::clamp<int64_t>(int64_t(rw * i), 0, w1 - 1);
  {
    AccessModes modes(source, target);
    for (int j = 0; j < h2; ++j) {
      const int64_t sy = std::clamp<int64_t>(int64_t(rh * j), 0, h1 - 1);
      const uint8_t* s = source.RowPointer(int(sy));
      TargetRow d(target, j);
      if (!s || !d.get()) return false;
      uint8_t* o = d.get();
      switch (bits) {
        case 1:
          std::memset(o, 0, size_t((int64_t(w2) + 7) / 8));
          for (int i = 0; i < w2; ++i)
            if (BitOf(s, xs[size_t(i)])) o[i >> 3] |= uint8_t(0x80 >> (i & 7));
          break;
        case 8: CopyPixels<1>(s, o, xs.data(), w2); break;
        case 16: CopyPixels<2>(s, o, xs.data(), w2); break;
        case 24: CopyPixels<3>(s, o, xs.data(), w2); break;
        case 32: CopyPixels<4>(s, o, xs.data(), w2); break;
        case 48: CopyPixels<6>(s, o, xs.data(), w2); break;
        default: return false;
      }
    }
  }
  source.CopyPaletteTo(target);
  return true;
}

}  // namespace vantrel::resample
