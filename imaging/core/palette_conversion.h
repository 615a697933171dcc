// Conversion of a true-colour picture into ie8p: the one place where the raster calls the
// quantizer front-end. `source` is ie24RGB; `target` is allocated ie8p of the same size and
// receives the palette (source.QuantizeColorCount() colours asked) and the indices.
#pragma once

namespace vantrel {

class TIEBitmap;
void ConvertTrueColorToPalette(TIEBitmap& source, TIEBitmap& target);

}  // namespace vantrel
