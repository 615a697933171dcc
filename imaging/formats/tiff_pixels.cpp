/*
 * Turns interleaved 16-bit samples into blue, green, red bytes and, when asked, one alpha byte per
 * pixel. For each pixel the alpha is fetched first, because premultiplied colours must be divided
 * by it before the colour model's own formula runs. Most models then work on the high byte of a
 * sample, while L*a*b* keeps full precision through XYZ to sRGB.
 */
#include "imaging/formats/tiff_pixels.h"

#include <algorithm>
#include <cmath>

#include "imaging/formats/tiff_convert.h"

namespace vantrel::tiff {

namespace {

double SrgbCompand(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// The negated test also sends NaN to 0; converting NaN or an out-of-range double to uint8_t would
// be undefined.
uint8_t Clamp255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

// A colour sample divided by its associated alpha (a colour above its alpha gives full).
uint16_t Unassociate(uint16_t c, uint32_t a) {
  if (a >= 65535) return c;
  if (a == 0) return c ? 65535 : 0;
  // The product fits 32 bits, as 65535 * 65535 is below 2^32. For example, c = 16384 with a =
  // 32768 gives 32767.
  return uint16_t(std::min<uint32_t>(uint32_t(c) * 65535u / a, 65535u));
}

TBGR YCbCrToBgr(double y, double cb, double cr) {
  cb -= 128.0;
  cr -= 128.0;
  return TBGR{Clamp255(std::trunc(y + 1.772 * cb)), Clamp255(std::trunc(y - 0.34414 * cb - 0.71414 * cr)),
              Clamp255(std::trunc(y + 1.402 * cr))};
}

}  // namespace

// The reader also uses this count as the index of the first extra sample, where alpha is looked
// for.
int ColorSamples(TColorModel model) {
  switch (model) {
    case TColorModel::MinIsWhite:
    case TColorModel::MinIsBlack:
    case TColorModel::Palette:
      return 1;
    case TColorModel::CMYK:
      return 4;
    default:
      return 3;
  }
}

TBGR LabToBgrF(double L, double aStar, double bStar) {
  const double fy = (L + 16.0) / 116.0;
  const double fx = fy + aStar / 500.0;
  const double fz = fy - bStar / 200.0;
  constexpr double d = 6.0 / 29.0;
  // Inverse of the CIE lightness curve: a cube above 6/29, a straight line below it.
  auto finv = [](double t) { return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0); };
  const double X = 0.95047 * finv(fx), Y = 1.0 * finv(fy), Z = 1.08883 * finv(fz);
  const double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  const double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
  const double b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
  auto out = [](double v) {
    double c = std::nearbyint(SrgbCompand(std::clamp(v, 0.0, 1.0)) * 255.0);
    return uint8_t(std::clamp(c, 0.0, 255.0));
  };
  return TBGR{out(b), out(g), out(r)};
}

void TPixelRule::Convert(const uint16_t* samples, int64_t pixels, uint8_t* bgr, uint8_t* alpha) const {
  // a* and b* of 8 or 16 bits: stored signed for CIE L*a*b*, offset by half the range for ICC.
  const uint16_t labFlip = model == TColorModel::CIELab ? (bps == 8 ? 0x8080 : 0x8000) : 0;
  for (int64_t x = 0; x < pixels; ++x, bgr += 3) {
    const uint16_t* p = samples + x * spp;
    // Without an alpha sample, 65535 makes Unassociate return colours unchanged and the alpha byte
    // 255.
    const uint32_t a = alphaIndex >= 0 ? p[alphaIndex] : 65535u;
    auto colour = [&](int i) { return associated ? Unassociate(p[i], a) : p[i]; };
    TBGR c{};
    switch (model) {
      case TColorModel::MinIsWhite:
      case TColorModel::MinIsBlack: {
        uint8_t g = uint8_t(colour(0) >> 8);
        if (model == TColorModel::MinIsWhite) g = uint8_t(255 - g);
        c = TBGR{g, g, g};
        break;
      }
      case TColorModel::RGB:
        c = TBGR{uint8_t(colour(2) >> 8), uint8_t(colour(1) >> 8), uint8_t(colour(0) >> 8)};
        break;
      case TColorModel::Palette:
        // The index is read raw, since dividing it by alpha would pick another palette entry.
        if (!map.empty()) c = map[std::min<size_t>(p[0], map.size() - 1)];
        break;
      case TColorModel::CMYK:
        c = CmykToBgr(uint8_t(255 - (colour(0) >> 8)), uint8_t(255 - (colour(1) >> 8)),
                      uint8_t(255 - (colour(2) >> 8)), uint8_t(255 - (colour(3) >> 8)));
        break;
      case TColorModel::YCbCr:
        c = YCbCrToBgr(colour(0) >> 8, colour(1) >> 8, colour(2) >> 8);
        break;
      case TColorModel::CIELab:
      case TColorModel::ICCLab: {
        const double L = colour(0) * (100.0 / 65535.0);
        // For 8-bit CIE L*a*b*, a stored 0xFF arrives as 0xFFFF, flips to 0x7F7F, and 127 - 128
        // gives -1.
        const uint16_t ao = uint16_t(colour(1) ^ labFlip), bo = uint16_t(colour(2) ^ labFlip);
        const double as = bps == 8 ? ao / 257.0 - 128.0 : (ao - 32768.0) / 256.0;
        const double bs = bps == 8 ? bo / 257.0 - 128.0 : (bo - 32768.0) / 256.0;
        c = LabToBgrF(L, as, bs);
        break;
      }
    }
    bgr[0] = c.b;
    bgr[1] = c.g;
    bgr[2] = c.r;
    if (alpha) alpha[x] = uint8_t(a >> 8);
  }
}

}  // namespace vantrel::tiff
