// Where an exported frame gets its palette (internal to imaging/frames):
//  1. The quality option picks the quantizer (ApplyPaletteOptions): best quality the
//     variance-splitting one, classic the neural net (the standard one below 128 colours).
//  2. BuildGifFrameData (imaging/gif/gif_writer.h) takes the picture's palette or exact colours
//     when they fit, else that quantizer's palette, and maps every pixel to it (with error
//     diffusion when asked).
//  3. At best quality, TPaletteCarrier (imaging/gif/gif_palette_carry.h) may give the frame
//     the palette of the frame before instead, where that costs it next to nothing; a palette
//     shared by every frame so far stays the file's global table, any other goes in a local
//     table (imaging/gif/gif_layout.h lays either out).
#pragma once

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/gif/gif_writer.h"

namespace vantrel {

// The palette options a frame is written with: the quantizer and the dithering.
void ApplyPaletteOptions(const TOutputOptions& options, TIOParamsVals& params);

// The frame's own palette and indices, quantised as the first save (`first`) or frame
// insertion does it; `work` keeps the picture they were mapped from.
bool BuildFramePalette(TIEBitmap& image, TIOParamsVals& params, bool first, TGifWorkingImage& work,
                       TGifFrameData& data);

}  // namespace vantrel
