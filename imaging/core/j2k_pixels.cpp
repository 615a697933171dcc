// Decoded JPEG 2000 components into raster pixels.
#include "imaging/core/j2k_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vantrel::j2k {

namespace {

// YCbCr to RGB tables from Kr 0.299, Kg 0.587, Kb 0.114.
struct YccTables {
  // Indexed by the chroma byte, where 128 stands for zero: t1 is what Cr adds to red, t4 what Cb
  // adds to blue, and t3 and t2 are the Cr and Cb parts of green. For Cr 255, c is 127 and t1
  // holds 1.402 * 127, rounded to 178.
  std::array<int, 256> t1{}, t2{}, t3{}, t4{};
  YccTables() {
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    for (int i = 0; i < 256; ++i) {
      const double c = i - 128;
      t1[size_t(i)] = int(std::nearbyint((2 - 2 * kr) * c));
      t4[size_t(i)] = int(std::nearbyint((2 - 2 * kb) * c));
      // Green loses what both chroma values carry, so t2 and t3 are stored negated and FillRow
      // only has to add: t3[255] is -91.
      t3[size_t(i)] = -int(std::nearbyint(kr * (2 - 2 * kr) / kg * c));
      t2[size_t(i)] = -int(std::nearbyint(kb * (2 - 2 * kb) / kg * c));
    }
  }
};
const YccTables& Ycc() {
  static const YccTables tables;
  return tables;
}

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// OpenJPEG marks the components a cdef box names as opacity with 1 (plain) or 2 (premultiplied);
// 65535 means the box left the component's use open.
constexpr OPJ_UINT16 kOpacity = 1, kPremultipliedOpacity = 2;

bool IsOpacity(const opj_image_comp_t& c) { return c.alpha == kOpacity || c.alpha == kPremultipliedOpacity; }

}  // namespace

bool PlanComponents(const opj_image_t& image, TComponentPlan& plan) {
  // ReadJ2kImpl plans twice with the same object, before and after decoding, so nothing of the
  // first plan may survive here.
  plan = TComponentPlan{};
  const int n = int(image.numcomps);
  switch (image.color_space) {
    case OPJ_CLRSPC_GRAY: plan.family = Family::Grey; break;
    case OPJ_CLRSPC_SRGB: plan.family = Family::Rgb; break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: plan.family = Family::Ycc; break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
      // No colour specification (raw code streams): told by the component count.
      plan.family = n >= 3 ? Family::Rgb : Family::Grey;
      break;
    default: return false;
  }
  plan.colours = plan.family == Family::Grey ? 1 : 3;

  bool anyMarked = false;
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.alpha != 0) anyMarked = true;
    // The first opacity component wins; a further one is neither colour nor opacity. A component
    // marked 65535 still counts as colour, but it sets anyMarked and so turns off the guess made
    // below.
    if (IsOpacity(c)) {
      if (plan.alpha < 0) {
        plan.alpha = i;
        plan.premultiplied = c.alpha == kPremultipliedOpacity;
      }
    } else if (found < plan.colours) {
      plan.colour[found++] = i;
    }
  }
  if (found < plan.colours) return false;
  // Without a channel definition, one component beyond the colours is taken for opacity (grey
  // plus alpha, RGBA), as writers of such files mean it.
  if (!anyMarked && plan.alpha < 0 && n == plan.colours + 1) plan.alpha = n - 1;
  return true;
}

TSampler::TSampler(const opj_image_comp_t& c) : c_(&c) {
  // x0 and y0 count in the component's own subsampled grid; times the step they become
  // reference-grid positions, so x0 10 with dx 2 starts at 20.
  originX_ = int64_t(c.x0) * c.dx;
  originY_ = int64_t(c.y0) * c.dy;
  int prec = int(c.prec);
  if (prec < 1) prec = 1;
  if (prec > 32) {
    shift_ = prec - 32;
    prec = 32;
  }
  // For signed 12-bit samples max_ is 4095 and offset_ 2048, which moves -2048..2047 to 0..4095.
  max_ = (int64_t(1) << prec) - 1;
  offset_ = c.sgnd ? int64_t(1) << (prec - 1) : 0;
}

int64_t TSampler::Level(int64_t gx, int64_t gy) const {
  if (!c_ || !c_->data || c_->dx == 0 || c_->dy == 0) return 0;
  const int64_t dx = gx - originX_, dy = gy - originY_;
  if (dx < 0 || dy < 0) return 0;
  // Division repeats a subsampled sample over its whole step: with dx 2, distances 6 and 7 both
  // read column 3.
  const int64_t i = dx / c_->dx, j = dy / c_->dy;
  if (i >= int64_t(c_->w) || j >= int64_t(c_->h)) return 0;
  const int64_t v = (int64_t(c_->data[j * int64_t(c_->w) + i]) >> shift_) + offset_;
  return v < 0 ? 0 : v > max_ ? max_ : v;
}

uint8_t TSampler::At(int64_t gx, int64_t gy) const { return ScaleTo8(Level(gx, gy), max_); }

void FillRow(const TComponentPlan& plan, const TSampler* s, const TSampler* alpha, int64_t gx0, int64_t gy, int width,
             bool bilevel, uint8_t* row, uint8_t* alphaRow) {
  if (bilevel) {
    // The loop only sets bits, so the row must start cleared. The leftmost pixel is the top bit: x
    // 10 sets 0x20 in row[1].
    std::memset(row, 0, size_t(width + 7) / 8);
    for (int x = 0; x < width; ++x)
      if (s[0].Level(gx0 + x, gy)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return;
  }
  const YccTables& t = Ycc();
  for (int x = 0; x < width; ++x, row += 3) {
    const int64_t gx = gx0 + x;
    if (plan.family == Family::Grey) {
      row[0] = row[1] = row[2] = s[0].At(gx, gy);
    } else if (plan.family == Family::Rgb) {
      // Raster rows hold blue first, so the components go in backwards.
      row[2] = s[0].At(gx, gy);
      row[1] = s[1].At(gx, gy);
      row[0] = s[2].At(gx, gy);
    } else {
      const int yy = s[0].At(gx, gy);
      const uint8_t cb = s[1].At(gx, gy), cr = s[2].At(gx, gy);
      row[2] = Clamp255(yy + t.t1[cr]);
      row[1] = Clamp255(yy + t.t2[cb] + t.t3[cr]);
      row[0] = Clamp255(yy + t.t4[cb]);
    }
    if (!alpha) continue;
    const uint8_t a = alpha->At(gx, gy);
    alphaRow[x] = a;
    if (plan.premultiplied) {
      // Undoes the multiplication, rounding to nearest: 64 at opacity 128 becomes 128. A colour
      // above its opacity is held at 255, and opacity 0 gives black instead of a division by zero.
      for (int k = 0; k < 3; ++k) row[k] = a ? uint8_t(std::min(255, (row[k] * 255 + a / 2) / a)) : 0;
    }
  }
}

}  // namespace vantrel::j2k
