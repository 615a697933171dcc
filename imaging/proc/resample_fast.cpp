// The scalers the program uses: the two-pass fixed-point scaler (24-bit and 8-bit), the 1-bit
// to gray scaler and nearest-pixel resampling.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/proc/resample_internal.h"

namespace vantrel::resample {

namespace {

constexpr int kFracBits = 17;  // fractions are in 1/131072

// Columns holds byte offsets, not pixel numbers, so a and b already point at the first channel of
// their pixels and k walks the channels. The shift floors falling steps too: a = 20, b = 10, f =
// 43690 gives -436900 >> 17 = -4, so 16. The product stays below 2^25, well within an int.
template <int C>
void EnlargeRowImpl(const uint8_t* src, uint8_t* dst, const Columns& c, int w2) {
  const int32_t* first = c.first.data();
  const int32_t* next = c.next.data();
  const int32_t* frac = c.frac.data();
  for (int i = 0; i < w2; ++i, dst += C) {
    const uint8_t* a = src + first[i];
    const uint8_t* b = src + next[i];
    const int f = frac[i];
    for (int k = 0; k < C; ++k) dst[k] = uint8_t(a[k] + (((int(b[k]) - int(a[k])) * f) >> kFracBits));
  }
}

// a + floor((b - a) * t / 131072) over n bytes.
void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* dst, size_t n, int t) {
  for (size_t x = 0; x < n; ++x) dst[x] = uint8_t(a[x] + (((int(b[x]) - int(a[x])) * t) >> kFracBits));
}

// Rows of the enlarging vertical pass: r = Trunc(f), t the fraction, with f = j / sy as a double.
struct RowPair {
  int a, b, t;
};
// With h1 = 2 and sy = 2, row 1 gives f = 0.5, so rows 0 and 1 with t = 65536; row 3 gives f =
// 1.5, so both rows clamp to 1 and the blend returns that row whatever t is. The second row never
// goes back as j grows, which lets FastLinearImpl make its work rows on demand.
RowPair EnlargeRowPair(int j, double sy, int h1) {
  const double f = double((long double)j / (long double)sy);
  int64_t r = int64_t(f);
  // The fraction is taken before r is clamped; it truncates to at most 131071, so a blend never
  // quite reaches the second row.
  const int t = int((f - double(r)) * double(1 << kFracBits));
  r = std::clamp<int64_t>(r, 0, h1 - 1);
  return RowPair{int(r), int(std::min<int64_t>(r + 1, h1 - 1)), t};
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
inline bool BitOf(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

template <int C>
bool FastLinearImpl(TIEBitmap& source, TIEBitmap& target, const TIEProgressEvent& onProgress) {
  const int w1 = source.Width(), h1 = source.Height(), w2 = target.Width(), h2 = target.Height();
  const double sx = Ratio(w2, w1), sy = Ratio(h2, h1);
  const size_t rowBytes2 = size_t(w2) * C;
  // Shrinking heights leave here, before the access modes are changed; everything below can rely
  // on sy >= 1.
  if (sy < 1) return ReduceHeight(source, target, C, onProgress);
  AccessModes modes(source, target);
  if (sx == 1 && sy == 1) {
    for (int y = 0; y < h1; ++y) {
      const uint8_t* s = source.RowPointer(y);
      TargetRow d(target, y);
      if (s && d.get()) std::memcpy(d.get(), s, rowBytes2);
    }
    return true;
  }

  // The height stays or grows: each source row is scaled in width once, then rows are
  // interpolated (with the height unchanged, copied).
  Columns cols;
  BoxWindows box;
  try {
    // At most one of the two tables is built; with sx == 1 both stay empty and makeRows copies the
    // row instead.
    if (sx > 1 && !BuildColumns(w1, w2, sx, C, cols)) return false;
    if (sx < 1 && !BuildBoxWindows(w1, w2, box)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The work bitmap has the target's width and the source's height, one row for each source row.
  // If it does not report the requested width, the scale gives up before touching a row.
  TIEWorkBitmap work(w2, 8 * C, h1);
  if (work.Width() != w2) return false;
  // The extra 0.5 keeps the reported value below 100: with h1 = 100 and h2 = 200 the last call
  // reports int(299 * 100 / 300.5) = 99.
  const double progressScale = 100.0 / (double(h1) + double(h2) + 0.5);

  // Work rows are made just before the second pass needs them, while they are still in
  // cache; a progress handler sees the passes one after the other.
  int made = 0;
  // The count in made survives between calls, so each source row is scaled once, from the top
  // down, and asking again for a finished row costs nothing.
  auto makeRows = [&](int upTo) {
    for (; made <= upTo; ++made) {
      const uint8_t* s = source.RowPointer(made);
      if (!s) return false;
      if (sx > 1) EnlargeRowImpl<C>(s, work.RowPointer(made), cols, w2);
      else if (sx == 1) std::memcpy(work.RowPointer(made), s, rowBytes2);
      else ReduceRow(s, work.RowPointer(made), box, w2, C);
      if (onProgress) onProgress(int(double(made) * progressScale));
    }
    return true;
  };
  // With a handler all work rows are made first, so the calls in the loop below find nothing left
  // to do and the percentages only rise.
  if (onProgress && !makeRows(h1 - 1)) return false;

  for (int j = 0; j < h2; ++j) {
    TargetRow d(target, j);
    if (!d.get()) return false;
    // With the height unchanged f is exactly j and t is 0, so the blend reduces to a copy of work
    // row j.
    const RowPair p = EnlargeRowPair(j, sy, h1);
    if (!makeRows(p.b)) return false;
    BlendRows(work.RowPointer(p.a), work.RowPointer(p.b), d.get(), rowBytes2, p.t);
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
  // Windows are centred on fx * j and both ends are inclusive. With w1 = 8 and w2 = 2, fx is 4:
  // column 0 covers pixels 0 to 2, cut off at the left edge, and column 1 covers 2 to 6, so
  // neighbouring windows can share a pixel.
  for (int j = 0; j < w2; ++j) {
    const int64_t a = std::clamp<int64_t>(int64_t(fx * j - fx / 2), 0, w1 - 1);
    const int64_t b = std::clamp<int64_t>(int64_t(fx / 2 + fx * j), a, w1 - 1);
    c0[size_t(j)] = int32_t(a);
    c1[size_t(j)] = int32_t(b);
  }
  // The rows halve the truncated ratio, unlike the columns. With fy = 2.75, target row 1 ends at
  // int(1 + 2.75) = 3, where the column rule would give int(1.375 + 2.75) = 4.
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
      // prefix[x] is the number of set bits left of pixel x, so the set bits of a window come from
      // one subtraction, however wide it is.
      for (int x = 0; x < w1; ++x) prefix[size_t(x) + 1] = prefix[size_t(x)] + BitOf(s, x);
      for (int j = 0; j < w2; ++j) set[size_t(j)] += prefix[size_t(c1[size_t(j)]) + 1] - prefix[size_t(c0[size_t(j)])];
    }
    TargetRow d(target, i);
    if (!d.get()) return false;
    const uint64_t rows = uint64_t(r1 - r0 + 1);
    for (int j = 0; j < w2; ++j) {
      // Both ranges hold at least one pixel because their ends are clamped in order, so the
      // division below cannot be by zero. With 5 rows of 5 pixels and 10 set bits the gray is 2550
      // / 25 = 102.
      const uint64_t pixels = rows * uint64_t(c1[size_t(j)] - c0[size_t(j)] + 1);
      const uint8_t v = uint8_t(255 * set[size_t(j)] / pixels);
      d.get()[3 * j] = d.get()[3 * j + 1] = d.get()[3 * j + 2] = v;
    }
  }
  return true;
}

// Here xs holds pixel numbers, which are multiplied by B, unlike the byte offsets in Columns.
template <int B>
void CopyPixels(const uint8_t* src, uint8_t* dst, const int64_t* xs, int w2) {
  for (int i = 0; i < w2; ++i, dst += B) std::memcpy(dst, src + xs[i] * B, B);
}

}  // namespace

// With w1 = 2, sx = 2 and 3 bytes per pixel, column 1 gets first 0, next 3 and frac 65536; column
// 3 gets 3 for both offsets, so the last pixel is repeated past the edge.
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

void EnlargeRow(const uint8_t* src, uint8_t* dst, const Columns& c, int w2, int channels) {
  if (channels == 1) EnlargeRowImpl<1>(src, dst, c, w2);
  else EnlargeRowImpl<3>(src, dst, c, w2);
}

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
  // One byte per pixel makes the offsets plain pixel numbers, which is what BitOf takes.
  if (!BuildColumns(w1, w2, sx, 1, cols)) return false;
  TIEWorkBitmap work(w2, 8, h1);
  if (work.Width() != w2) return false;
  AccessModes modes(source, target);
  for (int k = 0; k < h1; ++k) {
    const uint8_t* s = source.RowPointer(k);
    if (!s) return false;
    uint8_t* w = work.RowPointer(k);
    for (int i = 0; i < w2; ++i) {
      // Bits are widened to 0 or 255 before blending, so halfway from a set to a clear bit gives
      // 255 - 128 = 127.
      const int a = BitOf(s, cols.first[size_t(i)]) ? 255 : 0;
      const int b = BitOf(s, cols.next[size_t(i)]) ? 255 : 0;
      w[i] = uint8_t(a + (((b - a) * cols.frac[size_t(i)]) >> kFracBits));
    }
  }
  std::vector<uint8_t> gray(size_t(w2), 0);
  for (int j = 0; j < h2; ++j) {
    // Here sy may be below 1 when only the width grows; with sy = 0.5, target row 1 blends work
    // rows 2 and 3 and the others are passed over.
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
  // Positions are truncated, not rounded: going from 3 pixels to 2, the ratio 1.5 picks source
  // pixels 0 and 1.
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
          // Only set bits are written below, so the row has to start out clear.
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
  // The block above has ended, so both bitmaps have their former access modes back before the
  // palette is copied.
  source.CopyPaletteTo(target);
  return true;
}

}  // namespace vantrel::resample
