// Scalers the program itself never selects: the kernel filters (horizontal pass on worker
// threads), bilinear and bicubic interpolation, and the 1-bit projections.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/proc/resample_internal.h"

namespace vantrel::resample {

namespace {

// ---- kernel shapes ----

double Sinc(double x) {
  // The limit at zero, where the quotient below would be 0 / 0.
  if (x == 0) return 1;
  x *= M_PI;
  return std::sin(x) / x;
}

// The kernels are symmetric, so only the distance counts, in source pixels or, when reducing, in
// units stretched by the scale. An unlisted filter weighs 0 everywhere, which makes
// BuildContributions fall back to the nearest source pixel.
double KernelValue(TResampleFilter f, double x) {
  x = std::fabs(x);
  switch (f) {
    case rfTriangle:
    case rfLinear: return x < 1 ? 1 - x : 0;
    case rfHermite: return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
    case rfBell:
      if (x < 0.5) return 0.75 - x * x;
      if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
      return 0;
    case rfBSpline:
      if (x < 1) return 0.5 * x * x * x - x * x + 2.0 / 3.0;
      if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
      return 0;
    case rfLanczos3: return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case rfMitchell: {
      constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
      if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
      if (x < 2) return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
      return 0;
    }
    case rfNearest: return x <= 0.5 ? 1 : 0;
    default: return 0;
  }
}

// This must reach at least as far as KernelValue is non-zero, since BuildContributions does not
// look at pixels beyond it. A larger value only costs time, because zero weights are dropped.
double KernelSupport(TResampleFilter f) {
  switch (f) {
    case rfBell: return 1.5;
    case rfBSpline: case rfMitchell: return 2.0;
    case rfLanczos3: return 3.0;
    default: return 1.0;
  }
}

// Contributions of source pixels to each target pixel along one axis. Weights are kept as
// doubles: strong reductions give each source pixel a share far below 1/256.
struct Contributions {
  // The entries of target pixel i run from begin[i] up to, but not including, begin[i + 1].
  std::vector<int64_t> begin;  // n + 1 offsets into index/weight
  std::vector<int32_t> index;
  std::vector<double> weight;  // normalised: each target pixel's weights sum to 1
};

// Lists, for each target pixel, the source pixels under the filter and their normalised weights.
// Going from 5 to 3 pixels with the triangle, scale is 0.5 and width 2; target pixel 1 is centred
// on source pixel 2 and takes pixels 1, 2 and 3 with weights 0.25, 0.5 and 0.25.
bool BuildContributions(int n1, int n2, TResampleFilter filter, Contributions& c) {
  // The first and last pixels of both axes are laid on each other, so 5 to 3 pixels puts the
  // centres at 0, 2 and 4. An axis of one pixel has no such span, and the plain ratio avoids a
  // zero scale or a division by zero.
  const double scale = (n1 == 1 || n2 == 1) ? double(n2) / n1 : double(n2 - 1) / double(n1 - 1);
  const double support = KernelSupport(filter);
  const bool reducing = scale < 1;
  // When reducing, the filter is stretched so that it covers the source pixels between
  // neighbouring centres; otherwise some would be skipped.
  const double width = reducing ? support / scale : support;
  const double fscale = reducing ? scale : 1.0;
  try {
    c.begin.assign(1, 0);
    c.begin.reserve(size_t(n2) + 1);
    for (int i = 0; i < n2; ++i) {
      const double centre = i / scale;
      const int64_t left = int64_t(std::floor(centre - width));
      const int64_t right = int64_t(std::ceil(centre + width));
      const size_t from = c.index.size();
      double total = 0;
      for (int64_t j = left; j <= right; ++j) {
        const double w = KernelValue(filter, (centre - double(j)) * fscale) * fscale;
        if (w == 0) continue;
        // Mirror at both edges, then clamp what still lies outside.
        int64_t k = j < 0 ? -j : j >= n1 ? 2 * int64_t(n1) - 1 - j : j;
        // With n1 = 5, j = -1 reads pixel 1 and j = 5 reads pixel 4. The clamp matters when the
        // filter is wider than the axis: with n1 = 2, j = -3 mirrors to 3 and ends at 1. A source
        // pixel may therefore be listed more than once, and its weights simply add up.
        k = std::clamp<int64_t>(k, 0, n1 - 1);
        c.index.push_back(int32_t(k));
        c.weight.push_back(w);
        total += w;
      }
      // A sum this close to zero cannot be divided by; entries already added for this pixel are
      // removed before the replacement goes in.
      if (std::fabs(total) < 1e-12) {
        // Nothing reached this pixel: take the nearest source pixel.
        c.index.resize(from);
        c.weight.resize(from);
        c.index.push_back(int32_t(std::clamp<int64_t>(std::llround(centre), 0, n1 - 1)));
        c.weight.push_back(1.0);
      } else {
        // Dividing by the sum keeps an area of one colour at that colour, even where sampled
        // weights do not add up to 1.
        for (size_t e = from; e < c.weight.size(); ++e) c.weight[e] /= total;
      }
      c.begin.push_back(int64_t(c.index.size()));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Kernels with negative lobes, such as Lanczos, can overshoot either end, so the value is limited
// before it is rounded; halves round up.
inline uint8_t ClampByte(double v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::lround(v)); }

// The index counts pixels, hence the factor C. Sums stay in doubles and are rounded once per
// target byte, so small weights are not lost one by one.
template <int C>
void KernelRow(const uint8_t* src, uint8_t* dst, const Contributions& c, int n2) {
  for (int i = 0; i < n2; ++i, dst += C) {
    double s[C] = {};
    for (int64_t e = c.begin[size_t(i)]; e < c.begin[size_t(i) + 1]; ++e) {
      const uint8_t* p = src + int64_t(c.index[size_t(e)]) * C;
      for (int k = 0; k < C; ++k) s[k] += c.weight[size_t(e)] * p[k];
    }
    for (int k = 0; k < C; ++k) dst[k] = ClampByte(s[k]);
  }
}

// Worker threads that are all waited for when the pool dies.
class TIEThreadPool {
 public:
  // Destroying a thread that is still joinable would end the program, so leaving a scope early has
  // to wait as well.
  ~TIEThreadPool() { WaitAll(); }
  // The job may still be running when this returns, so whatever it refers to must live until
  // WaitAll. If no thread can be started, it has finished on return.
  void Run(const std::function<void()>& job) {
    try {
      threads_.emplace_back(job);
    } catch (const std::system_error&) {
      job();  // no thread to be had: do the work here
    }
  }
  void WaitAll() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

// The width is scaled first into a work bitmap of source height, then the height from there. The
// work rows are bytes, so values are clamped and rounded between the two passes.
template <int C>
bool KernelImpl(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, int threads) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  Contributions cx, cy;
  if (!BuildContributions(w1, w2, filter, cx) || !BuildContributions(h1, h2, filter, cy)) return false;
  TIEWorkBitmap work(w2, 8 * C, h1);
  if (work.Width() != w2) return false;
  AccessModes modes(source, target);

  // Temporary-file rows are fetched into one shared buffer, so such a source is read by this
  // thread alone; other sources have their row addresses taken here, before any worker runs.
  if (source.Location() == ieTempFile || threads <= 1 || h1 < 2) {
    for (int y = 0; y < h1; ++y) {
      const uint8_t* s = source.RowPointer(y);
      if (!s) return false;
      KernelRow<C>(s, work.RowPointer(y), cx, w2);
    }
  } else {
    std::vector<const uint8_t*> rows;
    try {
      rows.resize(size_t(h1));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int y = 0; y < h1; ++y) {
      rows[size_t(y)] = source.RowPointer(y);
      if (!rows[size_t(y)]) return false;
    }
    // There are no more bands than rows, so per is at least 1. With 10 rows and 4 threads the
    // bands are 0-1, 2-3, 4-5 and 6-9, the last taking the remainder.
    const int n = std::min(threads, h1);
    const int per = h1 / n;
    TIEThreadPool pool;
    for (int t = 0; t < n; ++t) {
      const int y0 = t * per, y1 = t == n - 1 ? h1 : y0 + per;
      // The band limits are copied because they change with each turn of the loop. The rest is
      // shared by reference: the tables and row addresses are only read, and no two bands write
      // the same work row.
      pool.Run([&, y0, y1] {
        for (int y = y0; y < y1; ++y) KernelRow<C>(rows[size_t(y)], work.RowPointer(y), cx, w2);
      });
    }
    // The vertical pass can read any work row, so all bands have to be finished first.
    pool.WaitAll();
  }

  std::vector<double> acc;
  const size_t n = size_t(w2) * C;
  try {
    acc.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Whole work rows are added up by weight, so memory is read along the rows rather than down the
  // columns.
  for (int j = 0; j < h2; ++j) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int64_t e = cy.begin[size_t(j)]; e < cy.begin[size_t(j) + 1]; ++e) {
      const uint8_t* r = work.RowPointer(cy.index[size_t(e)]);
      const double w = cy.weight[size_t(e)];
      for (size_t x = 0; x < n; ++x) acc[x] += w * r[x];
    }
    TargetRow d(target, j);
    if (!d.get()) return false;
    for (size_t x = 0; x < n; ++x) d.get()[x] = ClampByte(acc[x]);
  }
  return true;
}

// ---- bilinear and bicubic ----

// Source rows held for one target row (temporary-file sources hand out rows one at a time).
class SourceRows {
 public:
  explicit SourceRows(TIEBitmap& source) : source_(source) {}
  ~SourceRows() { Release(); }
  // Near an edge several taps clamp to the same row, which is then handed out again instead of
  // being acquired twice. At most four rows are held per target row, so a linear search will do. A
  // null row is not recorded and therefore not released.
  const uint8_t* Get(int y) {
    for (auto& [row, p] : held_)
      if (row == y) return p;
    uint8_t* p = source_.AcquireRow(y);
    if (p) held_.emplace_back(y, p);
    return p;
  }
  void Release() {
    for (auto& [row, p] : held_) source_.ReleaseRow(p);
    held_.clear();
  }

 private:
  TIEBitmap& source_;
  std::vector<std::pair<int, uint8_t*>> held_;
};

template <class T>
inline double Sample(const uint8_t* row, int64_t index) {
  if constexpr (sizeof(T) == 1) {
    return row[index];
  } else {
    // The index counts samples, not bytes; 16-bit samples are put together low byte first, without
    // needing an aligned address.
    const uint8_t* p = row + index * 2;
    return double(uint16_t(p[0] | (p[1] << 8)));
  }
}

template <class T>
inline void Store(uint8_t* row, int64_t index, double v) {
  constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
  // Bicubic weights can overshoot, so the value is clamped before the conversion to an integer
  // type, which could not hold it otherwise.
  const double r = std::nearbyint(std::clamp(v, 0.0, kMax));
  if constexpr (sizeof(T) == 1) {
    row[index] = uint8_t(r);
  } else {
    const uint16_t u = uint16_t(r);
    row[index * 2] = uint8_t(u);
    row[index * 2 + 1] = uint8_t(u >> 8);
  }
}

// The four weights around any position add up to 1, so they need no normalising: halfway between
// two pixels they are -0.0625, 0.5625, 0.5625 and -0.0625.
double Cubic(double x) {  // Catmull-Rom
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

// Pixel-centre mapping: source coordinate of target index i.
inline double SourceCoord(int i, int n1, int n2) { return (i + 0.5) * double(n1) / double(n2) - 0.5; }

template <class T, int C>
bool InterpolateImpl(TIEBitmap& source, TIEBitmap& target, bool bicubic) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const int taps = bicubic ? 4 : 2;
  std::vector<int64_t> xi;
  std::vector<double> xw;
  try {
    xi.resize(size_t(w2) * size_t(taps));
    xw.resize(size_t(w2) * size_t(taps));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Fills taps entries of idx and wt for one target index. Only the pixel numbers are clamped, so
  // the weights still add up to 1 and the edge pixel is repeated: doubling 2 pixels bilinearly,
  // index 0 lies at -0.25, and both taps, weighing 0.25 and 0.75, read pixel 0.
  auto taps1 = [&](int i, int n1, int n2, int64_t* idx, double* wt) {
    const double f = SourceCoord(i, n1, n2);
    const double base = std::floor(f);
    const double t = f - base;
    const int64_t b = int64_t(base);
    for (int k = 0; k < taps; ++k) {
      const int64_t off = bicubic ? k - 1 : k;
      idx[k] = std::clamp<int64_t>(b + off, 0, n1 - 1);
      wt[k] = bicubic ? Cubic(t - double(off)) : (k == 0 ? 1 - t : t);
    }
  };
  for (int i = 0; i < w2; ++i) taps1(i, w1, w2, &xi[size_t(i) * taps], &xw[size_t(i) * taps]);

  AccessModes modes(source, target);
  // Declared after modes and so destroyed before it: on an early return the held rows are released
  // while the scaling access modes are still set.
  SourceRows rows(source);
  for (int j = 0; j < h2; ++j) {
    int64_t yi[4];
    double yw[4];
    taps1(j, h1, h2, yi, yw);
    const uint8_t* r[4] = {};
    for (int k = 0; k < taps; ++k)
      if (!(r[k] = rows.Get(int(yi[k])))) return false;
    {
      TargetRow d(target, j);
      if (!d.get()) return false;
      for (int i = 0; i < w2; ++i) {
        const int64_t* ix = &xi[size_t(i) * taps];
        const double* wx = &xw[size_t(i) * taps];
        for (int ch = 0; ch < C; ++ch) {
          double v = 0;
          // Each source row is interpolated across and the results are combined down the rows in
          // doubles, so rounding happens only once, in Store.
          for (int ky = 0; ky < taps; ++ky) {
            double h = 0;
            for (int kx = 0; kx < taps; ++kx) h += wx[kx] * Sample<T>(r[ky], ix[kx] * C + ch);
            v += yw[ky] * h;
          }
          Store<T>(d.get(), int64_t(i) * C + ch, v);
        }
      }
    }
    // The pointers in r end here; the next target row acquires its own rows, even where they are
    // the same.
    rows.Release();
  }
  return true;
}

inline bool BitOf(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Source range [lo, hi] covered by target index i.
inline void Cover(int i, int n1, int n2, int64_t& lo, int64_t& hi) {
  // Source pixels touched only in part count as covered: from 5 pixels to 2, target 0 covers 0 to
  // 2 and target 1 covers 2 to 4. When enlarging, the range may shrink to a single pixel. The
  // products are 64-bit so that large sizes do not overflow.
  lo = std::min<int64_t>(int64_t(i) * n1 / n2, n1 - 1);
  hi = std::clamp<int64_t>((int64_t(i + 1) * n1 + n2 - 1) / n2 - 1, lo, n1 - 1);
}

}  // namespace

bool Kernel(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, int channels, int threads) {
  return channels == 1 ? KernelImpl<1>(source, target, filter, threads)
                       : KernelImpl<3>(source, target, filter, threads);
}

bool Interpolate(TIEBitmap& source, TIEBitmap& target, bool bicubic) {
  // The source's format alone selects the sample type and channel count; other formats are refused
  // before any row is read.
  switch (source.PixelFormat()) {
    case ie24RGB: return InterpolateImpl<uint8_t, 3>(source, target, bicubic);
    case ie8g: return InterpolateImpl<uint8_t, 1>(source, target, bicubic);
    case ieRGB48: return InterpolateImpl<uint16_t, 3>(source, target, bicubic);
    case ie16gray: return InterpolateImpl<uint16_t, 1>(source, target, bicubic);
    default: return false;
  }
}

bool ProjectMono(TIEBitmap& source, TIEBitmap& target, bool keepBlack) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  std::vector<int64_t> x0, x1;
  std::vector<uint8_t> hit;
  try {
    x0.resize(size_t(w2));
    x1.resize(size_t(w2));
    hit.resize(size_t(w2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < w2; ++i) Cover(i, w1, w2, x0[size_t(i)], x1[size_t(i)]);
  // The kept colour wins wherever the target pixel covers one source pixel of it.
  const bool kept = !keepBlack;
  AccessModes modes(source, target);
  for (int j = 0; j < h2; ++j) {
    int64_t y0, y1;
    Cover(j, h1, h2, y0, y1);
    std::fill(hit.begin(), hit.end(), uint8_t(0));
    for (int64_t y = y0; y <= y1; ++y) {
      const uint8_t* s = source.RowPointer(int(y));
      if (!s) return false;
      for (int i = 0; i < w2; ++i) {
        // One match settles a target pixel, so later rows skip it.
        if (hit[size_t(i)]) continue;
        for (int64_t x = x0[size_t(i)]; x <= x1[size_t(i)]; ++x)
          if (BitOf(s, x) == kept) {
            hit[size_t(i)] = 1;
            break;
          }
      }
    }
    TargetRow d(target, j);
    if (!d.get()) return false;
    std::memset(d.get(), 0, size_t((int64_t(w2) + 7) / 8));
    for (int i = 0; i < w2; ++i)
      if ((hit[size_t(i)] != 0) == kept) d.get()[i >> 3] |= uint8_t(0x80 >> (i & 7));
  }
  return true;
}

}  // namespace vantrel::resample
