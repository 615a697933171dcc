/*
 * Turns unpacked TIFF rows into raster rows. ChooseConversion picks a rule from the photometric
 * value, sample count and depth, and ConversionWrites tells whether that rule can produce a given
 * raster format. TConverter::Convert then hands the row to the loop for its colour family, which
 * reads the remaining settings from the converter. The loops take row sizes on trust from the
 * caller, so the target has to be one that ConversionWrites accepts for the kind.
 */
#include "imaging/formats/tiff_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/formats/tiff_pixels.h"

namespace vantrel::tiff {

// The tests overlap and their order decides. Four 8-bit RGB samples match the first test, so
// RGBExtra8 is reached only with five or more; likewise two 8-bit palette samples become PalAlpha8
// before the general palette test sees them.
TConv ChooseConversion(const TConvInput& in) {
  const int p = in.photometric, s = in.spp, b = in.bps;
  const bool grey = p == 0 || p == 1;
  if (p == 2 && (s == 3 || s == 4) && b == 8) return TConv::RGB8;
  if (p == 2 && s >= 4 && b == 8) return TConv::RGBExtra8;
  if (p == 2 && (s == 3 || s == 4) && b == 16) return TConv::RGB16;
  if (p == 2 && s == 1 && b == 16) return TConv::RGB555;
  if (p == 3 && s == 1 && b == 1) return TConv::Pal1;
  if (p == 3 && s == 2 && b == 8) return TConv::PalAlpha8;
  if (p == 3 && b <= 8) return b >= 2 ? TConv::Pal : TConv::None;  // packed single bits of several samples: unreadable
  if (grey && s == 1 && (b == 8 || b == 4 || b == 2 || b == 7)) return TConv::Grey;
  if (grey && s >= 2 && b == 8) return TConv::GreyAlpha8;
  if (grey && s == 1 && b == 16) return TConv::Grey16;
  if (grey && s == 1 && b == 1) return TConv::Bilevel;
  if (p == 5 && s == 4 && b == 8) return TConv::CMYK8;
  if (p == 5 && s > 4 && b == 8) return TConv::CMYKExtra8;
  if (p == 5 && s == 4 && b == 16) return TConv::CMYK16;
  if (p == 8 && s == 3 && b == 8) return TConv::Lab8;
  // Only 2 x 1 subsampling is converted here; other YCbCr layouts fall through to None.
  if (p == 6 && s == 3 && b == 8 && in.ycbcrH == 2 && in.ycbcrV == 1) return TConv::YCbCr21;
  return TConv::None;
}

bool ConversionWrites(TConv kind, TPixelFormatId target) {
  switch (kind) {
    case TConv::None:
      // None writes nothing, so it fits whatever row size the target has.
      return true;
    case TConv::RGB16:
      return target == ie24RGB || target == ieRGB48;
    case TConv::Pal:
    case TConv::Grey:
      return target == ie24RGB || target == ie8p || target == ie8g;
    case TConv::Grey16:
      return target == ie24RGB || target == ie16gray || target == ie8g;
    case TConv::Bilevel:
      // Bilevel rows are copied as packed bytes, which only a one-bit raster can hold.
      return target == ie1g;
    case TConv::CMYK8:
    case TConv::CMYKExtra8:
    case TConv::CMYK16:
      return target == ie24RGB || target == ieCMYK;
    // The remaining kinds write three bytes per pixel without looking at the target.
    default:
      return target == ie24RGB;
  }
}

namespace {

// Reads in the machine's byte order, so 16-bit samples must already be in that order; memcpy
// allows an odd address.
inline uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}
inline void PutBGR(uint8_t* d, TBGR c) {
  d[0] = c.b;
  d[1] = c.g;
  d[2] = c.r;
}
inline void PutWordLE(uint8_t* d, uint16_t v) {
  d[0] = uint8_t(v);
  d[1] = uint8_t(v >> 8);
}
// The negated test also sends NaN to 0, which a plain v <= 0 would let through to the cast.
inline uint8_t Clamp255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}
// A colour component divided by its associated alpha; larger than the alpha gives 255.
inline uint8_t Unassociate(unsigned c, unsigned a) {
  // With c = 64 and a = 128 the result is 127. With alpha 0 there is nothing to divide by: a zero
  // component stays 0 and any other is cut to 255.
  unsigned v = a == 0 ? c * 255 : c * 255 / a;
  return uint8_t(std::min(v, 255u));
}

}  // namespace

// Scales the byte to the 0 to 100 range of L*, so 255 becomes 100; a* and b* are passed on as they
// are.
TBGR LabToBgr(uint8_t lByte, int8_t aStar, int8_t bStar) { return LabToBgrF(lByte * 100.0 / 255.0, aStar, bStar); }

// Each stored byte is the difference from the same component one pixel to the left, so running
// sums modulo 256 restore it: 250 followed by 10 gives 4. The sums start at zero, so src must be
// the start of a row.
void PredictedRgbToBgr(const uint8_t* src, int64_t pixels, uint8_t* dst) {
  uint8_t r = 0, g = 0, b = 0;
  for (int64_t x = 0; x < pixels; ++x, src += 3, dst += 3) {
    r = uint8_t(r + src[0]);
    g = uint8_t(g + src[1]);
    b = uint8_t(b + src[2]);
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
  }
}

namespace {

// RGB colour of 8 and 16 bits and the 5-5-5 words, with alpha from the extra samples.
void ConvertRgb(const TConverter& conv, const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) {
  switch (conv.kind) {
    case TConv::RGB8:
      if (conv.spp == 3) {
        for (int64_t x = 0; x < pixels; ++x, src += 3, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
      } else {
        // The fourth byte is taken as alpha whatever the extra sample types say, and the colours
        // are not divided by it.
        for (int64_t x = 0; x < pixels; ++x, src += 4, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
          if (alpha) alpha[x] = src[3];
        }
      }
      return;
    case TConv::RGBExtra8:
      for (int64_t x = 0; x < pixels; ++x, src += conv.spp, dst += 3) {
        uint8_t r = src[0], g = src[1], b = src[2];
        if (alpha) {
          // Type 2 is plain alpha; type 1 is associated alpha, whose colours were multiplied by it
          // and are divided back here. When several extra samples are alpha, the last one stays in
          // the mask. Without a mask the colours are kept as stored. extraCount must not exceed
          // the ten entries of extra.
          for (int j = 0; j < conv.extraCount && 3 + j < conv.spp; ++j) {
            uint8_t v = src[3 + j];
            if (conv.extra[j] == 2) {
              alpha[x] = v;
            } else if (conv.extra[j] == 1) {
              alpha[x] = v;
              r = Unassociate(r, v);
              g = Unassociate(g, v);
              b = Unassociate(b, v);
            }
          }
        }
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
      }
      return;
    case TConv::RGB16:
      // The step covers all samples of the pixel, so words after the third are passed over.
      for (int64_t x = 0; x < pixels; ++x, src += 2 * conv.spp) {
        uint16_t r = Word(src), g = Word(src + 2), b = Word(src + 4);
        if (conv.target == ieRGB48) {
          PutWordLE(dst + 6 * x, r);
          PutWordLE(dst + 6 * x + 2, g);
          PutWordLE(dst + 6 * x + 4, b);
        } else {
          // Eight-bit output keeps the high byte: 0xABCD becomes 0xAB.
          PutBGR(dst + 3 * x, TBGR{uint8_t(b >> 8), uint8_t(g >> 8), uint8_t(r >> 8)});
        }
      }
      return;
    case TConv::RGB555:
      for (int64_t x = 0; x < pixels; ++x) {
        // Built byte by byte, so the word is little-endian on any machine, unlike the samples read
        // by Word.
        unsigned w = src[2 * x] | (unsigned(src[2 * x + 1]) << 8);
        // Five bits are scaled by 8, so the brightest level 31 becomes 248, not 255. Red sits in
        // bits 10 to 14, and bit 15 is ignored.
        PutBGR(dst + 3 * x, TBGR{uint8_t((w & 31) * 8), uint8_t(((w >> 5) & 31) * 8), uint8_t(((w >> 10) & 31) * 8)});
      }
      return;
    default:
      return;
  }
}

// Palette indices, with the alpha sample of two-sample pixels.
void ConvertPalette(const TConverter& conv, const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) {
  switch (conv.kind) {
    case TConv::Pal1:
      for (int64_t x = 0; x < pixels; ++x) {
        // The leftmost pixel is the highest bit: pixel 10 is mask 0x20 in byte 1.
        bool set = src[x >> 3] & (0x80 >> (x & 7));
        PutBGR(dst + 3 * x, conv.map[set ? 1 : 0]);
      }
      return;
    case TConv::PalAlpha8:
      for (int64_t x = 0; x < pixels; ++x) {
        PutBGR(dst + 3 * x, conv.map[src[2 * x]]);
        // The stored sample is inverted: 0 gives an opaque 255.
        if (alpha) alpha[x] = uint8_t(255 - src[2 * x + 1]);
      }
      return;
    case TConv::Pal: {
      // Whole-byte samples are interleaved; unpacked sub-byte rows hold one sample per pixel.
      const int stride = conv.spp;
      for (int64_t x = 0; x < pixels; ++x) {
        uint8_t index = src[x * stride];
        // One-byte targets receive the index itself and the colour map is not consulted.
        if (conv.target == ie8p || conv.target == ie8g)
          dst[x] = index;
        else
          PutBGR(dst + 3 * x, conv.map[index]);
      }
      return;
    }
    default:
      return;
  }
}

// Grey levels of 8 and 16 bits, grey with alpha, and bilevel rows.
void ConvertGrey(const TConverter& conv, const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) {
  switch (conv.kind) {
    case TConv::Grey:
      for (int64_t x = 0; x < pixels; ++x) {
        // Photometric 0 means zero is white, so levels are flipped to the raster's zero = black.
        uint8_t v = conv.photometric == 0 ? uint8_t(255 - src[x]) : src[x];
        if (conv.target == ie8g || conv.target == ie8p) {
          dst[x] = v;
        } else {
          dst[3 * x] = v;
          dst[3 * x + 1] = v;
          dst[3 * x + 2] = v;
        }
      }
      return;
    case TConv::GreyAlpha8:
      for (int64_t x = 0; x < pixels; ++x, src += conv.spp) {
        uint8_t v = conv.photometric == 0 ? uint8_t(255 - src[0]) : src[0];
        dst[3 * x] = v;
        dst[3 * x + 1] = v;
        dst[3 * x + 2] = v;
        // Only the second sample is used as alpha; the step by spp passes over further ones.
        if (alpha) alpha[x] = src[1];
      }
      return;
    case TConv::Grey16:
      for (int64_t x = 0; x < pixels; ++x) {
        uint16_t v = Word(src + 2 * x);
        if (conv.target == ie16gray) {
          PutWordLE(dst + 2 * x, conv.photometric == 0 ? uint16_t(~v) : v);
        } else if (conv.target == ie8g) {
          dst[x] = uint8_t((conv.photometric == 0 ? uint16_t(~v) : v) >> 8);  // as the 16-bit raster would convert
        } else {
          // The default shift of 8 keeps the high byte. A smaller shift can give more than 255,
          // hence the limit below.
          unsigned g = (conv.photometric == 0 ? 65535u - v : v) >> conv.grey16Shift;
          uint8_t b = uint8_t(std::min(g, 255u));  // a 12-bit shift cannot exceed a byte
          dst[3 * x] = b;
          dst[3 * x + 1] = b;
          dst[3 * x + 2] = b;
        }
      }
      return;
    case TConv::Bilevel: {
      // Whole bytes are written: 10 pixels take 2 bytes, and inversion flips the 6 padding bits
      // too.
      int64_t bytes = (pixels + 7) / 8;
      if (conv.invert)
        for (int64_t i = 0; i < bytes; ++i) dst[i] = uint8_t(~src[i]);
      else
        std::memcpy(dst, src, size_t(bytes));
      return;
    }
    default:
      return;
  }
}

// CMYK of 8 and 16 bits, inverted to the raster's 255 = no ink.
void ConvertCmyk(const TConverter& conv, const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) {
  switch (conv.kind) {
    case TConv::CMYK8:
    case TConv::CMYKExtra8:
    case TConv::CMYK16:
      for (int64_t x = 0; x < pixels; ++x) {
        uint8_t c, m, y, k;
        if (conv.kind == TConv::CMYK16) {
          // Four words make 8 bytes per pixel. Only the high bytes count, and XOR with 255 equals
          // subtracting them from 255.
          const uint8_t* s = src + 8 * x;
          c = uint8_t((Word(s) >> 8) ^ 255);
          m = uint8_t((Word(s + 2) >> 8) ^ 255);
          y = uint8_t((Word(s + 4) >> 8) ^ 255);
          k = uint8_t((Word(s + 6) >> 8) ^ 255);
        } else {
          const uint8_t* s = src + int64_t(conv.spp) * x;
          c = uint8_t(255 - s[0]);
          m = uint8_t(255 - s[1]);
          y = uint8_t(255 - s[2]);
          k = uint8_t(255 - s[3]);
          // The fifth byte exists because this kind is chosen only for more than four samples. It
          // is used only as unassociated alpha (type 2); the inks are never divided.
          if (conv.kind == TConv::CMYKExtra8 && alpha && conv.extraFirst == 2) alpha[x] = s[4];
        }
        if (conv.target == ieCMYK) {
          dst[4 * x] = c;
          dst[4 * x + 1] = m;
          dst[4 * x + 2] = y;
          dst[4 * x + 3] = k;
        } else {
          // The values are already inverted, as CmykToBgr expects: no ink at all gives 255 x 255 /
          // 255 = white, and full black makes k 0 and the pixel black.
          PutBGR(dst + 3 * x, CmykToBgr(c, m, y, k));
        }
      }
      return;
    default:
      return;
  }
}

// CIELab, and YCbCr subsampled two to one horizontally.
void ConvertLabOrYCbCr(const TConverter& conv, const uint8_t* src, int64_t pixels, uint8_t* dst) {
  switch (conv.kind) {
    case TConv::Lab8:
      for (int64_t x = 0; x < pixels; ++x)
        PutBGR(dst + 3 * x, LabToBgr(src[3 * x], int8_t(src[3 * x + 1]), int8_t(src[3 * x + 2])));
      return;
    case TConv::YCbCr21:
      // Each group holds two luma bytes, then Cb and Cr shared by both pixels. An odd width still
      // reads a whole last group, so 5 pixels need 12 source bytes, while the inner loop stops
      // writing at the fifth pixel.
      for (int64_t x = 0; x < pixels; x += 2) {
        const uint8_t* g = src + 2 * x;  // 4 bytes per two pixels
        // Chroma is stored around 128, so 128 in both leaves a pure grey equal to Y.
        double cb = g[2] - 128.0, cr = g[3] - 128.0;
        for (int i = 0; i < 2 && x + i < pixels; ++i) {
          double Y = g[i];
          PutBGR(dst + 3 * (x + i),
                 TBGR{Clamp255(std::trunc(Y + 1.772 * cb)), Clamp255(std::trunc(Y - 0.34414 * cb - 0.71414 * cr)),
                      Clamp255(std::trunc(Y + 1.402 * cr))});
        }
      }
      return;
    default:
      return;
  }
}

}  // namespace

// Only kinds with an alpha sample write to alpha; with the others its bytes keep what the caller
// put there, so it should be filled beforehand. None leaves dst untouched as well.
void TConverter::Convert(const uint8_t* src, int64_t pixels, uint8_t* dst, uint8_t* alpha) const {
  switch (kind) {
    case TConv::None:
      return;
    case TConv::RGB8:
    case TConv::RGBExtra8:
    case TConv::RGB16:
    case TConv::RGB555:
      return ConvertRgb(*this, src, pixels, dst, alpha);
    case TConv::Pal1:
    case TConv::PalAlpha8:
    case TConv::Pal:
      return ConvertPalette(*this, src, pixels, dst, alpha);
    case TConv::Grey:
    case TConv::GreyAlpha8:
    case TConv::Grey16:
    case TConv::Bilevel:
      return ConvertGrey(*this, src, pixels, dst, alpha);
    case TConv::CMYK8:
    case TConv::CMYKExtra8:
    case TConv::CMYK16:
      return ConvertCmyk(*this, src, pixels, dst, alpha);
    case TConv::Lab8:
    case TConv::YCbCr21:
      return ConvertLabOrYCbCr(*this, src, pixels, dst);
  }
}

}  // namespace vantrel::tiff
