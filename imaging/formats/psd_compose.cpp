// Pictures made from layers (documents saved without a merged picture) and composites whose
// colours were blended over white.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/formats/psd_blend.h"
#include "imaging/formats/psd_internal.h"

namespace vantrel::psd {

namespace {

// ---------------------------------------------------------------- un-matting

// c' = c * a + white * (1 - a), solved for c and rounded into 0..top.
inline double Unmatte(double stored, double a, double white) { return (stored - white * (1 - a)) / a; }

template <typename T>
void UnmatteSample(T* p, double a, double white, double lo, double hi) {
  const double v = std::clamp(std::nearbyint(Unmatte(double(*p), a, white)), lo, hi);
  *p = T(v);
}

void UnmatteRow(TPixelFormatId format, uint8_t* row, const uint8_t* alpha, int width) {
  for (int x = 0; x < width; ++x) {
    if (alpha[x] == 0 || alpha[x] == 255) continue;  // nothing to undo, or nothing to recover
    const double a = alpha[x] / 255.0;
    switch (format) {
      case ie8g: UnmatteSample(row + x, a, 255, 0, 255); break;
      case ie24RGB:
        for (int k = 0; k < 3; ++k) UnmatteSample(row + 3 * x + k, a, 255, 0, 255);
        break;
      case ieCMYK:  // 255 is no ink
        for (int k = 0; k < 4; ++k) UnmatteSample(row + 4 * x + k, a, 255, 0, 255);
        break;
      case ieCIELab:  // L* as stored, a* and b* signed around 0
        UnmatteSample(row + 3 * x, a, 255, 0, 255);
        for (int k = 1; k < 3; ++k) UnmatteSample(reinterpret_cast<int8_t*>(row + 3 * x + k), a, 0, -128, 127);
        break;
      case ie16gray: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        UnmatteSample(&v, a, 65535, 0, 65535);
        std::memcpy(row + 2 * x, &v, 2);
        break;
      }
      case ieRGB48:
        for (int k = 0; k < 3; ++k) {
          uint16_t v;
          std::memcpy(&v, row + 6 * x + 2 * k, 2);
          UnmatteSample(&v, a, 65535, 0, 65535);
          std::memcpy(row + 6 * x + 2 * k, &v, 2);
        }
        break;
      default: return;
    }
  }
}

// ---------------------------------------------------------------- composing

// How one layer takes part in the picture.
struct TDrawn {
  const TPsdLayer* layer = nullptr;
  const TPsdLayer* mask = nullptr;  // its user mask, when enabled
  double opacity = 1;               // layer, fill and enclosing groups' opacity
  TBlendMode mode = TBlendMode::Normal;
  int base = -1;                    // index into the drawn list of the layer it is clipped to
};

// Section divider type of a layer: 1 and 2 open a group (seen from the top), 3 closes it.
int DividerType(const TPsdLayer& l) {
  for (const TPsdTaggedBlock& b : l.TaggedBlocks)
    if ((b.Key == "lsct" || b.Key == "lsdk") && b.Data.size() >= 4)
      return int((uint32_t(b.Data[0]) << 24) | (uint32_t(b.Data[1]) << 16) | (uint32_t(b.Data[2]) << 8) |
                 b.Data[3]);
  return 0;
}

// Fill opacity (tagged block "iOpa"), 255 when absent.
int FillOpacity(const TPsdLayer& l) {
  for (const TPsdTaggedBlock& b : l.TaggedBlocks)
    if (b.Key == "iOpa" && !b.Data.empty()) return b.Data[0];
  return 255;
}

// The layers to draw, bottom first, with the visibility and opacity of the groups around them.
std::vector<TDrawn> DrawList(const TPsdLayerList& layers) {
  struct TGroup {
    bool visible;
    double opacity;
  };
  // Groups are known from the top: their header record comes after (above) their members.
  std::vector<TDrawn> reversed;
  std::vector<TGroup> groups{{true, 1.0}};
  for (size_t i = layers.size(); i-- > 0;) {
    const TPsdLayer& l = layers[i];
    if (l.IsMask) continue;
    const TPsdLayer* mask = i + 1 < layers.size() && layers[i + 1].IsMask ? &layers[i + 1] : nullptr;
    const int divider = DividerType(l);
    const TGroup& outer = groups.back();
    if (divider == 1 || divider == 2) {
      if (groups.size() < 4096) groups.push_back({outer.visible && l.Visible, outer.opacity * l.Opacity / 255.0});
      continue;
    }
    if (divider == 3) {
      if (groups.size() > 1) groups.pop_back();
      continue;
    }
    if (!outer.visible || !l.Visible || !l.Bitmap || l.Bitmap->PixelFormat() != ie24RGB) {
      // Still a possible clipping base: keep it, drawn at no opacity.
      TDrawn d{&l, nullptr, 0, TBlendMode::Normal, -1};
      if (!l.Clipping) reversed.push_back(d);
      continue;
    }
    TDrawn d;
    d.layer = &l;
    d.mask = mask && !mask->MaskDisabled && mask->Bitmap && mask->Bitmap->HasPixels() ? mask : nullptr;
    d.opacity = outer.opacity * l.Opacity / 255.0 * FillOpacity(l) / 255.0;
    d.mode = BlendModeOf(l.BlendMode);
    reversed.push_back(d);
  }
  std::vector<TDrawn> drawn(reversed.rbegin(), reversed.rend());
  // A clipped layer shows only where the nearest unclipped layer below it is opaque.
  int base = -1;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].layer->Clipping) {
      drawn[i].base = base;
    } else {
      base = int(i);
    }
  }
  return drawn;
}

// Coverage (0..1) of a layer's own pixels and mask at canvas position (x, y).
double Coverage(const TDrawn& d, int x, int y) {
  if (!d.layer->Bitmap) return 0;
  const TIEBitmap& b = *d.layer->Bitmap;
  const int64_t lx = int64_t(x) - d.layer->Left, ly = int64_t(y) - d.layer->Top;
  if (lx < 0 || ly < 0 || lx >= b.Width() || ly >= b.Height()) return 0;
  double a = 1;
  if (b.HasAlphaPlane()) a = const_cast<TIEBitmap&>(b).AlphaPlane().RowPointer(int(ly))[lx] / 255.0;
  if (d.mask) {
    const TIEBitmap& m = *d.mask->Bitmap;
    const int64_t mx = int64_t(x) - d.mask->Left, my = int64_t(y) - d.mask->Top;
    const bool inside = mx >= 0 && my >= 0 && mx < m.Width() && my < m.Height();
    a *= (inside ? m.RowPointer(int(my))[mx] : d.mask->MaskDefaultColour) / 255.0;
  }
  return a;
}

}  // namespace

void UnmatteFromWhite(TIEBitmap& bitmap) {
  if (!bitmap.HasAlphaPlane() || !bitmap.HasPixels()) return;
  TIEBitmap& alpha = bitmap.AlphaPlane();
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.RowPointer(y);
    const uint8_t* a = alpha.RowPointer(y);
    if (row && a) UnmatteRow(bitmap.PixelFormat(), row, a, bitmap.Width());
  }
}

bool ComposeLayers(const TPsdLayerList& layers, int width, int height, TIEBitmap& out) {
  const std::vector<TDrawn> drawn = DrawList(layers);
  bool anything = false;
  for (const TDrawn& d : drawn) anything = anything || d.opacity > 0;
  if (!anything || width < 1 || height < 1) return false;
  if (!out.Reallocate(width, height, ie24RGB)) return false;
  out.DropAlphaPlane();
  TIEBitmap& alphaPlane = out.AlphaPlane();
  if (!alphaPlane.HasPixels()) return false;

  std::vector<double> canvas(size_t(width) * 4);  // r, g, b (not premultiplied) and alpha, 0..1
  std::vector<double> coverage(drawn.size(), 0.0);
  std::vector<size_t> active, previous;
  for (int y = 0; y < height; ++y) {
    // Only the layers whose rows reach this one take part; the others cover nothing here.
    for (size_t i : previous) coverage[i] = 0;
    active.clear();
    for (size_t i = 0; i < drawn.size(); ++i) {
      const TIEBitmap* b = drawn[i].layer->Bitmap.get();
      const int64_t ly = int64_t(y) - drawn[i].layer->Top;
      if (b && ly >= 0 && ly < b->Height()) active.push_back(i);
    }
    std::fill(canvas.begin(), canvas.end(), 0.0);
    for (int x = 0; x < width; ++x) {
      double* c = &canvas[size_t(x) * 4];
      for (size_t i : active) {
        const TDrawn& d = drawn[i];
        coverage[i] = Coverage(d, x, y);
        double as = coverage[i] * d.opacity;
        if (d.base >= 0) as *= coverage[size_t(d.base)] * (drawn[size_t(d.base)].opacity > 0 ? 1 : 0);
        if (as <= 0) continue;
        const TIEBitmap& b = *d.layer->Bitmap;
        const uint8_t* px = b.RowPointer(int(int64_t(y) - d.layer->Top)) + size_t(int64_t(x) - d.layer->Left) * 3;
        const double src[3] = {px[2] / 255.0, px[1] / 255.0, px[0] / 255.0};
        BlendPixel(d.mode, src, as, c);
      }
    }
    previous.swap(active);
    uint8_t* row = out.RowPointer(y);
    uint8_t* a = alphaPlane.RowPointer(y);
    if (!row || !a) return false;
    for (int x = 0; x < width; ++x) {
      const double* c = &canvas[size_t(x) * 4];
      for (int k = 0; k < 3; ++k) row[3 * x + 2 - k] = uint8_t(std::lround(std::clamp(c[k], 0.0, 1.0) * 255));
      a[x] = uint8_t(std::lround(std::clamp(c[3], 0.0, 1.0) * 255));
    }
  }
  alphaPlane.CheckAllOpaque();
  return true;
}

}  // namespace vantrel::psd
