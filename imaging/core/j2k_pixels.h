// Decoded JPEG 2000 components into raster pixels: which components carry colour and opacity,
// and how samples of any precision and signedness become bytes.
#pragma once

#include <openjpeg.h>

#include <cstdint>

#include "imaging/core/bitmap.h"

namespace vantrel::j2k {

enum class Family { Grey, Rgb, Ycc };

// The components that make up the picture.
struct TComponentPlan {
  Family family = Family::Grey;
  int colours = 1;              // 1 (grey) or 3
  int colour[3] = {0, 0, 0};    // component indices
  int alpha = -1;               // opacity component, -1 when none
  bool premultiplied = false;   // colours were multiplied by the opacity
};

// False when the colour space is not one we convert or the picture lacks its colour components.
bool PlanComponents(const opj_image_t& image, TComponentPlan& plan);

// One component on the reference grid, its samples reduced to 8 bits: signed samples are moved
// up by half their range and every precision is scaled to 0..255.
class TSampler {
 public:
  TSampler() = default;
  explicit TSampler(const opj_image_comp_t& c);
  // The 8-bit value at a reference-grid position; 0 outside the component.
  uint8_t At(int64_t gx, int64_t gy) const;
  // The raw sample moved to 0..2^prec-1 (for 1-bit pictures).
  int64_t Level(int64_t gx, int64_t gy) const;

 private:
  const opj_image_comp_t* c_ = nullptr;
  int64_t originX_ = 0, originY_ = 0;
  int64_t offset_ = 0, max_ = 255;
  int shift_ = 0;  // precisions above 32 bits are brought down to 32 first
};

// Reduces a sample already moved to 0..max to 8 bits, rounding to the nearest level.
inline uint8_t ScaleTo8(int64_t v, int64_t max) {
  if (v <= 0) return 0;
  if (v >= max) return 255;
  if (max == 255) return uint8_t(v);
  return uint8_t((v * 255 + max / 2) / max);
}

// Writes row y of the picture into an ie24RGB (or, for 1-bit grey, ie1g) raster row, and the
// opacity into alphaRow when the plan has one.
void FillRow(const TComponentPlan& plan, const TSampler* samplers, const TSampler* alpha, int64_t gx0, int64_t gy,
             int width, bool bilevel, uint8_t* row, uint8_t* alphaRow);

}  // namespace vantrel::j2k
