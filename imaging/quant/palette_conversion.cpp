// Placeholder until the quantizer exists: a 3-3-2 colour cube.
#include "imaging/core/palette_conversion.h"

#include "imaging/core/bitmap.h"

namespace vantrel {

void ConvertTrueColorToPalette(TIEBitmap& source, TIEBitmap& target) {
  for (int i = 0; i < 256; ++i)
    target.SetPaletteEntry(i, TBGR{uint8_t((i & 3) * 85), uint8_t(((i >> 2) & 7) * 36), uint8_t((i >> 5) * 36)});
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* s = source.RowPointer(y);
    for (int x = 0; x < source.Width(); ++x, s += 3)
      target.SetByteAt(x, y, uint8_t((s[0] >> 6) | ((s[1] >> 5) << 2) | ((s[2] >> 5) << 5)));
  }
}

}  // namespace vantrel
