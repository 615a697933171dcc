// Frame insertion into an existing GIF file and the looping extension. A whole animation is
// better written by TGifAssembler (gif_assembler.h), which gives the same bytes in one pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

// Copies the GIF at the stream's position into memory with `image` spliced in as frame
// params.FrameIndex, then writes the copy back over the stream (which may shrink). Returns the
// frame count afterwards. The stream is left untouched when it does not hold a GIF (result 0,
// abort flag clear) and whenever the copy could not be completed (result 0, abort flag set).
int InsertGifFrameStream(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress);

// The copy InsertGifFrameStream makes, without writing it back. `complete` is true when the
// whole file was copied (only then is `copy` a valid replacement); `isGif` false when the data
// does not start with "GIF".
int BuildGifInsertion(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress,
                      std::vector<uint8_t>& copy, bool& complete, bool& isGif);

// Rewrites the file with version 89a, a logical screen at least screenWidth x screenHeight and
// the looping extension (loopCount 0 = for ever) right after the global colour table; an
// existing looping extension there is replaced. Files that are not GIFs are left alone.
// Open and write errors are thrown as StreamError.
void SetGifLoopCount(const std::filesystem::path& file, int loopCount, int screenWidth, int screenHeight);

// The same rewrite on bytes in memory; false (and `out` untouched) when they are not a GIF.
bool SetGifLoopCountBytes(const std::vector<uint8_t>& in, int loopCount, int screenWidth, int screenHeight,
                          std::vector<uint8_t>& out);

// The frame bytes an insertion of `image` splices in (see GifFrameDataBytes), for
// TGifAssembler::Append. False when the image cannot be coded.
bool CodeInsertedGifFrame(TIEBitmap& image, TIOParamsVals& params, std::vector<uint8_t>& frame);

}  // namespace vantrel
