// imaging/quant: turning true colour into at most 256 colours: the quantizers, nearest-colour
// search and error diffusion.
//
// Quantizer front-end: turns the colours of one raster into a palette of at most ColorCount
// entries (the exact colours, a gray ramp, the palette of a palette picture, or one of the two
// real quantizers) and maps colours of that raster to palette indexes. Also the small colour
// routines the GIF writer uses around it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/params/palette_params.h"
#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;
class NeuralState;
class StdQuantizer;
class WuQuantizer;

// The neural net's quality that derives its sampling factor from the picture size.
inline constexpr int32_t kNeuralQualityBySize = -1;

// Module settings: written once at start-up, read-only afterwards.
struct TQuantizerSettings {
  TQuantizerChoice QuantizerChoice = TQuantizerChoice::BySize;
  // Quality of the neural net: kNeuralQualityBySize, or 0..100.
  int32_t NeuralQuality = kNeuralQualityBySize;
};
TQuantizerSettings& QuantizerSettings();

// The distinct colours of a picture in order of first appearance, at most `limit` of them.
// Lookups go through a small hash table instead of a linear search; the answer is the same
// (colours are distinct, so the first match is the only match).
class TExactColors {
 public:
  explicit TExactColors(int limit);
  int Count() const { return int(colors_.size()); }
  int Limit() const { return limit_; }
  const TBGR* Colors() const { return colors_.data(); }
  // Position of a packed colour (bits 24-31 ignored), or -1.
  int IndexOf(int32_t colour) const;
  // Adds a new colour; false when it is new and the table is already full.
  bool Add(int32_t colour);

 private:
  int Slot(uint32_t key) const;
  int limit_;
  uint32_t mask_ = 0;
  std::vector<TBGR> colors_;
  std::vector<uint32_t> keys_;   // colour + 1; 0 marks a free slot
  std::vector<int16_t> values_;
};

// Collects the distinct colours of an ie24RGB picture (rows from the top, each from the
// left). When there are at most `limit`, writes them into palette entries 0..count - 1 and
// returns the table; otherwise (or for any other format) returns none.
std::unique_ptr<TExactColors> CollectExactColors(const TIEBitmap& source, int limit, TBGR* palette);

class TIEQuantizer {
 public:
  // Builds the palette of `source` into palette[0..colorCount - 1] (entries it does not decide
  // are left as they were). colorCount is kept within 1..min(paletteHigh + 1, 256).
  TIEQuantizer(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colorCount);
  TIEQuantizer(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colorCount,
               const TQuantizerSettings& settings);
  ~TIEQuantizer();
  TIEQuantizer(const TIEQuantizer&) = delete;
  TIEQuantizer& operator=(const TIEQuantizer&) = delete;

  // Palette index of a packed colour of the source picture (bits 24-31 ignored). -1 for a
  // colour outside an exact-colour palette; PaletteCount for one outside a palette picture's.
  int PaletteIndexOf(int32_t colour) const;
  int PaletteIndexOf(TBGR colour) const { return PaletteIndexOf(PackBGR(colour)); }

  // The quantizer that built the palette (never BySize; Neural when none ran).
  TQuantizerChoice QuantizerMethod() const { return quantizer_method_; }
  bool IsGray() const { return is_gray_; }
  int ColorCount() const { return color_count_; }
  const TExactColors* ExactColors() const { return exact_colors_.get(); }
  bool HasEngine() const { return neural_ != nullptr || standard_ != nullptr || variance_ != nullptr; }
  const TIEBitmap& Source() const { return source_; }

 private:
  const TIEBitmap& source_;
  TQuantizerChoice quantizer_method_ = TQuantizerChoice::Neural;
  bool is_gray_ = false;
  int color_count_ = 0;
  std::unique_ptr<TExactColors> exact_colors_;
  std::unique_ptr<NeuralState> neural_;
  std::unique_ptr<StdQuantizer> standard_;
  std::unique_ptr<WuQuantizer> variance_;
};

// Index of the palette entry with the smallest |dred| + |dgreen| + |dblue|; the lowest index
// wins ties; 0 when count is 0.
int NearestPaletteIndex(const TBGR* palette, int count, TBGR colour);
int NearestPaletteIndex(const TBGR* palette, int count, int32_t colour);

// A picture of exactly two colours as an ie1g raster whose 0 bits mark the darker colour
// (firstColour) and 1 bits the other (secondColour). Any other picture gives none.
std::unique_ptr<TIEBitmap> ReduceToTwoColors(const TIEBitmap& source, TBGR& firstColour, TBGR& secondColour);

}  // namespace vantrel
