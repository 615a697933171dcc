// Conversion of unpacked TIFF rows into raster rows, chosen by photometric interpretation,
// samples per pixel and bits per sample (the first matching rule wins).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel::tiff {

enum class TConv : uint8_t {
  None,        // not converted: the raster keeps its allocated content
  RGB8,        // RGB or RGBA bytes
  RGBExtra8,   // RGB bytes followed by extra samples
  RGB16,       // RGB words (a fourth word dropped)
  RGB555,      // one little-endian 5-5-5 word per pixel
  Pal1,        // one bit per pixel through the colour map
  PalAlpha8,   // index and inverted alpha
  Pal,         // index (ie8p) or its colour-map entry
  Grey,        // 8-bit grey after unpacking and scaling
  GreyAlpha8,  // grey and alpha bytes
  Grey16,      // 16-bit grey
  Bilevel,     // packed bits copied into ie1g
  CMYK8,
  CMYKExtra8,
  CMYK16,
  Lab8,
  YCbCr21,     // YCbCr subsampled 2 x 1
};

struct TConvInput {
  int photometric = 1;  // the TIFF value
  int spp = 1;
  int bps = 1;
  int ycbcrH = 2;
  int ycbcrV = 2;
};
TConv ChooseConversion(const TConvInput& in);

// True when `kind` can write rows of the `target` format (anything else is not converted, so
// that no row is ever written with more bytes than the raster row holds).
bool ConversionWrites(TConv kind, TPixelFormatId target);

struct TConverter {
  TConv kind = TConv::None;
  TPixelFormatId target = ie24RGB;
  int spp = 1;
  int photometric = 1;
  bool invert = false;     // bilevel bytes are inverted
  int grey16Shift = 8;
  int extraCount = 0;
  int32_t extra[10] = {};
  int32_t extraFirst = 0;
  std::vector<TBGR> map;   // colour map, at least 256 entries when a palette rule is used

  // Converts `pixels` pixels of the unpacked row src into dst (a raster row in `target`
  // format); alpha, when not null, receives one byte per pixel.
  void Convert(const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) const;
};

// RGB bytes stored with the horizontal predictor, undone and written as blue, green, red.
void PredictedRgbToBgr(const uint8_t* src, int64_t pixels, uint8_t* dst);

// The CMYK rule, from bytes as ieCMYK stores them (255 = no ink).
inline TBGR CmykToBgr(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  return TBGR{uint8_t(y * k / 255), uint8_t(m * k / 255), uint8_t(c * k / 255)};
}
// The Lab rule: L* = l x 100 / 255, a* and b* signed, D65 white, sRGB.
TBGR LabToBgr(uint8_t l, int8_t a, int8_t b);

}  // namespace vantrel::tiff
