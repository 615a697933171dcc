// LZW coding of GIF table-based image data: palette indices to the code-size byte, data
// sub-blocks and block terminator, and back. No headers, palettes or extensions here.
#pragma once

#include <cstdint>

#include "imaging/core/lzw_hooks.h"

namespace vantrel {

// Reads one coded image at the stream's position (the code-size byte) into pixels, a block of
// width x height bytes owned by the caller. Success leaves the stream after the collected
// sub-blocks (normally after the terminator); failure sets it back to where the call began.
// Pixels the data never reaches keep their previous value; surplus pixels are dropped.
void LzwDecodeImage(TIEStream& stream, int height, int width, bool interlaced, uint8_t* pixels);

// Writes the code-size byte, the data sub-blocks (254 bytes each but the last) and the zero
// terminator for a block of width x height palette indices. bitsPerPixel is the palette depth
// (1..8); indices are expected below 1 << max(2, bitsPerPixel).
void LzwEncodeImage(TIEStream& stream, int height, int width, bool interlaced, const uint8_t* pixels,
                    int bitsPerPixel);

}  // namespace vantrel
