// Colour rules shared by ColorAt and the pixel format conversions: reading any format as a
// colour, and the CIE L*a*b* transform (D65 white, sRGB primaries and transfer curve).
#include <algorithm>
#include <cmath>

#include "imaging/core/bitmap_internal.h"

namespace vantrel::detail {

namespace {

// Reads one pixel of a given format as a TBGR and converts between TBGR and three-byte Lab.
// RowColor switches on the format and passes Lab pixels to LabToBGR, which goes through XYZ and
// linear RGB to sRGB; BGRToLab takes the same path backwards. Both directions divide or multiply
// by this one white point, which keeps white at a = b = 0.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

double LabFInverse(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
}

// Below (6/29)^3, about 0.0089, a straight line replaces the cube root, which is too steep near
// zero. Both pieces give 6/29 at the join, where LabFInverse switches back.
double LabF(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

double ToSRGB(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double FromSRGB(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint8_t RoundToByte(double v) {
  // Written as a negated test so that NaN also ends here and never reaches the cast.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(std::nearbyint(v));
}

int8_t TruncToSignedByte(double v) {
  if (!(v > -128)) return -128;
  if (v >= 127) return 127;
  return int8_t(std::trunc(v));
}

}  // namespace

TBGR LabToBGR(const uint8_t* p) {
  const double L = p[0] * 100.0 / 255.0;
  // The a and b bytes are signed: a stored 200 means -56.
  const double a = int8_t(p[1]);
  const double b = int8_t(p[2]);
  const double fy = (L + 16.0) / 116.0;
  const double X = kWhiteX * LabFInverse(fy + a / 500.0);
  const double Y = kWhiteY * LabFInverse(fy);
  const double Z = kWhiteZ * LabFInverse(fy - b / 200.0);
  const double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  const double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
  const double bl = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
  // Colours outside sRGB give values below 0 or above 1 here, and RoundToByte clamps them.
  return TBGR{RoundToByte(ToSRGB(bl) * 255.0), RoundToByte(ToSRGB(g) * 255.0), RoundToByte(ToSRGB(r) * 255.0)};
}

void BGRToLab(TBGR c, uint8_t* out) {
  const double r = FromSRGB(c.r / 255.0), g = FromSRGB(c.g / 255.0), b = FromSRGB(c.b / 255.0);
  const double X = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = LabF(X / kWhiteX), fy = LabF(Y / kWhiteY), fz = LabF(Z / kWhiteZ);
  const double L = 116.0 * fy - 16.0;
  out[0] = RoundToByte(L * 255.0 / 100.0);
  // Truncation goes towards zero, so -3.7 becomes -3 and is stored as 253.
  out[1] = uint8_t(TruncToSignedByte(500.0 * (fx - fy)));
  out[2] = uint8_t(TruncToSignedByte(200.0 * (fy - fz)));
}

TBGR RowColor(const uint8_t* row, int x, TPixelFormatId f, const TBGR* palette, int paletteCount) {
  switch (f) {
    case ie1g: {
      const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      return TBGR{v, v, v};
    }
    case ie8p: return palette && row[x] < paletteCount ? palette[row[x]] : TBGR{};
    case ie8g: return TBGR{row[x], row[x], row[x]};
    case ie16gray: {
      // Samples are stored low byte first, so the second byte is the high one.
      const uint8_t v = row[size_t(x) * 2 + 1];
      return TBGR{v, v, v};
    }
    case ie24RGB: {
      const uint8_t* p = row + size_t(x) * 3;
      return TBGR{p[0], p[1], p[2]};
    }
    case ie32f: {
      const uint8_t v = uint8_t(TruncClamp(double(LoadF32(row + size_t(x) * 4)) * 255.0, 255));
      return TBGR{v, v, v};
    }
    case ieCMYK: return CMYKToBGR(row + size_t(x) * 4);
    case ieRGB48: {
      const uint8_t* p = row + size_t(x) * 6;  // words red, green, blue; high bytes
      return TBGR{p[5], p[3], p[1]};
    }
    case ieCIELab: return LabToBGR(row + size_t(x) * 3);
    case ie32BGRA: {
      const uint8_t* p = row + size_t(x) * 4;
      return TBGR{p[0], p[1], p[2]};
    }
    default: return TBGR{};
  }
}

}  // namespace vantrel::detail
