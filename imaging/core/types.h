// Basic value types shared by the whole imaging core.
#pragma once

#include <cstdint>

namespace vantrel {

// A colour as three bytes in memory order blue, green, red (palette entries, ie24RGB pixels).
struct TBGR {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;

  friend bool operator==(const TBGR&, const TBGR&) = default;
};
static_assert(sizeof(TBGR) == 3);

// Packed colour integer: blue in bits 0-7, green in 8-15, red in 16-23.
inline constexpr int32_t PackBGR(TBGR c) { return c.b | (c.g << 8) | (c.r << 16); }
inline constexpr TBGR UnpackBGR(int32_t v) {
  return TBGR{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)};
}

// A platform colour value (red in the low byte, as the desktop's colour values are) to TBGR.
inline constexpr TBGR ColorToBGR(int32_t platformColor) {
  return TBGR{uint8_t((platformColor >> 16) & 0xFF), uint8_t((platformColor >> 8) & 0xFF),
              uint8_t(platformColor & 0xFF)};
}

// Pixel formats; the ordinal is what is stored and compared.
enum TPixelFormatId : uint8_t {
  ieNoFormat = 0,
  ie1g = 1,
  ie8p = 2,
  ie8g = 3,
  ie16gray = 4,
  ie24RGB = 5,
  ie32f = 6,
  ieCMYK = 7,
  ieRGB48 = 8,
  ieCIELab = 9,
  ie32BGRA = 10,
};
inline constexpr int kPixelFormatCount = 11;

inline constexpr int kBitsPerPixelOf[kPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
inline constexpr int kChannelsPerPixelOf[kPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// Storage kinds of a raster.
enum TStorageLocation : uint8_t {
  ieInMemory = 0,
  ieTempFile = 1,
  ieTBitmap = 2,  // the platform bitmap stand-in
};

// Image format codes. 22 and 23 are unassigned; fmtAVI has no table entry.
enum TIOFileType : int32_t {
  fmtUnknown = 0,
  fmtTIFF = 1,
  fmtGIF = 2,
  fmtJPEG = 3,
  fmtPCX = 4,
  fmtBMP = 5,
  fmtICO = 6,
  fmtCUR = 7,
  fmtPNG = 8,
  fmtWMF = 9,
  fmtEMF = 10,
  fmtTGA = 11,
  fmtPXM = 12,
  fmtJP2 = 13,
  fmtJ2K = 14,
  fmtAVI = 15,
  fmtWBMP = 16,
  fmtPS = 17,
  fmtPDF = 18,
  fmtDCX = 19,
  fmtRAW = 20,
  fmtRawBitmap = 21,
  fmtPSD = 24,
  fmtIEV = 25,
  fmtLYR = 26,
  fmtALL = 27,
  fmtDICOM = 28,
  fmtHDP = 29,
};

}  // namespace vantrel
