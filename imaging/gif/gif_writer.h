// GIF writing: a complete one-frame file (WriteGif, TImageIO::SaveGifFile/SaveGifStream), and
// the frame preparation that frame insertion (gif_insert.h) and the export share with it.
// BuildGifFrameData is where every written frame's own colour table comes from: the picture's
// palette or exact colours when they fit, else the palette of the quantizer the record's
// QuantizerChoice names, with every pixel mapped onto it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"
#include "imaging/gif/gif_layout.h"

namespace vantrel {

// A frame's transparency comes from its alpha plane alone: a pixel is written transparent when
// its alpha is below one half, and a frame without an alpha plane has no transparent index at
// all (the record's GifTransparent and GifTransparentColor, left by a reader of another
// picture, never make opaque pixels transparent). params.GifTransparent is set to what is written.
inline constexpr uint8_t kGifMinOpaqueAlpha = 128;
inline bool GifPixelTransparent(uint8_t alpha) { return alpha < kGifMinOpaqueAlpha; }

// Writes `image` (ie1g, ie8p or ie24RGB, optionally with an alpha plane; other formats are
// written as 24-bit) as a one-frame GIF at the stream's position: header, global table, Graphic
// Control Extension, image, Comment Extension, trailer. Failure (including an image the format
// cannot hold) sets the abort flag.
void WriteGif(TIEStream& stream, TIEBitmap& image, TIOParamsVals& params, ProgressRecord& progress);

// ---- pieces shared with frame insertion ----

// The picture a frame is coded from, and its palette depth.
struct TGifWorkingImage {
  TIEBitmap* picture = nullptr;          // the caller's image or `owned`
  std::unique_ptr<TIEBitmap> owned;
  int bits = 8;                          // palette depth b: the table has 2^b entries
  int colorCount = 256;                  // n: quantised colours (2^b - 1 with an alpha plane)
  bool sourceHasAlpha = false;           // tested on the image passed in, not the copy
  bool oneBitWithAlpha = false;          // 1-bit picture with transparency: coded with b = 2
};

// Chooses the working picture, b and n from params.SampleBits as the writer does; with
// `forInsertion`, a 1-bit request on a picture that is not two-coloured keeps the picture and
// uses b = 8. Sets params.GifTransparent to whether the image has an alpha plane. False when the
// image cannot be written (no pixels, or larger than kGifMaxSide in either direction).
bool PrepareGifWorkingImage(TIEBitmap& image, TIOParamsVals& params, bool forInsertion, TGifWorkingImage& work);

// Quantises (or expands) the working picture into indices and a colour table, and chooses
// the transparent index (the slot after the colours, for a picture with an alpha plane) and
// the background index.
bool BuildGifFrameData(TGifWorkingImage& work, TIEBitmap& image, const TIOParamsVals& params, TGifFrameData& out);

// The Graphic Control Extension, image descriptor, local colour table and image data of a frame
// added to an existing file, from a prepared working picture (released once coded).
bool GifInsertedFrameBytes(TGifWorkingImage& work, TIEBitmap& image, const TIOParamsVals& params,
                           std::vector<uint8_t>& out);

// A complete one-frame file, as WriteGif writes it, from frame data already built.
void WriteGifFrameData(TIEStream& stream, const TGifFrameData& data, const TIOParamsVals& params,
                       ProgressRecord& progress);

}  // namespace vantrel
