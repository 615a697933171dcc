// Palettes carried from frame to frame in an animation: a frame whose pixels are mostly those
// of the frame before, and whose own palette is barely better than the one that frame used,
// takes that palette instead, so that pixels which did not change keep their colour and index,
// and a frame whose table is the file's global one needs no local table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/gif/gif_writer.h"

namespace vantrel {

// A frame may take another palette when it loses at most this much PSNR (against the picture
// it was quantised from) by the change.
inline constexpr double kCarriedPaletteMaxLossDb = 0.2;

// A frame's pixels, to tell which are unchanged in the next frame: 0 where transparent, else
// 0xFF000000 | RGB.
struct TPaletteUse {
  std::vector<uint32_t> pixels;
};

// `picture` is the ie24RGB picture the frame's indices were mapped from (same size); pixels at
// the frame's transparent index count as transparent.
TPaletteUse MeasurePaletteUse(const TIEBitmap& picture, const TGifFrameData& frame);

// The palette a frame ended with, as a later frame may take it over.
struct TCarriedPalette {
  std::vector<uint8_t> table;  // as TGifFrameData::table
  int bits = 8;
  bool transparent = false;
  uint8_t transparentIndex = 0;
  int entries = 0;  // colour entries: the table less the transparent slot
};

struct TPaletteChoice {
  // The frame takes `table` and `indices` (its indices on that table); else it keeps its own.
  bool carried = false;
  std::vector<uint8_t> table;
  std::vector<uint8_t> indices;
  // The table the frame ends with is the file's global one.
  bool globalTable = false;
};

// Takes the frames of one file in order. Only frames with a measured use (a palette reduced
// from more colours, pixels mapped to near entries) take a palette over, only one of the same
// layout (depth, transparent slot), and only when at least half of their pixels are those of
// the measured frame before: a frame that changes nearly everywhere gains nothing from
// keeping the colours of the frame before. Other frames keep theirs exactly.
class TPaletteCarrier {
 public:
  // `use` and `picture` (as for MeasurePaletteUse) may be null together; takes `use->pixels`.
  TPaletteChoice Next(const TGifFrameData& frame, TPaletteUse* use, const TIEBitmap* picture, bool first);

 private:
  std::shared_ptr<const TCarriedPalette> last_;  // the palette the frame before ended with
  std::vector<uint32_t> lastPixels_;             // its pixels, when it was measured
  std::vector<uint8_t> lastIndices_;             // and its indices then
  std::vector<uint8_t> global_;
  int globalBits_ = 0;
};

// Squared errors (summed over pixels and channels) of a frame's opaque pixels on its own
// table and on another palette.
struct TMappingError {
  int64_t own = 0;
  int64_t mapped = 0;
};

// The frame's pixels on `palette`: pixels at the frame's transparent index keep it; a pixel
// equal to the one in `before` (the frame before's pixels, when not empty) takes the index
// that frame gave it in `beforeIndices`; any other takes the nearest entry. Writes `indices`.
TMappingError MapOntoPalette(const TIEBitmap& picture, const TGifFrameData& frame, const TCarriedPalette& palette,
                             const std::vector<uint32_t>& now, const std::vector<uint32_t>& before,
                             const std::vector<uint8_t>& beforeIndices, std::vector<uint8_t>& indices);

}  // namespace vantrel
