// Pixels from 16-bit samples (see tiff_samples.h): grey, RGB, palette, CMYK, YCbCr without
// subsampling and CIE L*a*b*, each with an optional alpha sample, into blue, green, red bytes
// and an alpha byte.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel::tiff {

enum class TColorModel : uint8_t { MinIsWhite, MinIsBlack, RGB, Palette, CMYK, YCbCr, CIELab, ICCLab };

struct TPixelRule {
  TColorModel model = TColorModel::RGB;
  int spp = 3;
  int alphaIndex = -1;       // the sample holding alpha, -1 none
  bool associated = false;   // colour premultiplied by that alpha
  int bps = 8;               // stored depth (L*a*b* scaling)
  std::vector<TBGR> map;     // palette colours (index clamped to its size)

  // Converts `pixels` pixels of spp samples each; alpha, when not null, receives one byte per
  // pixel (255 when there is no alpha sample).
  void Convert(const uint16_t* samples, int64_t pixels, uint8_t* bgr, uint8_t* alpha) const;
};

// Colour samples of a model (before any extra samples).
int ColorSamples(TColorModel model);

// The L*a*b* rule on floating-point values: L* 0..100, a* and b* signed; D65 white, sRGB.
TBGR LabToBgrF(double l, double a, double b);

}  // namespace vantrel::tiff
