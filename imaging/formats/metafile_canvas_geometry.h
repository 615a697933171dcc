// Geometry of the metafile canvas: affine maps, outlines in picture coordinates, Bézier
// approximations of ellipse arcs, clipping far-away outlines to a guard rectangle (so that
// cairo's fixed-point range is never exceeded) and rectangle-list clip regions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel::metacanvas {

struct Pt {
  double x = 0, y = 0;
};

struct Box {  // left <= right, top <= bottom
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return !(right > left && bottom > top); }
};

// x' = a*x + c*y + e, y' = b*x + d*y + f (cairo's and GDI's XFORM order).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Pt Apply(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Pt ApplyLinear(Pt v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  double Det() const { return a * d - b * c; }
  bool Finite() const;
};

// first then second.
Affine Then(const Affine& first, const Affine& second);

// An outline made of figures: move, line, cubic curve (three points) and close operations.
struct Outline {
  enum Op : uint8_t { kMove, kLine, kCurve, kClose };
  std::vector<uint8_t> ops;
  std::vector<Pt> pts;

  void MoveTo(Pt p) { ops.push_back(kMove), pts.push_back(p); }
  void LineTo(Pt p) { ops.push_back(kLine), pts.push_back(p); }
  void CurveTo(Pt p1, Pt p2, Pt p3) {
    ops.push_back(kCurve), pts.push_back(p1), pts.push_back(p2), pts.push_back(p3);
  }
  void Close() {
    if (!ops.empty() && ops.back() != kClose) ops.push_back(kClose);
  }
  bool Empty() const { return ops.empty(); }
  void Clear() { ops.clear(), pts.clear(); }
  void Append(const Outline& other);
  bool AllFinite() const;
  Box Bounds() const;  // of all points (control points included)
  void Translate(double dx, double dy);
};

// Appends to `out` (already mapped through m) the arc of the ellipse inscribed in the logical
// box from angle t0 sweeping `sweep` radians (parametric angles, counter-clockwise as seen with
// y pointing down). `connect` lines to the arc's start instead of moving there.
void AppendEllipseArc(Outline& out, const Affine& m, Box box, double t0, double sweep, bool connect);

// Parametric angle of the point where the radial from the box centre through p meets the
// inscribed ellipse.
double RadialAngle(Box box, Pt p);

// The outline clipped to the guard box, flattening curves that reach outside it. `closedFill`
// treats every figure as a closed polygon (Sutherland–Hodgman); otherwise segments are clipped
// one by one for stroking. Returns false when the flattening would exceed maxSegments.
bool ClipOutline(const Outline& in, const Box& guard, bool closedFill, size_t maxSegments, Outline& out);

// Work estimate of filling or stroking an outline over a picture of the given height: the
// scanline rows each segment spans (widened by `halfWidth`) plus one per segment.
uint64_t RowWork(const Outline& outline, double pictureHeight, double halfWidth);

// Length of all segments (curves by their control polygon).
double OutlineLength(const Outline& outline);

// A clip region as a union of integer-aligned picture rectangles.
using RectList = std::vector<Box>;
constexpr size_t kMaxClipRects = 4096;

void IntersectRects(RectList& list, const Box& r);
void SubtractRect(RectList& list, const Box& r);
RectList IntersectLists(const RectList& a, const RectList& b);
// Keeps the list within kMaxClipRects, replacing it by its bounding box beyond that.
void LimitRects(RectList& list);
Box BoundsOf(const RectList& list);

}  // namespace vantrel::metacanvas
