// The metafile drawing surface: GDI-like device-context state on top of a cairo RGB24 image.
// Every logical point goes through world transform -> page-to-device mapping -> device-to-
// picture, in double precision, and cairo draws with its identity matrix, so that paths, clip
// rectangles and bounds all live in picture pixels. Geometry is drawn aliased (exact colours
// keep the transparency key and the GIF palette clean); text is antialiased.
#include "imaging/formats/metafile_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "imaging/formats/metafile_canvas_dib.h"
#include "imaging/formats/metafile_canvas_geometry.h"

namespace vantrel {

using namespace metacanvas;

namespace {

// A canvas with a longer side than this gets no surface, so Ok() returns false for it.
constexpr int kMaxSide = 8000;
// PolyOutline() cuts a longer list to this many points, while PolyPolygon() and PolyPolyline()
// stop before the figure that would take the running total past it.
constexpr size_t kMaxPointsPerCall = 1'000'000;
// A shape that would take the path bracket past this many points is left out whole, not cut short.
constexpr size_t kMaxBracketPoints = 4'000'000;
// SaveDC() does nothing once this many states are stored.
constexpr size_t kMaxSavedStates = 1024;
// Each clip path is replayed into cairo whenever the clip is rebuilt, so further intersecting
// paths are reduced to their bounding boxes.
constexpr size_t kMaxClipPaths = 8;
constexpr size_t kMaxTextChars = 4096;
// 64 << 20 is 67,108,864 pixels, so a DIB of 8192 x 8192 just passes and anything larger is not
// drawn.
constexpr int64_t kMaxDibPixels = int64_t(64) << 20;
// 16 << 20 is 16,777,216 pixels, or 4096 x 4096. A larger pattern is not decoded and its brush
// paints one fallback colour.
constexpr int64_t kMaxBrushPixels = int64_t(16) << 20;
// Picture-space margin beyond which geometry is clipped away: far enough that nothing visible
// changes, near enough for cairo's 24.8 fixed-point coordinates.
constexpr double kGuard = double(1 << 21);
// Curves flattened for guard clipping stop at this many segments per operation.
constexpr size_t kMaxFlatSegments = 4'000'000;
constexpr double kPi = 3.14159265358979323846;

// The raster operations that need no source image. DrawDib() hands these to Pat() and treats all
// other codes as a plain copy of the DIB.
constexpr uint32_t kRopBlackness = 0x00000042, kRopWhiteness = 0x00FF0062, kRopPatCopy = 0x00F00021,
                   kRopDstInvert = 0x00550009, kRopNop = 0x00AA0029;

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
// Takes over the caller's reference, so the surface must not be destroyed separately. A null
// surface gives an empty pointer.
SurfacePtr Own(cairo_surface_t* s) { return s ? SurfacePtr(s, cairo_surface_destroy) : SurfacePtr(); }

// Both members are shared, so copying a brush into the current state or a saved one copies
// pointers and not pixels, and a selected brush outlives the deletion of its table slot.
struct BrushObject {
  std::shared_ptr<const TMetaBrush> brush;
  SurfacePtr image;  // decoded pattern of a pattern or DIB pattern brush
};
// Fills a table slot without being drawable: LowestFree() passes over it, unlike std::monostate,
// which marks a free slot, and selecting it changes nothing.
struct Placeholder {};
using Object = std::variant<std::monostate, Placeholder, TMetaPen, BrushObject, TMetaFont>;

// The outline is already in picture pixels and the fill rule is the one in force when the path was
// selected, so later changes of mapping or fill mode do not alter the clip.
struct ClipPath {
  Outline outline;
  bool winding = false;
};

// What SaveDC() copies and RestoreDC() brings back. The object table, path bracket and work budget
// are in Impl and are not restored.
struct DcState {
  int mapMode = kMmText;
  Pt windowOrg{}, windowExt{1, 1}, viewportOrg{}, viewportExt{1, 1};
  Affine world;
  TMetaPen pen;
  BrushObject brush;
  TMetaFont font;
  TBGR textColor{0, 0, 0}, bkColor{255, 255, 255};
  int bkMode = kOpaque, fillMode = kAlternate, textAlign = 0;
  double miterLimit = 10;
  // Kept in logical units, so a change of mapping between two calls moves the place on the picture
  // that it stands for.
  TMetaPoint position{};
  // Clip: union of picture rectangles when `clipped`, intersected with every clip path.
  bool clipped = false;
  // The list is immutable and shared with saved states: a clip change installs a new list and must
  // not edit this one. With `clipped` set, an empty list means that nothing is visible.
  std::shared_ptr<const RectList> clipRects;
  std::vector<std::shared_ptr<const ClipPath>> clipPaths;
};

bool IsPatternBrush(int style) { return style == kBsPattern || style == kBsDibPattern || style == kBsDibPatternPt; }

void SetSourceColour(cairo_t* cr, TBGR c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Tests a against UINT64_MAX - b because the sum itself could wrap to a small number and let a
// huge cost pass the budget.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Expects a character that Drawable() accepted, since surrogates and values above 0x10FFFF have no
// valid encoding. U+20AC, for example, becomes the bytes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}

// Rejected characters put no glyph on the picture. With explicit advances they still take up their
// width; with the font's own they take none.
bool Drawable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;            // control characters
  if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return false;    // not encodable as UTF-8
  return true;
}

// Orders the edges so that left <= right and top <= bottom, whichever corners the record named
// first. The ellipse and corner arithmetic needs widths and heights that are not negative.
Box NormalRect(const TMetaRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The stock pens, brushes and fonts by GDI number (null when the number names none of them).
Object StockObject(int stock) {
  auto brush = [](int style, TBGR c) {
    auto b = std::make_shared<TMetaBrush>();
    b->style = style, b->color = c;
    return Object(BrushObject{b, nullptr});
  };
  // Width 0 ends up as one picture pixel, because PenWidth() raises thinner pens to 1.
  auto pen = [](int style, TBGR c) { return Object(TMetaPen{style, 0, c}); };
  // The proportional fonts leave the face name empty, which SelectFont() turns into "sans-serif".
  auto font = [](bool fixed) {
    TMetaFont f;
    if (fixed) f.face = "monospace";
    return Object(f);
  };
  switch (stock) {
    case 0: return brush(kBsSolid, {255, 255, 255});
    case 1: return brush(kBsSolid, {192, 192, 192});
    case 2: return brush(kBsSolid, {128, 128, 128});
    case 3: return brush(kBsSolid, {64, 64, 64});
    case 4: return brush(kBsSolid, {0, 0, 0});
    case 5: return brush(kBsNull, {0, 0, 0});
    case 6: return pen(kPsSolid, {255, 255, 255});
    case 7: return pen(kPsSolid, {0, 0, 0});
    case 8: return pen(kPsNull, {0, 0, 0});
    case 10: case 11: case 16: return font(true);
    case 12: case 13: case 14: case 17: return font(false);  // 15 is the default palette
    // Stock numbers 18 and 19 are GDI's DC brush and DC pen, here fixed at their default white and
    // black.
    case 18: return brush(kBsSolid, {255, 255, 255});
    case 19: return pen(kPsSolid, {0, 0, 0});
    // SelectInto() ignores an empty object, so an unknown stock number leaves the current
    // selection as it was.
    default: return std::monostate{};
  }
}

// Selects the font (grey antialiasing, unhinted metrics) at an em size in picture pixels.
cairo_scaled_font_t* SelectFont(cairo_t* cr, const TMetaFont& font, double em) {
  // cairo's simple font interface has two weights, so the numeric weight is split at 600: 500 is
  // drawn as normal and 700 as bold.
  cairo_select_font_face(cr, font.face.empty() ? "sans-serif" : font.face.c_str(),
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, em);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  // Unhinted metrics keep advances proportional to the em size; rounding them to whole pixels
  // would change the length of small text.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  // The returned font belongs to the context: the caller must not destroy it, and should be done
  // with it before it restores the context or selects another font.
  return cairo_get_scaled_font(cr);
}

// The glyphs of the first n characters along the baseline, x from the reference point: at the
// record's own advances (dx, in logical units scaled by xScale) when it gives them, else at the
// font's. advance receives the width of the run, farthest the largest distance a glyph is placed at.
void LayOutGlyphs(cairo_scaled_font_t* scaled, const std::u32string& text, size_t n, const double* dx, double xScale,
                  std::vector<cairo_glyph_t>& glyphs, double& advance, double& farthest) {
  std::string utf8;
  // g starts null, so cairo allocates the glyph array. It is copied into glyphs and then freed
  // here. A string that cannot be converted adds no glyphs.
  auto addGlyphs = [&](const std::string& s, double x) {
    cairo_glyph_t* g = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, x, 0, s.data(), int(s.size()), &g, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS)
      glyphs.insert(glyphs.end(), g, g + count);
    cairo_glyph_free(g);
  };
  // Characters are converted one at a time so that each can start at the record's own position.
  // With dx = {10, 12} and xScale = 2 the glyphs stand at 0 and 20, and advance ends at 44.
  if (dx) {
    for (size_t i = 0; i < n; ++i) {
      if (Drawable(text[i])) {
        utf8.clear();
        AppendUtf8(utf8, text[i]);
        addGlyphs(utf8, advance);
      }
      // Runs for characters without a glyph too, which keeps the following ones in step with dx.
      advance += dx[i] * xScale;
      // Advances may be negative, so the run can go far out and come back. The final advance alone
      // would not show that.
      farthest = std::max(farthest, std::fabs(advance));
    }
    return;
  }
  // Without dx the run is converted in one call and the font places the glyphs. farthest stays as
  // the caller set it, which is why Text() also tests the advance.
  for (size_t i = 0; i < n; ++i)
    if (Drawable(text[i])) AppendUtf8(utf8, text[i]);
  addGlyphs(utf8, 0);
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(scaled, utf8.c_str(), &te);
  advance = te.x_advance;
}

}  // namespace

// All methods share one cairo context and one current state. Drawing code tests Ready(), pays
// through Charge() and brings cairo's clip up to date with ApplyClip() before it paints. Code that
// changes the clip in st must set clipDirty, or cairo goes on using the old one.
struct TMetaCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int width = 0, height = 0;
  Affine deviceToPicture;
  // 96 pixels per inch, about 3.78 per millimetre. Only the mapping modes with physical units use
  // these.
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
  DcState st;
  std::vector<DcState> saved;
  std::vector<Object> objects;
  // Held in picture pixels: each shape is transformed as it is added, so a later change of mapping
  // does not move what is already in the bracket.
  Outline bracket;
  bool inBracket = false;
  // limit stays 0 until the constructor has made a surface.
  uint64_t spent = 0, limit = 0;
  // Stays set once the budget is passed; SetWorkLimit() is what evaluates it afresh.
  bool exhausted = false;
  // True when cairo's clip no longer matches st. It starts true, so the first drawing call
  // installs the clip.
  bool clipDirty = true;

  // Selects stock brush 0, solid white. A default BrushObject holds no brush, and SetBrushSource()
  // would refuse to fill with it.
  Impl() { st.brush = std::get<BrushObject>(StockObject(0)); }
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // An error in a cairo context is permanent and turns its later drawing calls into no-ops, so
  // there is no point in preparing more work.
  bool Ready() const { return cr && !exhausted && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

  // Reaching the limit exactly is allowed: with a limit of 100 and 90 spent, a charge of 10 passes
  // and the next unit is refused. Refused work is added to spent as well.
  bool Charge(uint64_t units) {
    spent = SaturatingAdd(spent, units);
    if (spent > limit) exhausted = true;
    return !exhausted;
  }

  // Scan conversion walks every edge over the rows it spans, and keeps the edges crossing
  // each row sorted: with many crossing edges the sorting dominates, growing with the square
  // of the edges per row (a unit then takes about as long as filling a pixel).
  uint64_t ScanCost(double rowWork) const {
    // The square term equals the linear one at an average of 128 edges per row. For a height of
    // 1000 and a rowWork of 128,000 the cost is 128,000 + 128,000 = 256,000.
    const double cost = rowWork + rowWork * rowWork / (double(height) * 128);
    // Converting a double beyond the range of uint64_t is undefined, so the cost is capped first.
    // A NaN fails the comparison and also gets the cap.
    return cost < 1e18 ? uint64_t(cost) : uint64_t(1e18);
  }

  Box Picture() const { return {0, 0, double(width), double(height)}; }
  Box GuardBox() const { return {-kGuard, -kGuard, width + kGuard, height + kGuard}; }

  // Counts only the part within the picture, so a shape wholly outside has area 0 and one box
  // costs at most width * height. Fractions round up: a width of 1.9 pixels counts as 2.
  uint64_t AreaOf(Box b) const {
    const double l = std::clamp(b.left, 0.0, double(width)), r = std::clamp(b.right, 0.0, double(width));
    const double t = std::clamp(b.top, 0.0, double(height)), bo = std::clamp(b.bottom, 0.0, double(height));
    return uint64_t(std::ceil(r - l)) * uint64_t(std::ceil(bo - t));
  }

  // ---- mapping ----
  Affine PageToDevice() const {
    double sx = 1, sy = 1;
    // A window or viewport extent of 0 is read as 1, which avoids a division by zero and a scale
    // that collapses everything.
    auto nz = [](double v) { return v == 0 ? 1.0 : v; };
    switch (st.mapMode) {
      // In the modes with physical units y grows upwards on the page and downwards on the device,
      // hence the negative y scales.
      case kMmLoMetric: sx = pxPerMmX * 0.1, sy = -pxPerMmY * 0.1; break;
      case kMmHiMetric: sx = pxPerMmX * 0.01, sy = -pxPerMmY * 0.01; break;
      // The unit is 0.01 inch, which is 0.254 mm; the next mode uses 0.001 inch.
      case kMmLoEnglish: sx = pxPerMmX * 0.254, sy = -pxPerMmY * 0.254; break;
      case kMmHiEnglish: sx = pxPerMmX * 0.0254, sy = -pxPerMmY * 0.0254; break;
      // A twip is 1/1440 inch. At 96 pixels per inch the scale is 1/15, so 1440 twips cover 96
      // pixels.
      case kMmTwips: sx = pxPerMmX * 25.4 / 1440, sy = -pxPerMmY * 25.4 / 1440; break;
      case kMmIsotropic:
      case kMmAnisotropic:
        sx = nz(st.viewportExt.x) / nz(st.windowExt.x);
        sy = nz(st.viewportExt.y) / nz(st.windowExt.y);
        if (st.mapMode == kMmIsotropic) {
          // Shrink the larger scale to the smaller one, keeping both signs.
          const double s = std::min(std::fabs(sx), std::fabs(sy));
          // For example sx = 2 and sy = -0.5 become 0.5 and -0.5: the axes now scale equally and y
          // stays flipped.
          sx = std::copysign(s, sx), sy = std::copysign(s, sy);
        }
        break;
      default: break;
    }
    // The offsets make the window origin land on the viewport origin. With windowOrg.x = 100,
    // viewportOrg.x = 20 and sx = 0.5 the offset is -30, so x = 100 maps to 50 - 30 = 20.
    return {sx, 0, 0, sy, st.viewportOrg.x - st.windowOrg.x * sx, st.viewportOrg.y - st.windowOrg.y * sy};
  }
  // Built anew on each call, so a mapping change takes effect with the next shape and there is no
  // cached matrix to invalidate.
  Affine Full() const { return Then(Then(st.world, PageToDevice()), deviceToPicture); }

  // ---- clip ----
  bool ClipEmpty() const { return st.clipped && (!st.clipRects || st.clipRects->empty()); }

  // Rebuilds the clip from nothing, because cairo_clip() can only shrink the one in force. It also
  // replaces the context's current path, so callers must build their own path after this call.
  void ApplyClip() {
    if (!clipDirty) return;
    clipDirty = false;
    cairo_reset_clip(cr);
    if (st.clipped && st.clipRects) {
      Charge(st.clipRects->size());
      cairo_new_path(cr);
      for (const Box& b : *st.clipRects) cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
      // Under the winding rule overlapping rectangles form a union; even-odd would cut holes where
      // two of them overlap.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
    }
    // Each cairo_clip() intersects with what is already there, so the paths narrow the rectangles
    // and one another.
    for (const auto& path : st.clipPaths) {
      cairo_new_path(cr);
      // If Emit() refuses the outline the path stays empty, and clipping to an empty path hides
      // everything.
      Emit(path->outline, true, GuardBox());
      cairo_set_fill_rule(cr, path->winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
  }

  // A picture box rounded to whole pixels and kept within the picture.
  Box SnapToPicture(Box b) const {
    // Clamping to one pixel outside the picture first keeps huge coordinates small while still
    // marking them as outside. With a width of 100, 10.5 becomes 11, and a box from 250 to 300
    // ends with left 101 and right 100, so it covers nothing.
    auto snap = [](double v, double hi) { return std::floor(std::clamp(v, -1.0, hi + 1) + 0.5); };
    Box s{snap(b.left, width), snap(b.top, height), snap(b.right, width), snap(b.bottom, height)};
    s.left = std::max(s.left, 0.0), s.top = std::max(s.top, 0.0);
    s.right = std::min(s.right, double(width)), s.bottom = std::min(s.bottom, double(height));
    return s;
  }

  // All four corners are mapped because a rotation can make any of them the outermost. The result
  // is the upright box around them. On false, out may be partly filled and must not be used.
  bool LogicalBox(const TMetaRect& r, const Affine& m, Box& out) const {
    const Pt c[4] = {m.Apply({r.left, r.top}), m.Apply({r.right, r.top}), m.Apply({r.right, r.bottom}),
                     m.Apply({r.left, r.bottom})};
    out = {c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Pt& p : c) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      out.left = std::min(out.left, p.x), out.right = std::max(out.right, p.x);
      out.top = std::min(out.top, p.y), out.bottom = std::max(out.bottom, p.y);
    }
    return true;
  }

  // With no clip set the whole picture serves as the one rectangle, which gives ExcludeClipRect()
  // something to subtract from.
  RectList CurrentRects() const {
    if (st.clipped && st.clipRects) return *st.clipRects;
    return RectList{Picture()};
  }
  // Installs a new list, leaving the one that saved states may share untouched. An empty list is
  // kept as a clip that hides everything; ResetClip() is the way to remove the clip.
  void SetRects(RectList list) {
    LimitRects(list);
    st.clipped = true;
    st.clipRects = std::make_shared<const RectList>(std::move(list));
    clipDirty = true;
  }

  // ---- path output ----
  static void AppendToCairo(cairo_t* cr, const Outline& o) {
    // k runs through the points separately from the operations: a move or line uses one point, a
    // curve three and a close none. An outline whose points do not match its operations would be
    // read out of step.
    size_t k = 0;
    for (uint8_t op : o.ops) {
      switch (op) {
        case Outline::kMove: cairo_move_to(cr, o.pts[k].x, o.pts[k].y), ++k; break;
        case Outline::kLine: cairo_line_to(cr, o.pts[k].x, o.pts[k].y), ++k; break;
        case Outline::kCurve:
          cairo_curve_to(cr, o.pts[k].x, o.pts[k].y, o.pts[k + 1].x, o.pts[k + 1].y, o.pts[k + 2].x, o.pts[k + 2].y);
          k += 3;
          break;
        case Outline::kClose: cairo_close_path(cr); break;
      }
    }
  }

  // Adds the outline to cairo's path, clipped to `guard` when it reaches beyond it.
  bool Emit(const Outline& o, bool fill, const Box& guard) {
    // An outline inside the guard keeps its curves and goes to cairo unchanged. One that reaches
    // beyond is clipped first. On false nothing was added to cairo's path.
    const Box b = o.Bounds();
    if (b.left >= guard.left && b.right <= guard.right && b.top >= guard.top && b.bottom <= guard.bottom) {
      AppendToCairo(cr, o);
      return true;
    }
    Outline clipped;
    if (!ClipOutline(o, guard, fill, kMaxFlatSegments, clipped)) return false;
    // The result is ignored on purpose of order: this outline is still drawn, and an exhausted
    // budget stops the next drawing call.
    Charge(clipped.ops.size());
    AppendToCairo(cr, clipped);
    return true;
  }

  // Fills with whatever source setSource() installs (false: nothing to fill with).
  template <typename SetSource>
  void FillOutline(const Outline& o, bool winding, SetSource setSource, cairo_operator_t op = CAIRO_OPERATOR_OVER) {
    // Non-finite points are refused before the cost is worked out, as neither bounds nor row
    // counts would mean anything for them.
    if (!Ready() || o.Empty() || !o.AllFinite()) return;
    if (!Charge(SaturatingAdd(AreaOf(o.Bounds()), SaturatingAdd(ScanCost(double(RowWork(o, height, 0))), o.ops.size()))))
      return;
    // Must come before the path is started, because rebuilding the clip replaces the current path.
    ApplyClip();
    if (ClipEmpty()) return;
    cairo_new_path(cr);
    // A null brush or an outline that cannot be clipped ends here, and the path is cleared so that
    // nothing of it leaks into the next operation.
    if (!setSource() || !Emit(o, true, GuardBox())) {
      cairo_new_path(cr);
      return;
    }
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_operator(cr, op);
    cairo_fill(cr);
    // The operator is context state. Strokes and text do not set their own, so a difference
    // operator left here would change how they are drawn.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }

  // ---- brushes ----
  SurfacePtr HatchTile(const TMetaBrush& b) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    // Cairo requires a flush before its pixels are written directly and a mark_dirty call
    // afterwards.
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Opaque alpha makes the premultiplied and the plain colour the same; the transparent
    // background is the all-zero pixel.
    auto argb = [](TBGR c) { return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; };
    // Background mode and colour belong to the current state and may change after the brush was
    // created, so the tile is made at each use and not stored with the brush.
    const uint32_t back = st.bkMode == kTransparent ? 0u : argb(st.bkColor), ink = argb(b.color);
    for (int y = 0; y < 8; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < 8; ++x) {
        bool on = false;
        switch (b.hatch) {
          case 0: on = y == 7; break;                      // HS_HORIZONTAL
          case 1: on = x == 7; break;                      // HS_VERTICAL
          case 2: on = x == y; break;                      // HS_FDIAGONAL
          case 3: on = x + y == 7; break;                  // HS_BDIAGONAL
          case 4: on = x == 7 || y == 7; break;            // HS_CROSS
          // Anything beyond the five listed styles is drawn as the diagonal cross.
          default: on = x == y || x + y == 7; break;       // HS_DIAGCROSS
        }
        row[x] = on ? ink : back;
      }
    }
    cairo_surface_mark_dirty(s);
    return Own(s);
  }

  // The pattern has no offset, so its tiles are anchored at the picture's corner and neighbouring
  // fills line up. Nearest filtering keeps the exact colours. It returns true so that callers can
  // pass the result straight on as "source installed".
  bool SetSurfaceSource(cairo_surface_t* s) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this one can be dropped.
    cairo_pattern_destroy(p);
    return true;
  }

  // False means that there is nothing to paint with, and FillOutline() then skips the fill.
  bool SetBrushSource(const BrushObject& bo) {
    if (!bo.brush) return false;
    const TMetaBrush& b = *bo.brush;
    if (b.style == kBsNull) return false;
    if (b.style == kBsHatched) {
      SurfacePtr tile = HatchTile(b);
      if (!tile) return false;
      return SetSurfaceSource(tile.get());
    }
    if (IsPatternBrush(b.style)) {
      if (bo.image) return SetSurfaceSource(bo.image.get());
      // Reached when MakeBrush() could not decode the pattern or found it too large: one colour
      // taken from the DIB stands in for it.
      SetSourceColour(cr, DibFallbackColour(b.dib.data(), b.dib.size()));
      return true;
    }
    SetSourceColour(cr, b.color);
    return true;
  }

  // Decodes a pattern once, at creation, so that later fills only reuse the surface. Any failure
  // leaves image null, and the brush still works through its fallback colour.
  BrushObject MakeBrush(const TMetaBrush& b) {
    BrushObject bo{std::make_shared<const TMetaBrush>(b), nullptr};
    if (!IsPatternBrush(b.style) || b.dib.empty()) return bo;
    const size_t infoSize = PackedDibInfoSize(b.dib.data(), b.dib.size());
    int64_t w = 0, h = 0;
    if (!DibDimensions(b.dib.data(), infoSize, w, h) || w * h > kMaxBrushPixels || !Charge(uint64_t(w * h)))
      return bo;
    TIEBitmap raster;
    if (DecodeDib(b.dib.data(), infoSize, b.dib.data() + infoSize, b.dib.size() - infoSize, raster))
      bo.image = Own(SurfaceFromRaster(raster, 0, 0, raster.Width(), raster.Height()));
    return bo;
  }

  // Takes the polygon fill mode at the time of drawing, not the one in force when the outline was
  // collected.
  void FillWithBrush(const Outline& o, const BrushObject& brush) {
    FillOutline(o, st.fillMode == kWinding, [&] { return SetBrushSource(brush); });
  }

  // ---- pens ----
  double PenWidth(const Affine& m) const {
    // The square root of the determinant averages unequal axis scales: with 4 across and 1 down, a
    // pen of width 3 becomes 3 * 2 = 6 pixels.
    const double w = st.pen.width * std::sqrt(std::fabs(m.Det()));
    if (!(w >= 1)) return 1;  // cosmetic pens, thin pens and NaN
    // A picture of 1000 x 800 caps the pen at 4016 pixels.
    return std::min(w, 4.0 * std::max(width, height) + 16);
  }

  // Takes the outline by value because it is shifted below, while callers such as
  // StrokeAndFillPath() pass their stored one.
  void StrokeOutline(Outline o) {
    const int style = st.pen.style & 0x0F;
    if (style == kPsNull || !Ready() || o.Empty() || !o.AllFinite()) return;
    const double w = PenWidth(Full());
    o.Translate(0.5, 0.5);  // GDI's coordinates name pixels; cairo's name pixel corners
    Box b = o.Bounds();
    // Widens the bounds by the pen width, so that a line running just outside the picture is still
    // charged for the part that shows.
    b.left -= w, b.top -= w, b.right += w, b.bottom += w;
    // Round joins and caps cost in proportion to their outline's segments; each segment
    // becomes a polygon of about four edges.
    const uint64_t perPoint = 1 + uint64_t(std::sqrt(w));
    // Counts four edges for each segment, on rows reaching half a pen width beyond the line.
    const uint64_t scan = ScanCost(4.0 * double(RowWork(o, height, w / 2)));
    if (!Charge(SaturatingAdd(AreaOf(b), SaturatingAdd(scan, o.ops.size() * perPoint)))) return;
    ApplyClip();
    if (ClipEmpty()) return;

    // GDI packs the pen into one number: dash style in the low four bits, end cap in 0x0F00, join
    // in 0xF000. Caps and joins not matched below are round, the value 0.
    const int cap = st.pen.style & 0x0F00, join = st.pen.style & 0xF000;
    cairo_set_line_cap(cr, cap == 0x0100 ? CAIRO_LINE_CAP_SQUARE : cap == 0x0200 ? CAIRO_LINE_CAP_BUTT
                                                                                  : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == 0x1000 ? CAIRO_LINE_JOIN_BEVEL : join == 0x2000 ? CAIRO_LINE_JOIN_MITER
                                                                                    : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, std::clamp(st.miterLimit, 1.0, 100.0));
    cairo_set_line_width(cr, w);

    // Dash patterns in units of the pen width, never shorter than two pixels.
    const double u = std::max(w, 2.0);
    // For a pen of 1 pixel u is 2, so a dashed line starts as 6 on and 2 off. An empty list means
    // a solid line.
    std::vector<double> dashes;
    switch (style) {
      case kPsDash: dashes = {3 * u, u}; break;
      // User-defined and alternate styles are approximated by dots.
      case kPsDot: case kPsUserStyle: case kPsAlternate: dashes = {u, u}; break;
      case kPsDashDot: dashes = {3 * u, u, u, u}; break;
      case kPsDashDotDot: dashes = {3 * u, u, u, u, u, u}; break;
      default: break;
    }
    Box guard = GuardBox();
    if (!dashes.empty()) {
      // Caps grow every dash by the pen width; take it from the dash and give it to the gap.
      if (cap != 0x0200)
        for (size_t i = 0; i < dashes.size(); i += 2) {
          // With w = 1 a dash of 6 and a gap of 2 become 5 and 3, and the caps bring the visible
          // lengths back to 6 and 2. Taking no more than the dash itself keeps lengths from going
          // negative; a dot of length 0 is drawn by its caps alone.
          const double take = std::min(dashes[i], w);
          dashes[i] -= take, dashes[i + 1] += take;
        }
      // Dashes are only worth generating near the picture.
      const double margin = w + 4 * u;
      guard = {-margin, -margin, width + margin, height + margin};
    }
    cairo_new_path(cr);
    if (!dashes.empty()) {
      Outline near;
      if (!ClipOutline(o, guard, false, kMaxFlatSegments, near)) return;
      // Moving length from dash to gap leaves the sum unchanged. As u is at least 2 the period is
      // at least 4, so the division below cannot be by zero.
      double period = 0;
      for (double d : dashes) period += d;
      // Charges for the number of dashes, which can far exceed the number of segments: a line of
      // 8000 pixels with period 8 makes 1000 of them.
      if (!Charge((uint64_t(OutlineLength(near) / period) + near.ops.size()) * perPoint)) return;
      AppendToCairo(cr, near);
      cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    } else if (!Emit(o, false, guard)) {
      cairo_new_path(cr);
      return;
    }
    SetSourceColour(cr, st.pen.color);
    cairo_stroke(cr);
    // The dash pattern stays in the context, so it is cleared for the next solid line.
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  // ---- shapes ----
  // Draws a shape, or adds it to the open path bracket. `continues` joins the bracket's current
  // figure when the shape starts where that figure ends (LineTo and friends).
  void Shape(const Outline& o, bool fill, bool stroke, bool continues = false) {
    // The check comes before the bracket test, so a spent budget also stops a bracket from
    // growing.
    if (!Ready() || o.Empty() || !o.AllFinite()) return;
    if (inBracket) {
      AddToBracket(o, continues);
      return;
    }
    // The interior goes first so that the outline lies on top of it.
    if (fill) FillWithBrush(o, st.brush);
    if (stroke) StrokeOutline(o);
  }

  void AddToBracket(const Outline& o, bool continues) {
    if (bracket.pts.size() + o.pts.size() > kMaxBracketPoints) return;
    // The comparison is exact. It holds when both ends are the same logical point under the same
    // mapping; if the mapping changed in between, the shape starts a new figure.
    const bool join = continues && !bracket.Empty() && bracket.ops.back() != Outline::kClose && !o.pts.empty() &&
                      o.ops[0] == Outline::kMove && bracket.pts.back().x == o.pts[0].x &&
                      bracket.pts.back().y == o.pts[0].y;
    if (!join) {
      bracket.Append(o);
      return;
    }
    // Skips the shape's leading move and its point, which the bracket already ends with. Two
    // LineTo calls thus give one figure of move, line, line, with a proper join between the
    // segments.
    bracket.ops.insert(bracket.ops.end(), o.ops.begin() + 1, o.ops.end());
    bracket.pts.insert(bracket.pts.end(), o.pts.begin() + 1, o.pts.end());
  }

  Outline PolyOutline(const TMetaPoint* pts, size_t n, bool close) const {
    Outline o;
    // Fewer than two points give an empty outline, which Shape() ignores.
    if (!pts || n < 2) return o;
    const Affine m = Full();
    n = std::min(n, kMaxPointsPerCall);
    o.ops.reserve(n + 1), o.pts.reserve(n);
    o.MoveTo(m.Apply({pts[0].x, pts[0].y}));
    for (size_t i = 1; i < n; ++i) o.LineTo(m.Apply({pts[i].x, pts[i].y}));
    if (close) o.Close();
    return o;
  }

  // Each corner is mapped separately, so a rotating or shearing transform gives the right
  // parallelogram.
  Outline RectOutline(const TMetaRect& r) const {
    const Affine m = Full();
    Outline o;
    o.MoveTo(m.Apply({r.left, r.top}));
    o.LineTo(m.Apply({r.right, r.top}));
    o.LineTo(m.Apply({r.right, r.bottom}));
    o.LineTo(m.Apply({r.left, r.bottom}));
    o.Close();
    return o;
  }

  // The arc of the ellipse inscribed in r from the start radial to the end radial.
  struct ArcSpan {
    Box box;
    double t0 = 0, sweep = 0;
    // The end of the arc in logical units, which ArcTo() makes the new current position.
    TMetaPoint end;
  };
  static ArcSpan Span(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {
    ArcSpan s;
    s.box = NormalRect(r);
    s.t0 = RadialAngle(s.box, {start.x, start.y});
    const double t1 = RadialAngle(s.box, {end.x, end.y});
    s.sweep = t1 - s.t0;
    // Keeps the sweep positive: from 3π/2 to 0 the difference is -3π/2, and adding 2π gives a
    // quarter turn.
    if (!(s.sweep > 1e-12)) s.sweep += 2 * kPi;  // equal radials: the whole ellipse
    const double cx = (s.box.left + s.box.right) / 2, cy = (s.box.top + s.box.bottom) / 2;
    // The sine is subtracted because angles run counter-clockwise while y grows downwards.
    s.end = {cx + (s.box.right - s.box.left) / 2 * std::cos(s.t0 + s.sweep),
             cy - (s.box.bottom - s.box.top) / 2 * std::sin(s.t0 + s.sweep)};
    return s;
  }

  // A pie begins at the centre and is joined to the start of the arc. Closing then draws its
  // second radius, or for a chord the straight line between the ends. An open arc is stroked but
  // not filled.
  void ArcShape(const TMetaRect& r, TMetaPoint start, TMetaPoint end, int kind) {  // 0 arc 1 chord 2 pie
    if (!Ready()) return;
    const ArcSpan s = Span(r, start, end);
    const Affine m = Full();
    Outline o;
    if (kind == 2) o.MoveTo(m.Apply({(s.box.left + s.box.right) / 2, (s.box.top + s.box.bottom) / 2}));
    AppendEllipseArc(o, m, s.box, s.t0, s.sweep, kind == 2);
    if (kind != 0) o.Close();
    Shape(o, kind != 0, true);
  }

  // ---- text ----
  void Text(TMetaPoint p, const std::u32string& text, const double* dx, const TMetaRect* opaqueRect,
            const TMetaRect* clipRect);

  // ---- DIBs ----
  void Dib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, const TMetaRect& dest,
           const TMetaRect& source);
  void Pat(const TMetaRect& r, uint32_t rop);
};

// Fills directly and not through Shape(), so it paints even while a path bracket is open.
void TMetaCanvas::Impl::Pat(const TMetaRect& r, uint32_t rop) {
  if (!Ready() || rop == kRopNop) return;
  const Outline o = RectOutline(r);
  switch (rop) {
    case kRopBlackness:
      FillOutline(o, true, [&] { return SetSourceColour(cr, {0, 0, 0}), true; });
      break;
    case kRopWhiteness:
      FillOutline(o, true, [&] { return SetSourceColour(cr, {255, 255, 255}), true; });
      break;
    // The difference from white is 255 minus the old value, so 200 becomes 55 in each channel.
    case kRopDstInvert:
      FillOutline(o, true, [&] { return SetSourceColour(cr, {255, 255, 255}), true; }, CAIRO_OPERATOR_DIFFERENCE);
      break;
    // Pattern copy and all operations not listed above paint with the current brush.
    default:
      FillOutline(o, true, [&] { return SetBrushSource(st.brush); });
      break;
  }
}

void TMetaCanvas::Impl::Dib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
                            const TMetaRect& dest, const TMetaRect& source) {
  int64_t w = 0, h = 0;
  if (!Ready() || !DibDimensions(info, infoSize, w, h) || w * h > kMaxDibPixels) return;
  // The signs are kept, because a reversed source rectangle means a mirrored image. Only a zero or
  // non-finite size is refused.
  const double sw = source.right - source.left, sh = source.bottom - source.top;
  if (!std::isfinite(sw) || !std::isfinite(sh) || sw == 0 || sh == 0) return;
  // The part of the source rectangle inside the DIB, and the whole pixels that cover it.
  const Box src = NormalRect(source);
  // Source parts beyond the DIB are cut off here, so the matching part of the destination stays
  // unpainted.
  const Box used{std::max(src.left, 0.0), std::max(src.top, 0.0), std::min(src.right, double(w)),
                 std::min(src.bottom, double(h))};
  if (used.Empty()) return;
  const int x0 = int(std::floor(used.left)), y0 = int(std::floor(used.top));
  const int x1 = int(std::ceil(used.right)), y1 = int(std::ceil(used.bottom));

  // Crop-surface pixels -> logical units -> picture.
  const double kx = (dest.right - dest.left) / sw, ky = (dest.bottom - dest.top) / sh;
  // Places the crop by its first pixel. With source.left = -5, a scale of 2 and dest.left = 100,
  // x0 is 0 and lands at 100 + 5 * 2 = 110.
  const Affine toLogical{kx, 0, 0, ky, dest.left + (x0 - source.left) * kx, dest.top + (y0 - source.top) * ky};
  const Affine toPicture = Then(toLogical, Full());
  if (!toPicture.Finite()) return;
  // The area follows the exact fractional source edges, while the crop was widened to whole
  // pixels; filling the crop's full extent would show too much.
  Outline area;
  area.MoveTo(toPicture.Apply({used.left - x0, used.top - y0}));
  area.LineTo(toPicture.Apply({used.right - x0, used.top - y0}));
  area.LineTo(toPicture.Apply({used.right - x0, used.bottom - y0}));
  area.LineTo(toPicture.Apply({used.left - x0, used.bottom - y0}));
  area.Close();
  // Tested before decoding, so an image outside the picture costs nothing.
  if (!area.AllFinite() || AreaOf(area.Bounds()) == 0) return;

  // The whole DIB is charged, not just the crop, because all of it is decoded.
  if (!Charge(uint64_t(w * h))) return;
  TIEBitmap raster;
  if (!DecodeDib(info, infoSize, bits, bitsSize, raster)) return;
  if (x1 > raster.Width() || y1 > raster.Height()) return;
  SurfacePtr image = Own(SurfaceFromRaster(raster, x0, y0, x1 - x0, y1 - y0));
  if (!image) return;
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, toPicture.a, toPicture.b, toPicture.c, toPicture.d, toPicture.e, toPicture.f);
  // Cairo's pattern matrix maps the picture back to the image, the reverse of toPicture. A mapping
  // squeezed to a line has no inverse and draws nothing.
  if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) return;
  // Enlargements repeat pixels, as a metafile's author saw them; strong reductions sample
  // bilinearly, since the box filter's cost grows with the reduction.
  const bool enlargement = std::hypot(toPicture.a, toPicture.b) >= 1 && std::hypot(toPicture.c, toPicture.d) >= 1;
  // The limit is on area: a reduction to less than 1/16 on both axes, for example, falls under it.
  const bool strongReduction = std::fabs(toPicture.Det()) < 1.0 / 256;
  const cairo_filter_t filter =
      enlargement ? CAIRO_FILTER_NEAREST : (strongReduction ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  FillOutline(area, true, [&] {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.get());
    cairo_pattern_set_matrix(pattern, &matrix);
    // Repeating the edge pixels stops the smoothing filters from blending the image's border with
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    return true;
  });
}

void TMetaCanvas::Impl::Text(TMetaPoint p, const std::u32string& text, const double* dx,
                             const TMetaRect* opaqueRect, const TMetaRect* clipRect) {
  // Text inside a path bracket is neither drawn nor added to the path.
  if (!Ready() || inBracket) return;
  const Affine m = Full();
  if (!m.Finite()) return;
  // Painted before the checks on the text, so a record with an empty string can still fill its
  // rectangle.
  if (opaqueRect) FillOutline(RectOutline(*opaqueRect), true, [&] { return SetSourceColour(cr, st.bkColor), true; });

  const TMetaFont& font = st.font;
  const bool updateCp = (st.textAlign & kTaUpdateCp) != 0;
  // With this alignment flag the record's own point is ignored and the run starts at the current
  // position.
  if (updateCp) p = st.position;
  const size_t n = std::min(text.size(), kMaxTextChars);

  // Em size in picture pixels: character height as given, cell height less internal leading.
  const double yScale = std::hypot(m.c, m.d), xScale = std::hypot(m.a, m.b);
  // With yScale 1.5 a height of -20 gives an em of 30 pixels. A positive height of 23 counts as a
  // cell and is divided by 1.15, giving 20 logical units. Height 0 means 16 device pixels.
  double em = font.height < 0 ? -font.height * yScale
              : font.height > 0 ? font.height / 1.15 * yScale
                                : 16 * std::hypot(deviceToPicture.c, deviceToPicture.d);
  // Written as a negated range so that a NaN em is turned away too.
  if (!(em >= 0.5 && em <= 4.0 * std::max(width, height)) || n == 0) return;

  // Baseline angle on screen (counter-clockwise): the escapement plus the rotation of the
  // transform with any mirroring taken out, so that text never reads backwards.
  Affine unmirrored = m;
  if (m.Det() < 0) unmirrored.c = -m.c, unmirrored.d = -m.d;
  // Escapement is in tenths of a degree, so 900 gives π/2. The sign of b is turned because the
  // picture's y axis points down and the angle is counter-clockwise.
  const double angle = font.escapement * kPi / 1800 + std::atan2(-unmirrored.b, unmirrored.a);
  const Pt origin = m.Apply({p.x, p.y});
  const Box guard = GuardBox();
  if (!std::isfinite(angle) || !(origin.x > guard.left && origin.x < guard.right && origin.y > guard.top &&
                                 origin.y < guard.bottom))
    return;

  ApplyClip();  // outside the save/restore pair, which would otherwise undo it
  cairo_save(cr);
  cairo_scaled_font_t* scaled = SelectFont(cr, font, em);
  // Glyphs along the baseline (x from the reference point, y = 0 on the baseline).
  std::vector<cairo_glyph_t> glyphs;
  double advance = 0, farthest = 0;
  LayOutGlyphs(scaled, text, n, dx, xScale, glyphs, advance, farthest);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(scaled, &fe);
  const double ascent = fe.ascent, descent = fe.descent;
  // Each mask covers both bits of its field, so the values below can be compared directly; a
  // result matching none of them means left or top.
  const int horizontal = st.textAlign & kTaCenter, vertical = st.textAlign & kTaBaseline;
  // For a run 80 pixels wide the first glyph starts at -40 when centred and at -80 when
  // right-aligned.
  const double x0 = horizontal == kTaCenter ? -advance / 2 : horizontal == kTaRight ? -advance : 0;
  // y grows downwards, so with top alignment the baseline lies one ascent below the reference
  // point.
  const double baseline = vertical == kTaBaseline ? 0 : vertical == kTaBottom ? -descent : ascent;
  const double boxArea = std::fabs(advance) * (ascent + descent);

  // Glyphs placed beyond the guard would leave cairo's coordinate range.
  if (std::isfinite(advance) && std::isfinite(boxArea) && farthest < kGuard && std::fabs(advance) < kGuard &&
      Charge(uint64_t(std::min(boxArea, double(width) * height)) + 16 * n) && !ClipEmpty()) {
    // Has to precede the translation and rotation, since the rectangle is in picture pixels. The
    // enclosing save and restore limit this clip to the one run.
    if (clipRect) {
      cairo_new_path(cr);
      if (Emit(RectOutline(*clipRect), true, guard)) cairo_clip(cr);
    }
    cairo_translate(cr, origin.x, origin.y);
    // Positive angles turn clockwise in cairo when y points down, hence the minus.
    cairo_rotate(cr, -angle);
    // A run with negative advances extends to the left, so the ends are sorted before they serve
    // as a rectangle.
    const double left = std::min(x0, x0 + advance), right = std::max(x0, x0 + advance);
    if (st.bkMode == kOpaque) {
      cairo_rectangle(cr, left, baseline - ascent, right - left, ascent + descent);
      SetSourceColour(cr, st.bkColor);
      cairo_fill(cr);
    }
    // The glyphs were laid out from 0 because the alignment offset depends on the width, which was
    // not known until then.
    for (cairo_glyph_t& g : glyphs) g.x += x0, g.y += baseline;
    SetSourceColour(cr, st.textColor);
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    const double thickness = std::max(1.0, em / 14);
    if (font.underline) cairo_rectangle(cr, left, baseline + em * 0.1, right - left, thickness);
    if (font.strikeOut) cairo_rectangle(cr, left, baseline - em * 0.3, right - left, thickness);
    // Fills the underline and strike-out bars together; with neither set the path is empty and
    // nothing is drawn.
    cairo_fill(cr);
  }
  // Undoes the font, the rotation and the run's own clip, and returns to the identity matrix that
  // the other drawing code expects.
  cairo_restore(cr);

  // Runs even if the glyphs were not painted, for instance because the clip is empty, so that
  // following text keeps its place.
  if (updateCp && std::isfinite(advance) && xScale > 0) {
    // Back to logical units: 60 picture pixels at an xScale of 1.5 move the position by 40.
    // Centred text leaves it where it was.
    const double logical = advance / xScale;
    if (horizontal == kTaRight) st.position.x -= logical;
    else if (horizontal != kTaCenter) st.position.x += logical;
  }
}

// ---------------------------------------------------------------------------------------------

TMetaCanvas::TMetaCanvas(int width, int height, TBGR background) : impl_(std::make_unique<Impl>()) {
  // On this and the later failures cr stays null, which Ok() reports and Ready() turns into no
  // drawing.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
  Impl& d = *impl_;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_t* cr = cairo_create(s);
  // cairo_create() reports failure through the status of the context it returns, not through a
  // null pointer, so the failed context has to be destroyed as well.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return;
  }
  d.surface = s, d.cr = cr, d.width = width, d.height = height;
  // The allowance grows with the picture: at 1000 x 1000 it is 268,435,456 + 64,000,000 =
  // 332,435,456 units.
  d.limit = (uint64_t(256) << 20) + 64 * uint64_t(width) * uint64_t(height);
  SetSourceColour(cr, background);
  cairo_paint(cr);
  // Applies to shapes; text takes its smoothing from the font options set in SelectFont().
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
TMetaCanvas::~TMetaCanvas() = default;

// A context that failed part way (Ready() is then false) keeps what it drew: only a missing
// surface makes the canvas unusable.
bool TMetaCanvas::Ok() const { return impl_->cr != nullptr; }
int TMetaCanvas::Width() const { return impl_->width; }
int TMetaCanvas::Height() const { return impl_->height; }

// Set this before drawing: clip rectangles, clip paths and the bracket already hold picture pixels
// and are not mapped again.
void TMetaCanvas::SetDeviceToPicture(double scaleX, double scaleY, double offsetX, double offsetY) {
  impl_->deviceToPicture = {scaleX, 0, 0, scaleY, offsetX, offsetY};
}

// ---- mapping ----
void TMetaCanvas::SetMapMode(int mode) {
  if (mode >= kMmText && mode <= kMmAnisotropic) impl_->st.mapMode = mode;
}
void TMetaCanvas::SetWindowOrg(double x, double y) { impl_->st.windowOrg = {x, y}; }
// A zero extent is stored as it is; PageToDevice() reads it as 1.
void TMetaCanvas::SetWindowExt(double cx, double cy) { impl_->st.windowExt = {cx, cy}; }
void TMetaCanvas::SetViewportOrg(double x, double y) { impl_->st.viewportOrg = {x, y}; }
void TMetaCanvas::SetViewportExt(double cx, double cy) { impl_->st.viewportExt = {cx, cy}; }
void TMetaCanvas::OffsetWindowOrg(double dx, double dy) {
  impl_->st.windowOrg.x += dx, impl_->st.windowOrg.y += dy;
}
void TMetaCanvas::OffsetViewportOrg(double dx, double dy) {
  impl_->st.viewportOrg.x += dx, impl_->st.viewportOrg.y += dy;
}
void TMetaCanvas::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
  // A zero denominator on either axis leaves both axes unchanged.
  if (xDenom == 0 || yDenom == 0) return;
  impl_->st.windowExt.x = impl_->st.windowExt.x * xNum / xDenom;
  impl_->st.windowExt.y = impl_->st.windowExt.y * yNum / yDenom;
}
void TMetaCanvas::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  impl_->st.viewportExt.x = impl_->st.viewportExt.x * xNum / xDenom;
  impl_->st.viewportExt.y = impl_->st.viewportExt.y * yNum / yDenom;
}
void TMetaCanvas::SetDeviceResolution(double pixelsPerMmX, double pixelsPerMmY) {
  if (pixelsPerMmX > 0 && pixelsPerMmY > 0 && std::isfinite(pixelsPerMmX) && std::isfinite(pixelsPerMmY))
    impl_->pxPerMmX = pixelsPerMmX, impl_->pxPerMmY = pixelsPerMmY;
}
void TMetaCanvas::SetWorldTransform(const double m[6]) { impl_->st.world = {m[0], m[1], m[2], m[3], m[4], m[5]}; }
void TMetaCanvas::ModifyWorldTransform(const double m[6], int mode) {
  // The order decides the result: with a left multiply the new transform acts on points before the
  // existing one, with a right multiply after it. Unknown modes change nothing.
  const Affine x{m[0], m[1], m[2], m[3], m[4], m[5]};
  Affine& world = impl_->st.world;
  switch (mode) {
    case kMwtIdentity: world = Affine{}; break;
    case kMwtLeftMultiply: world = Then(x, world); break;
    case kMwtRightMultiply: world = Then(world, x); break;
    case kMwtSet: world = x; break;
    default: break;
  }
}

// ---- state ----
void TMetaCanvas::SaveDC() {
  if (impl_->saved.size() < kMaxSavedStates) impl_->saved.push_back(impl_->st);
}
void TMetaCanvas::RestoreDC(int which) {
  auto& saved = impl_->saved;
  const int64_t depth = int64_t(saved.size());
  int64_t keep;  // states left on the stack; the one above them becomes current
  // Negative numbers count back from the newest state and positive ones up from the oldest. With
  // three saved, -1 keeps 2 and restores the third, while 1 keeps none and restores the first.
  // Zero and numbers beyond the stack are ignored.
  if (which < 0 && -int64_t(which) <= depth) keep = depth + which;
  else if (which > 0 && which <= depth) keep = which - 1;
  else return;
  // The state is moved out before the resize that destroys its slot. States saved after it are
  // discarded as well.
  impl_->st = std::move(saved[size_t(keep)]);
  saved.resize(size_t(keep));
  impl_->clipDirty = true;
}
void TMetaCanvas::SetTextColor(TBGR c) { impl_->st.textColor = c; }
void TMetaCanvas::SetBkColor(TBGR c) { impl_->st.bkColor = c; }
void TMetaCanvas::SetBkMode(int mode) {
  if (mode == kTransparent || mode == kOpaque) impl_->st.bkMode = mode;
}
void TMetaCanvas::SetPolyFillMode(int mode) {
  if (mode == kAlternate || mode == kWinding) impl_->st.fillMode = mode;
}
void TMetaCanvas::SetTextAlign(int align) { impl_->st.textAlign = align; }
void TMetaCanvas::SetMiterLimit(double limit) {
  if (std::isfinite(limit) && limit >= 1) impl_->st.miterLimit = limit;
}

// ---- object table ----
void TMetaCanvas::SetTableSize(int count) { impl_->objects.resize(size_t(std::clamp(count, 0, kMaxObjects))); }

namespace {
// The lowest free slot is the one that a Windows metafile's own numbering assumes, so slots must
// be filled and freed in the order of the records. Returns -1 when the table is full.
int LowestFree(const std::vector<Object>& objects) {
  for (size_t i = 0; i < objects.size(); ++i)
    if (std::holds_alternative<std::monostate>(objects[i])) return int(i);
  return -1;
}
}  // namespace

int TMetaCanvas::AddPen(const TMetaPen& pen) {
  const int i = LowestFree(impl_->objects);
  if (i >= 0) impl_->objects[size_t(i)] = pen;
  return i;
}
int TMetaCanvas::AddBrush(const TMetaBrush& brush) {
  const int i = LowestFree(impl_->objects);
  // The brush is built only when there is a slot, so a full table costs no decoding.
  if (i >= 0) impl_->objects[size_t(i)] = impl_->MakeBrush(brush);
  return i;
}
int TMetaCanvas::AddFont(const TMetaFont& font) {
  const int i = LowestFree(impl_->objects);
  if (i >= 0) impl_->objects[size_t(i)] = font;
  return i;
}
// Uses up an index for an object that is not drawn, so that the objects created after it get the
// numbers the metafile refers to.
int TMetaCanvas::AddPlaceholder() {
  const int i = LowestFree(impl_->objects);
  if (i >= 0) impl_->objects[size_t(i)] = Placeholder{};
  return i;
}
// Stores at an index chosen by the caller, replacing what is there. Indices outside the table are
// ignored, as in the other Put methods.
void TMetaCanvas::PutPen(int index, const TMetaPen& pen) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) impl_->objects[size_t(index)] = pen;
}
void TMetaCanvas::PutBrush(int index, const TMetaBrush& brush) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) impl_->objects[size_t(index)] = impl_->MakeBrush(brush);
}
void TMetaCanvas::PutFont(int index, const TMetaFont& font) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) impl_->objects[size_t(index)] = font;
}
void TMetaCanvas::PutPlaceholder(int index) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) impl_->objects[size_t(index)] = Placeholder{};
}

namespace {
// Copies the object into the state, so deleting or replacing the table entry later does not affect
// what is selected. Empty slots and placeholders match no branch and leave the selection alone.
void SelectInto(DcState& st, const Object& object) {
  if (const auto* pen = std::get_if<TMetaPen>(&object)) st.pen = *pen;
  else if (const auto* brush = std::get_if<BrushObject>(&object)) st.brush = *brush;
  else if (const auto* font = std::get_if<TMetaFont>(&object)) st.font = *font;
}
}  // namespace

void TMetaCanvas::SelectObject(int index) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) SelectInto(impl_->st, impl_->objects[size_t(index)]);
}
void TMetaCanvas::SelectStockObject(int stock) { SelectInto(impl_->st, StockObject(stock)); }
// Frees the slot for the next Add call.
void TMetaCanvas::DeleteObject(int index) {
  if (index >= 0 && size_t(index) < impl_->objects.size()) impl_->objects[size_t(index)] = std::monostate{};
}

// ---- drawing ----
void TMetaCanvas::MoveTo(TMetaPoint p) { impl_->st.position = p; }

void TMetaCanvas::LineTo(TMetaPoint p) {
  const TMetaPoint line[2] = {impl_->st.position, p};
  // The last argument lets consecutive lines in a bracket grow one figure. The position moves on
  // even if nothing could be drawn.
  impl_->Shape(impl_->PolyOutline(line, 2, false), false, true, true);
  impl_->st.position = p;
}

TMetaPoint TMetaCanvas::CurrentPosition() const { return impl_->st.position; }

void TMetaCanvas::Polyline(const TMetaPoint* pts, size_t n) { impl_->Shape(impl_->PolyOutline(pts, n, false), false, true); }

void TMetaCanvas::PolylineTo(const TMetaPoint* pts, size_t n) {
  if (!pts || n == 0) return;
  // Leaves room for the starting point added in front, so that PolyOutline() does not cut off the
  // last point, which becomes the new position.
  n = std::min(n, kMaxPointsPerCall - 1);
  std::vector<TMetaPoint> all;
  all.reserve(n + 1);
  all.push_back(impl_->st.position);
  all.insert(all.end(), pts, pts + n);
  impl_->Shape(impl_->PolyOutline(all.data(), all.size(), false), false, true, true);
  impl_->st.position = pts[n - 1];
}

void TMetaCanvas::Polygon(const TMetaPoint* pts, size_t n) { impl_->Shape(impl_->PolyOutline(pts, n, true), true, true); }

void TMetaCanvas::PolyPolygon(const TMetaPoint* pts, const uint32_t* counts, size_t polygons) {
  if (!pts || !counts) return;
  // All polygons go into one outline because the fill rule must see them together: an inner
  // polygon can then be a hole in an outer one.
  Outline all;
  uint64_t used = 0;
  // The sum is 64-bit, so a count near the 32-bit maximum cannot wrap round and pass the test. pts
  // must hold as many points as the counts add up to.
  for (size_t i = 0; i < polygons && used + counts[i] <= kMaxPointsPerCall; ++i) {
    all.Append(impl_->PolyOutline(pts + used, counts[i], true));
    used += counts[i];
  }
  impl_->Shape(all, true, true);
}

void TMetaCanvas::PolyPolyline(const TMetaPoint* pts, const uint32_t* counts, size_t lines) {
  if (!pts || !counts) return;
  Outline all;
  uint64_t used = 0;
  for (size_t i = 0; i < lines && used + counts[i] <= kMaxPointsPerCall; ++i) {
    all.Append(impl_->PolyOutline(pts + used, counts[i], false));
    used += counts[i];
  }
  impl_->Shape(all, false, true);
}

void TMetaCanvas::PolyBezier(const TMetaPoint* pts, size_t n) {
  if (!pts || n < 4) return;
  n = std::min(n, kMaxPointsPerCall);
  const Affine m = impl_->Full();
  auto at = [&](size_t i) { return m.Apply({pts[i].x, pts[i].y}); };
  Outline o;
  o.MoveTo(at(0));
  // One starting point and then three points per curve. Leftovers are ignored: with n = 6 points 0
  // to 3 make one curve and the last two are unused.
  for (size_t i = 1; i + 2 < n; i += 3) o.CurveTo(at(i), at(i + 1), at(i + 2));
  impl_->Shape(o, false, true);
}

void TMetaCanvas::PolyBezierTo(const TMetaPoint* pts, size_t n) {
  if (!pts || n < 3) return;
  // Rounds down to whole curves so that the last point used is a curve's end. With n = 8 six
  // points are drawn and pts[5] becomes the position.
  n = std::min(n, kMaxPointsPerCall) / 3 * 3;
  const Affine m = impl_->Full();
  auto at = [&](size_t i) { return m.Apply({pts[i].x, pts[i].y}); };
  Outline o;
  o.MoveTo(m.Apply({impl_->st.position.x, impl_->st.position.y}));
  for (size_t i = 0; i + 2 < n; i += 3) o.CurveTo(at(i), at(i + 1), at(i + 2));
  impl_->Shape(o, false, true, true);
  impl_->st.position = pts[n - 1];
}

void TMetaCanvas::Rectangle(const TMetaRect& r) { impl_->Shape(impl_->RectOutline(r), true, true); }

void TMetaCanvas::RoundRect(const TMetaRect& r, double cornerWidth, double cornerHeight) {
  const Box b = NormalRect(r);
  // Radii stop at half the side, where opposite corners meet and the shape becomes an ellipse.
  const double rx = std::min(std::fabs(cornerWidth) / 2, (b.right - b.left) / 2);
  const double ry = std::min(std::fabs(cornerHeight) / 2, (b.bottom - b.top) / 2);
  // Square corners, an empty rectangle and NaN sizes all take the plain rectangle.
  if (!(rx > 0 && ry > 0)) {
    Rectangle(r);
    return;
  }
  const Affine m = impl_->Full();
  Outline o;
  const double h = kPi / 2;
  // Runs counter-clockwise from the right-hand side: top right, top left, bottom left, bottom
  // right. The first arc starts the figure, and the others are joined to it by the straight sides.
  AppendEllipseArc(o, m, {b.right - 2 * rx, b.top, b.right, b.top + 2 * ry}, 0, h, false);
  AppendEllipseArc(o, m, {b.left, b.top, b.left + 2 * rx, b.top + 2 * ry}, h, h, true);
  AppendEllipseArc(o, m, {b.left, b.bottom - 2 * ry, b.left + 2 * rx, b.bottom}, 2 * h, h, true);
  AppendEllipseArc(o, m, {b.right - 2 * rx, b.bottom - 2 * ry, b.right, b.bottom}, 3 * h, h, true);
  o.Close();
  impl_->Shape(o, true, true);
}

void TMetaCanvas::Ellipse(const TMetaRect& r) {
  Outline o;
  AppendEllipseArc(o, impl_->Full(), NormalRect(r), 0, 2 * kPi, false);
  o.Close();
  impl_->Shape(o, true, true);
}

void TMetaCanvas::Arc(const TMetaRect& r, TMetaPoint start, TMetaPoint end) { impl_->ArcShape(r, start, end, 0); }

void TMetaCanvas::ArcTo(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {
  const Impl::ArcSpan s = Impl::Span(r, start, end);
  const Affine m = impl_->Full();
  Outline o;
  // Unlike Arc(), begins at the current position, with a straight line to the start of the arc.
  o.MoveTo(m.Apply({impl_->st.position.x, impl_->st.position.y}));
  AppendEllipseArc(o, m, s.box, s.t0, s.sweep, true);
  impl_->Shape(o, false, true, true);
  impl_->st.position = s.end;
}

void TMetaCanvas::Chord(const TMetaRect& r, TMetaPoint start, TMetaPoint end) { impl_->ArcShape(r, start, end, 1); }
void TMetaCanvas::Pie(const TMetaRect& r, TMetaPoint start, TMetaPoint end) { impl_->ArcShape(r, start, end, 2); }

void TMetaCanvas::PatBlt(const TMetaRect& r, uint32_t rop) { impl_->Pat(r, rop); }

// Paints with a table brush without selecting it, and does not add to an open bracket.
void TMetaCanvas::FillRectWithBrush(const TMetaRect& r, int brushIndex) {
  if (brushIndex < 0 || size_t(brushIndex) >= impl_->objects.size()) return;
  const auto* brush = std::get_if<BrushObject>(&impl_->objects[size_t(brushIndex)]);
  if (!brush) return;
  const BrushObject keep = *brush;  // the table may change under a later call, not this one
  impl_->FillOutline(impl_->RectOutline(r), true, [&] { return impl_->SetBrushSource(keep); });
}

void TMetaCanvas::SetPixel(TMetaPoint p, TBGR c) {
  Impl& d = *impl_;
  if (!d.Ready()) return;
  const Pt q = d.Full().Apply({p.x, p.y});
  const double fx = std::floor(q.x + 0.5), fy = std::floor(q.y + 0.5);
  // The negated test also catches NaN, which must not reach the conversion to int below.
  if (!(fx >= 0 && fx < d.width && fy >= 0 && fy < d.height) || !d.Charge(1)) return;
  d.ApplyClip();
  const int x = int(fx), y = int(fy);
  // The pixel is written straight to memory, where cairo's clip has no effect, so it is tested
  // here at the pixel's centre.
  if (!cairo_in_clip(d.cr, x + 0.5, y + 0.5)) return;
  cairo_surface_flush(d.surface);
  uint8_t* data = cairo_image_surface_get_data(d.surface);
  const int stride = cairo_image_surface_get_stride(d.surface);
  reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] =
      0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
  cairo_surface_mark_dirty_rectangle(d.surface, x, y, 1, 1);
}

void TMetaCanvas::TextOut(TMetaPoint p, const std::u32string& text, const double* dx, const TMetaRect* opaqueRect,
                          const TMetaRect* clipRect) {
  impl_->Text(p, text, dx, opaqueRect, clipRect);
}

void TMetaCanvas::DrawDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
                          const TMetaRect& dest, const TMetaRect& source, uint32_t rop) {
  // These operations take nothing from the DIB, so the image is neither checked nor decoded.
  if (rop == kRopBlackness || rop == kRopWhiteness || rop == kRopPatCopy || rop == kRopDstInvert || rop == kRopNop) {
    impl_->Pat(dest, rop);
    return;
  }
  impl_->Dib(info, infoSize, bits, bitsSize, dest, source);
}

// ---- clip ----
void TMetaCanvas::IntersectClipRect(const TMetaRect& r) {
  Impl& d = *impl_;
  Box b;
  if (!d.Ready() || !d.LogicalBox(r, d.Full(), b)) return;
  RectList list = d.CurrentRects();
  d.Charge(list.size());
  // The clip falls on whole pixels, and under a rotation it is the upright box around the
  // rectangle.
  IntersectRects(list, d.SnapToPicture(b));
  d.SetRects(std::move(list));
}

void TMetaCanvas::ExcludeClipRect(const TMetaRect& r) {
  Impl& d = *impl_;
  Box b;
  if (!d.Ready() || !d.LogicalBox(r, d.Full(), b)) return;
  RectList list = d.CurrentRects();
  d.Charge(list.size());
  SubtractRect(list, d.SnapToPicture(b));
  d.SetRects(std::move(list));
}

void TMetaCanvas::ResetClip() {
  impl_->st.clipped = false;
  impl_->st.clipRects.reset();
  impl_->st.clipPaths.clear();
  impl_->clipDirty = true;
}

// The rectangles are in device units, so they pass through deviceToPicture alone and ignore the
// world transform and mapping mode.
void TMetaCanvas::SelectClipRects(const std::vector<TMetaRect>& deviceRects, int mode) {
  Impl& d = *impl_;
  if (!d.Ready()) return;
  // Copying an empty region removes the clip. If rectangles were given but all lie outside the
  // picture, the region ends up empty instead and hides everything.
  if (mode == kRgnCopy && deviceRects.empty()) {
    ResetClip();
    return;
  }
  RectList region;
  for (const TMetaRect& r : deviceRects) {
    Box b;
    if (!d.LogicalBox(r, d.deviceToPicture, b)) continue;
    b = d.SnapToPicture(b);
    if (!b.Empty()) region.push_back(b);
    // Cut down while collecting, so a very long region does not build up a huge list.
    if (region.size() > kMaxClipRects) LimitRects(region);
  }
  RectList current = d.CurrentRects();
  // The product stands for comparing every current rectangle with every new one. The minimum of 1
  // keeps the current list charged when the region is empty.
  d.Charge(SaturatingAdd(uint64_t(current.size()) * std::max<size_t>(region.size(), 1), deviceRects.size()));
  switch (mode) {
    case kRgnCopy:
      d.st.clipPaths.clear();
      d.SetRects(std::move(region));
      break;
    case kRgnAnd:
      d.SetRects(IntersectLists(current, region));
      break;
    case kRgnOr:
    case kRgnXor:  // drawn as a union
      // Without rectangles in force nothing is hidden by them, so a union has nothing to add.
      if (d.st.clipped) {
        current.insert(current.end(), region.begin(), region.end());
        d.SetRects(std::move(current));
      }
      break;
    case kRgnDiff:
      for (const Box& b : region) SubtractRect(current, b);
      d.SetRects(std::move(current));
      break;
    default:
      break;
  }
}

// ---- path bracket ----
void TMetaCanvas::BeginPath() {
  impl_->bracket.Clear();
  impl_->inBracket = true;
}
// Closes the bracket but keeps its outline for the fill, stroke or clip call that follows.
void TMetaCanvas::EndPath() { impl_->inBracket = false; }
void TMetaCanvas::AbortPath() {
  impl_->bracket.Clear();
  impl_->inBracket = false;
}
void TMetaCanvas::CloseFigure() {
  if (impl_->inBracket) impl_->bracket.Close();
}
void TMetaCanvas::FillPath() {
  Impl& d = *impl_;
  // Works on an ended or a still open bracket. The outline is cleared afterwards, so a path can be
  // painted once.
  d.inBracket = false;
  d.FillWithBrush(d.bracket, d.st.brush);
  d.bracket.Clear();
}
void TMetaCanvas::StrokePath() {
  Impl& d = *impl_;
  d.inBracket = false;
  d.StrokeOutline(d.bracket);
  d.bracket.Clear();
}
void TMetaCanvas::StrokeAndFillPath() {
  Impl& d = *impl_;
  d.inBracket = false;
  d.FillWithBrush(d.bracket, d.st.brush);
  d.StrokeOutline(d.bracket);
  d.bracket.Clear();
}

void TMetaCanvas::SelectClipPath(int mode) {
  Impl& d = *impl_;
  d.inBracket = false;
  Outline path = std::move(d.bracket);
  // A moved-from outline has no guaranteed content, so it is cleared explicitly.
  d.bracket.Clear();
  if (path.Empty() || !path.AllFinite()) return;
  auto clip = std::make_shared<ClipPath>();
  clip->outline = std::move(path);
  clip->winding = d.st.fillMode == kWinding;
  switch (mode) {
    case kRgnCopy:
      // Replaces the whole clip: the rectangles go as well as the earlier paths.
      d.st.clipped = false;
      d.st.clipRects.reset();
      d.st.clipPaths.assign(1, clip);
      break;
    case kRgnAnd:
      if (d.st.clipPaths.size() < kMaxClipPaths) {
        d.st.clipPaths.push_back(clip);
      } else {  // past a few paths the newest one clips by its bounds
        RectList list = d.CurrentRects();
        IntersectRects(list, d.SnapToPicture(clip->outline.Bounds()));
        d.SetRects(std::move(list));
      }
      break;
    case kRgnOr:
    case kRgnXor:  // approximated by adding the path's bounding box
      // As with rectangles, a union matters only if a rectangle clip exists; clip paths already in
      // force still narrow the result.
      if (d.st.clipped) {
        RectList list = d.CurrentRects();
        list.push_back(d.SnapToPicture(clip->outline.Bounds()));
        d.SetRects(std::move(list));
      }
      break;
    default:  // kRgnDiff: left as it is
      break;
  }
  // Needed for the branches that change clipPaths directly, since only SetRects() sets the flag by
  // itself.
  d.clipDirty = true;
}

// Tests Ok() and not Ready(), so a picture that ran out of budget can still be copied out as far
// as it got.
bool TMetaCanvas::CopyTo(TIEBitmap& target) const {
  const Impl& d = *impl_;
  if (!Ok() || !target.Reallocate(d.width, d.height, ie24RGB)) return false;
  cairo_surface_flush(d.surface);
  const uint8_t* data = cairo_image_surface_get_data(d.surface);
  const int stride = cairo_image_surface_get_stride(d.surface);
  for (int y = 0; y < d.height; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint8_t* row = target.RowPointer(y);
    for (int x = 0; x < d.width; ++x, row += 3) {
      const uint32_t v = s[x];
      // Cairo's pixel is 0xRRGGBB in one integer and the raster stores blue first: 0xFF8000
      // becomes the bytes 00 80 FF.
      row[0] = uint8_t(v), row[1] = uint8_t(v >> 8), row[2] = uint8_t(v >> 16);
    }
  }
  return true;
}

bool TMetaCanvas::BudgetExhausted() const { return impl_->exhausted; }
// What was spent stays counted. A higher limit lets an exhausted canvas draw again, and one below
// the work already done stops it at once.
void TMetaCanvas::SetWorkLimit(uint64_t units) {
  impl_->limit = units;
  impl_->exhausted = impl_->spent > units;
}
uint64_t TMetaCanvas::WorkSpent() const { return impl_->spent; }

}  // namespace vantrel
