// The platform bitmap: a device-independent picture of 1, 8, 24 or 32 bits per pixel with
// bottom-up rows padded to 32 bits and a colour table. Image views own one and wrap it in a
// raster (storage kind ieTBitmap); the GUI paints it. No toolkit types here.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct TPlatformBitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;         // 1, 8, 24 or 32
  std::vector<TBGR> palette;     // colour table of 1- and 8-bit bitmaps
  std::vector<uint8_t> pixels;   // rows bottom-up: the top row is the last one

  static int64_t RowBytesFor(int64_t width, int bitsPerPixel);
  int RowBytes() const;
  // Whether the fields describe a usable picture (size, depth and pixel count agree).
  bool IsValid() const;
  // Row y, 0 = top; null outside the picture or when the bitmap is not valid.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;

  // New size and depth with zeroed pixels. 1-bit bitmaps get the black/white table, 8-bit
  // ones a 256-entry table (the gray ramp when `grayPalette`). False (bitmap emptied) when
  // the size is not positive or not representable.
  bool Allocate(int w, int h, int bpp, bool grayPalette = false);
  // New size keeping the picture at the top-left; the new area is zero.
  bool SetSize(int w, int h);
  // Whether the colour table is the identity gray ramp (entry i = (i, i, i) for every entry).
  bool IsGrayRamp() const;
  void Clear();
};

}  // namespace vantrel

namespace vantrel {

// The text of the error raised when a raster of kind ieTBitmap is asked for a format the
// platform bitmap cannot hold (ie32f, ieCMYK, ieRGB48, ieCIELab); null for the other formats.
const char* PlatformFormatError(TPixelFormatId format);

}  // namespace vantrel
