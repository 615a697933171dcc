// The LZW coder is reached only through these procedure types, so that it can be replaced.
#pragma once

#include <cstdint>

namespace vantrel {

class TIEStream;

// Reads one coded image at the stream's position (the code-size byte) into pixels
// (width x height bytes). Success leaves the stream after the consumed data; failure sets
// it back to where the call began.
using TGifDecoderProc = void (*)(TIEStream& stream, int height, int width, bool interlaced, uint8_t* pixels);
// Writes the code-size byte, the data sub-blocks and the block terminator.
using TGifEncoderProc = void (*)(TIEStream& stream, int height, int width, bool interlaced,
                                 const uint8_t* pixels, int bitsPerPixel);

// Module variables, set at start-up to the LZW coder's procedures.
extern TGifDecoderProc DefaultGifDecoder;
extern TGifEncoderProc DefaultGifEncoder;

}  // namespace vantrel
