// ie24RGB -> ie8p through the quantizer front-end.
#include "imaging/core/palette_conversion.h"

#include <algorithm>
#include <array>

#include "imaging/core/bitmap.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {

void ConvertTrueColorToPalette(TIEBitmap& source, TIEBitmap& target) {
  if (source.PixelFormat() != ie24RGB || target.PixelFormat() != ie8p) return;
  if (source.Width() != target.Width() || source.Height() != target.Height()) return;

  // Entries the quantizer leaves alone (fewer colours than 256) come out black.
  std::array<TBGR, 256> palette{};
  const int colours = std::clamp(source.QuantizeColorCount(), 1, 256);
  TIEQuantizer quantizer(source, palette.data(), 255, colours);
  for (int i = 0; i < 256; ++i) target.SetPaletteEntry(i, palette[size_t(i)]);

  const int width = source.Width();
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* s = source.RowPointer(y);
    uint8_t* d = target.RowPointer(y);
    if (!s || !d) return;
    for (int x = 0; x < width; ++x, s += 3) {
      // Source colours always have an entry; the clamp only guards the byte.
      const int index = quantizer.PaletteIndexOf(int32_t(s[0] | (s[1] << 8) | (s[2] << 16)));
      d[x] = uint8_t(std::clamp(index, 0, 255));
    }
  }
}

}  // namespace vantrel
