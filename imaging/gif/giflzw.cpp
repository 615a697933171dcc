// Placeholder until the LZW coder exists.
#include "imaging/core/lzw_hooks.h"

namespace vantrel {

TGifDecoderProc DefaultGifDecoder = nullptr;
TGifEncoderProc DefaultGifEncoder = nullptr;

}  // namespace vantrel
