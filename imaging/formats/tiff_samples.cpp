/*
 * Converts rows of integer or floating-point samples of many depths to 16-bit values. RestoreRow
 * works in place and must run exactly once on a row, before UnpackSamples reads it, because
 * unpacking expects host byte order and real values instead of differences. UnpackSamples does not
 * check the depth and RestoreRow skips a predictor it cannot undo, so UnpackableSamples and
 * PredictorSupported are the tests to make beforehand.
 */
#include "imaging/formats/tiff_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vantrel::tiff {

namespace {

constexpr bool kHostLittle = std::endian::native == std::endian::little;

bool WholeBytes(int bps) { return bps == 8 || bps == 16 || bps == 24 || bps == 32 || bps == 64; }

// A tail shorter than one sample is left as it is.
void SwapSamples(uint8_t* row, int64_t bytes, int size) {
  for (int64_t i = 0; i + size <= bytes; i += size) std::reverse(row + i, row + i + size);
}

// Count and stride are in samples, not bytes. The sums wrap at the width of T, as the differences
// did, and memcpy allows a row of any alignment.
template <typename T>
void AccumulateWords(uint8_t* row, int64_t count, int stride) {
  for (int64_t i = stride; i < count; ++i) {
    T a, b;
    std::memcpy(&a, row + i * sizeof(T), sizeof(T));
    std::memcpy(&b, row + (i - stride) * sizeof(T), sizeof(T));
    a = T(a + b);
    std::memcpy(row + i * sizeof(T), &a, sizeof(T));
  }
}

// Floating-point predictor: bytes differenced with the stride, and each row stored as byte
// planes, most significant byte first.
void UndoFloatPredictor(uint8_t* row, int64_t bytes, int stride, int sampleBytes, uint8_t* scratch) {
  // The differences run over the bytes in plane order, so they must be summed before the planes
  // are taken apart.
  for (int64_t i = stride; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - stride]);
  std::memcpy(scratch, row, size_t(bytes));
  const int64_t words = bytes / sampleBytes;
  for (int64_t k = 0; k < words; ++k)
    for (int b = 0; b < sampleBytes; ++b) {
      // With 10 four-byte samples, sample 3 has its bytes at 3, 13, 23 and 33 of the scratch copy.
      // The one at 3 is the most significant and goes to byte 3 of the sample on a little-endian
      // host.
      const int hostByte = kHostLittle ? sampleBytes - 1 - b : b;
      row[k * sampleBytes + hostByte] = scratch[b * words + k];
    }
}

double HalfToDouble(uint16_t h) {
  // The implicit leading one is the added 1024: 0x3C00 has exponent 15 and mantissa 0, giving 1024
  // * 2^-10 = 1. Exponent 0 marks zero and subnormals, which lack that one.
  const int sign = h >> 15, exponent = (h >> 10) & 31, mantissa = h & 1023;
  double v;
  if (exponent == 0)
    v = std::ldexp(mantissa, -24);
  else if (exponent == 31)
    v = mantissa ? NAN : INFINITY;
  else
    v = std::ldexp(1024 + mantissa, exponent - 25);
  return sign ? -v : v;
}

// 24-bit floats: sign, 7-bit exponent biased by 63, 16-bit mantissa.
double Float24ToDouble(uint32_t f) {
  // Here 0x3F0000 has exponent 63 and mantissa 0, giving 65536 * 2^-16 = 1.
  const int sign = (f >> 23) & 1, exponent = (f >> 16) & 127, mantissa = f & 0xFFFF;
  double v;
  if (exponent == 0)
    v = std::ldexp(mantissa, -62 - 16);
  else if (exponent == 127)
    v = mantissa ? NAN : INFINITY;
  else
    v = std::ldexp(65536 + mantissa, exponent - 63 - 16);
  return sign ? -v : v;
}

uint16_t UnitTo16(double v) {
  // Both limits are tested before the cast, because converting an out-of-range double to an
  // integer is undefined. In between, values round to nearest: 0.5 gives 32768.
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 1) return 65535;
  return uint16_t(v * 65535.0 + 0.5);
}

// Building the value byte by byte also serves 24-bit samples, which have no native type.
uint64_t LoadHost(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  if (kHostLittle) {
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  } else {
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  }
  return v;
}

// Sample i of a row packed most significant bit first.
uint64_t LoadPacked(const uint8_t* row, int64_t i, int bps) {
  const int64_t bit = i * bps;
  // Only bytes the sample touches are read. With 12 bits, sample 0 spans bytes 0 and 1 and drops a
  // tail of 4 bits; sample 1 spans bytes 1 and 2 with no tail.
  const int64_t first = bit >> 3, last = (bit + bps - 1) >> 3;
  uint64_t v = 0;
  for (int64_t k = first; k <= last; ++k) v = (v << 8) | row[k];
  const int tail = int((8 - ((bit + bps) & 7)) & 7);
  return (v >> tail) & ((uint64_t(1) << bps) - 1);
}

// Bits repeated to fill 16 (exact for 1, 2, 4 and 8 bits, within one 16-bit step otherwise):
// no division per sample.
uint16_t ScaleUnsigned(uint64_t v, int bps) {
  if (bps >= 16) return uint16_t(v >> (bps - 16));
  // A 4-bit 0xA becomes 0xAAAA, and a full 5-bit 31 becomes 0xFFFF, so the maximum always reaches
  // 65535.
  uint32_t out = uint32_t(v) << (16 - bps);
  for (int filled = bps; filled < 16; filled += bps) out |= uint32_t(v) << (16 - bps) >> filled;
  return uint16_t(out);
}

}  // namespace

bool UnpackableSamples(int bps, TSampleFormat format) {
  if (format == TSampleFormat::Float) return bps == 16 || bps == 24 || bps == 32 || bps == 64;
  return bps >= 1 && bps <= 32;
}

bool PredictorSupported(const TSampleLayout& l) {
  switch (l.predictor) {
    case 1:
      return true;
    case 2:
      return l.bps == 8 || l.bps == 16 || l.bps == 32 || l.bps == 64;
    case 3:
      return l.format == TSampleFormat::Float && WholeBytes(l.bps);
    default:
      return false;
  }
}

void RestoreRow(const TSampleLayout& l, uint8_t* row, int64_t rowBytes, int64_t pixels, uint8_t* scratch) {
  const int64_t samples = pixels * l.stride;
  if (l.predictor == 3 && PredictorSupported(l)) {
    // The byte planes are most significant first whatever the file's byte order.
    UndoFloatPredictor(row, std::min(rowBytes, samples * (l.bps / 8)), l.stride, l.bps / 8, scratch);
    // The planes were already rebuilt in host order, so the swap below must not run on them.
    return;
  }
  // Multi-byte differences can only be added once their bytes are in host order, since carries
  // cross bytes.
  if (WholeBytes(l.bps) && l.bps > 8 && l.fileLittle != kHostLittle) SwapSamples(row, rowBytes, l.bps / 8);
  if (l.predictor != 2) return;
  switch (l.bps) {
    case 8:
      for (int64_t i = l.stride; i < samples; ++i) row[i] = uint8_t(row[i] + row[i - l.stride]);
      break;
    case 16:
      AccumulateWords<uint16_t>(row, samples, l.stride);
      break;
    case 32:
      AccumulateWords<uint32_t>(row, samples, l.stride);
      break;
    case 64:
      AccumulateWords<uint64_t>(row, samples, l.stride);
      break;
    default:
      break;
  }
}

void UnpackSamples(const TSampleLayout& l, const uint8_t* row, int64_t count, bool raw, uint16_t* out,
                   int outStride) {
  const int bps = l.bps;
  const bool whole = WholeBytes(bps);
  for (int64_t i = 0; i < count; ++i) {
    const uint64_t v = whole ? LoadHost(row + i * (bps / 8), bps / 8) : LoadPacked(row, i, bps);
    uint16_t s;
    if (l.format == TSampleFormat::Float) {
      double d;
      if (bps == 16) {
        d = HalfToDouble(uint16_t(v));
      } else if (bps == 24) {
        d = Float24ToDouble(uint32_t(v));
      } else if (bps == 32) {
        float f;
        const uint32_t u = uint32_t(v);
        std::memcpy(&f, &u, 4);
        d = f;
      } else {
        std::memcpy(&d, &v, 8);
      }
      s = UnitTo16(d);
    } else if (raw && i % l.stride == 0) {
      // A palette index of 300 stays 300 instead of being scaled. Float samples never get here,
      // even with raw set.
      s = uint16_t(std::min<uint64_t>(v, 65535));
    } else if (l.format == TSampleFormat::Signed) {
      // Flipping the sign bit adds half the range: 8-bit -128, stored as 0x80, becomes 0, and 127
      // becomes 255, which scales to 65535.
      s = ScaleUnsigned(v ^ (uint64_t(1) << (bps - 1)), bps);
    } else {
      s = ScaleUnsigned(v, bps);
    }
    // An outStride of 3 fills entries 0, 3, 6 and leaves those between untouched, so separate
    // planes can be interleaved by one call each.
    out[i * outStride] = s;
  }
}

}  // namespace vantrel::tiff
