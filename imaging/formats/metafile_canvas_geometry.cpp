// Outline and clip-region helpers of the metafile canvas (see metafile_canvas_geometry.h).
#include "imaging/formats/metafile_canvas_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantrel::metacanvas {

namespace {

// Prepares outlines for drawing and keeps clip regions as lists of rectangles. ClipOutline has
// Flatten turn curves into figures of straight lines, then cuts each figure to a guard box, as a
// polygon for fills or segment by segment for strokes. AppendEllipseArc and RadialAngle serve
// arcs, while RowWork and OutlineLength measure an outline without flattening it. All walkers of
// an outline rely on ops and points staying in step: a move or line takes one point, a curve
// three, a close none.
constexpr double kPi = 3.14159265358979323846;
// Curves are flattened until their control points lie this close (pixels) to the chord.
constexpr double kFlatness = 0.25;
// Halving stops at this depth, so one curve yields at most 2^16 = 65536 lines.
constexpr int kMaxCurveDepth = 16;

bool FinitePt(Pt p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool Overlaps(const Box& a, const Box& b) {
  // Touching counts as overlapping, so a box without height, such as that of a horizontal line, is
  // still found inside the guard.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Box BoxOf(const Pt* p, int n) {
  // Needs n >= 1, as the first point seeds the box.
  Box b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < n; ++i) {
    b.left = std::min(b.left, p[i].x), b.right = std::max(b.right, p[i].x);
    b.top = std::min(b.top, p[i].y), b.bottom = std::max(b.bottom, p[i].y);
  }
  return b;
}

double DistanceToLine(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  // When the chord's ends coincide, the distance to that point is used, so a curve looping back to
  // its start is still subdivided.
  if (len == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

struct Figure {
  std::vector<Pt> pts;
  bool closed = false;
};

// Flattens a cubic into line ends appended to `to`. Parts of the curve whose control points
// lie wholly outside the guard become a single line: their shape cannot be seen.
bool FlattenCurve(const Pt c[4], const Box& guard, int depth, std::vector<Pt>& to, size_t& budget) {
  // The budget is shared by both halves and by all curves of the outline; once it is spent, the
  // false result unwinds the whole recursion.
  if (budget == 0) return false;
  const bool flat = DistanceToLine(c[1], c[0], c[3]) <= kFlatness && DistanceToLine(c[2], c[0], c[3]) <= kFlatness;
  if (depth >= kMaxCurveDepth || flat || !Overlaps(BoxOf(c, 4), guard)) {
    // Only the end is stored, since the start is already the last point in the list.
    to.push_back(c[3]);
    --budget;
    return true;
  }
  // De Casteljau halving: m is the curve's point at its middle parameter and belongs to both
  // halves. The left half must be flattened first to keep the line ends in drawing order.
  auto mid = [](Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Pt ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), cd = mid(c[2], c[3]);
  const Pt abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
  const Pt left[4] = {c[0], ab, abc, m}, right[4] = {m, bcd, cd, c[3]};
  return FlattenCurve(left, guard, depth + 1, to, budget) && FlattenCurve(right, guard, depth + 1, to, budget);
}

bool Flatten(const Outline& in, const Box& guard, size_t maxSegments, std::vector<Figure>& figures) {
  size_t budget = maxSegments;
  size_t k = 0;
  Pt current{}, start{};
  bool open = false;
  auto begin = [&](Pt p) {
    figures.emplace_back();
    figures.back().pts.push_back(p);
    start = current = p;
    open = true;
  };
  for (uint8_t op : in.ops) {
    switch (op) {
      case Outline::kMove:
        begin(in.pts[k++]);
        break;
      case Outline::kLine:
        // Drawing on after a close opens a new figure at the closed one's start, because kClose
        // moves the current point there.
        if (!open) begin(current);
        if (budget == 0) return false;
        --budget;
        current = in.pts[k++];
        figures.back().pts.push_back(current);
        break;
      case Outline::kCurve: {
        if (!open) begin(current);
        const Pt c[4] = {current, in.pts[k], in.pts[k + 1], in.pts[k + 2]};
        k += 3;
        if (!FlattenCurve(c, guard, 0, figures.back().pts, budget)) return false;
        current = c[3];
        break;
      }
      case Outline::kClose:
        if (open) figures.back().closed = true;
        open = false;
        current = start;
        break;
    }
  }
  return true;
}

// One Sutherland–Hodgman pass: keeps the side of the edge where inside(p) holds.
template <typename Inside, typename Cross>
std::vector<Pt> ClipPolygonEdge(const std::vector<Pt>& poly, Inside inside, Cross cross) {
  std::vector<Pt> out;
  if (poly.empty()) return out;
  out.reserve(poly.size() + 4);
  // Starting from the last vertex makes the closing edge go through the same test as the others.
  Pt prev = poly.back();
  bool prevIn = inside(prev);
  for (const Pt& p : poly) {
    const bool in = inside(p);
    // The crossing goes in before the vertex itself, which keeps the corners in order when the
    // polygon re-enters.
    if (in != prevIn) out.push_back(cross(prev, p));
    if (in) out.push_back(p);
    prev = p, prevIn = in;
  }
  return out;
}

std::vector<Pt> ClipPolygon(std::vector<Pt> poly, const Box& g) {
  // The divisor cannot be zero, because ClipPolygonEdge asks for a crossing only when the two ends
  // lie on different sides. From (0,0) to (10,20) at x = 5, y is 0 + 20 * 5 / 10 = 10.
  auto atX = [](Pt a, Pt b, double x) { return Pt{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  auto atY = [](Pt a, Pt b, double y) { return Pt{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  poly = ClipPolygonEdge(poly, [&](Pt p) { return p.x >= g.left; }, [&](Pt a, Pt b) { return atX(a, b, g.left); });
  poly = ClipPolygonEdge(poly, [&](Pt p) { return p.x <= g.right; }, [&](Pt a, Pt b) { return atX(a, b, g.right); });
  poly = ClipPolygonEdge(poly, [&](Pt p) { return p.y >= g.top; }, [&](Pt a, Pt b) { return atY(a, b, g.top); });
  poly = ClipPolygonEdge(poly, [&](Pt p) { return p.y <= g.bottom; }, [&](Pt a, Pt b) { return atY(a, b, g.bottom); });
  return poly;
}

// Liang–Barsky: the part of segment a-b inside the box, false when none.
bool ClipSegment(Pt& a, Pt& b, const Box& g) {
  // The visible part runs from t0 to t1 along a-b; negative p raises t0 and positive p lowers t1.
  // For a box 0..10 and a segment from (-5,5) to (15,5), t0 becomes 5/20 = 0.25 and t1 15/20 =
  // 0.75, giving x from 0 to 10.
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - g.left, g.right - a.x, a.y - g.top, g.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge is either wholly outside it or not limited by it; dividing
    // would fail.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both ends are computed before a is overwritten, since each is measured from the old a.
  const Pt start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
  a = start, b = end;
  return true;
}

}  // namespace

bool Affine::Finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

// Applies m first, then n, and the order matters: doubling and then shifting by 3 gives e = 3,
// while shifting first gives e = 6.
Affine Then(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

void Outline::Append(const Outline& other) {
  ops.insert(ops.end(), other.ops.begin(), other.ops.end());
  pts.insert(pts.end(), other.pts.begin(), other.pts.end());
}

bool Outline::AllFinite() const {
  return std::all_of(pts.begin(), pts.end(), FinitePt);
}

Box Outline::Bounds() const {
  return pts.empty() ? Box{} : BoxOf(pts.data(), int(std::min<size_t>(pts.size(), INT32_MAX)));
}

void Outline::Translate(double dx, double dy) {
  for (Pt& p : pts) p.x += dx, p.y += dy;
}

void AppendEllipseArc(Outline& out, const Affine& m, Box box, double t0, double sweep, bool connect) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
  // Sine is subtracted because y grows downwards, so growing angles run counter-clockwise on
  // screen.
  auto at = [&](double t) { return Pt{cx + rx * std::cos(t), cy - ry * std::sin(t)}; };
  auto tangent = [&](double t) { return Pt{-rx * std::sin(t), -ry * std::cos(t)}; };
  // Each piece spans at most a quarter turn up to the cap of eight; a full turn takes 4. The small
  // subtraction stops rounding noise from adding a piece.
  const int pieces = std::clamp(int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)), 1, 8);
  const double h = sweep / pieces;
  // Handle length relative to the radius, about 0.5523 for a quarter turn. A negative sweep makes
  // h and k negative, so the same formulas draw clockwise.
  const double k = 4.0 / 3.0 * std::tan(h / 4);
  const Pt first = m.Apply(at(t0));
  // Joins the arc with a line only if a figure is still open; after a close or in an empty outline
  // it must start with a move.
  if (connect && !out.Empty() && out.ops.back() != Outline::kClose) out.LineTo(first);
  else out.MoveTo(first);
  for (int i = 0; i < pieces; ++i) {
    const double a = t0 + h * i, b = t0 + h * (i + 1);
    const Pt p0 = at(a), p3 = at(b), d0 = tangent(a), d1 = tangent(b);
    out.CurveTo(m.Apply({p0.x + k * d0.x, p0.y + k * d0.y}), m.Apply({p3.x - k * d1.x, p3.y - k * d1.y}), m.Apply(p3));
  }
}

double RadialAngle(Box box, Pt p) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
  // A flat box would divide by zero below.
  if (rx == 0) rx = 1;
  if (ry == 0) ry = 1;
  // Scaling by the radii yields the ellipse parameter AppendEllipseArc expects, not the plain
  // angle. In a box 20 wide and 10 high, the top right corner gives dx = 1, dy = -1 and thus 45
  // degrees.
  const double dx = (p.x - cx) / rx, dy = (p.y - cy) / ry;
  if (dx == 0 && dy == 0) return 0;
  return std::atan2(-dy, dx);
}

bool ClipOutline(const Outline& in, const Box& guard, bool closedFill, size_t maxSegments, Outline& out) {
  out.Clear();
  std::vector<Figure> figures;
  // When the segment budget runs out, the caller gets false and an empty outline.
  if (!Flatten(in, guard, maxSegments, figures)) return false;
  for (Figure& fig : figures) {
    if (closedFill) {
      const std::vector<Pt> poly = ClipPolygon(std::move(fig.pts), guard);
      if (poly.size() < 3) continue;
      out.MoveTo(poly[0]);
      for (size_t i = 1; i < poly.size(); ++i) out.LineTo(poly[i]);
      out.Close();
      continue;
    }
    // Repeating the first point makes the closing side an ordinary segment that is clipped like
    // the rest.
    if (fig.closed && fig.pts.size() > 1) fig.pts.push_back(fig.pts[0]);
    bool whole = true, joined = false;
    Pt last{};
    for (size_t i = 1; i < fig.pts.size(); ++i) {
      Pt a = fig.pts[i - 1], b = fig.pts[i];
      const Pt origA = a, origB = b;
      if (!ClipSegment(a, b, guard)) {
        whole = false, joined = false;
        continue;
      }
      if (a.x != origA.x || a.y != origA.y || b.x != origB.x || b.y != origB.y) whole = false;
      // A new subpath starts only after a gap, so adjoining visible segments stay connected and
      // keep their line joins.
      if (!joined || a.x != last.x || a.y != last.y) out.MoveTo(a);
      out.LineTo(b);
      last = b, joined = true;
    }
    // Closing a figure that was cut would stroke a false line between the cut ends. An intact one
    // is closed so that its ends meet in a join instead of two caps.
    if (fig.closed && whole && fig.pts.size() > 1) out.Close();
  }
  return true;
}

uint64_t RowWork(const Outline& outline, double height, double halfWidth) {
  uint64_t work = 0;
  size_t k = 0;
  Pt current{}, start{};
  // Charges 1 plus the rows an edge covers within the picture, widened by half the pen. From y 10
  // to 30 with half width 2 that is 1 + (32 - 8) = 25; an edge wholly above or below costs 1.
  auto rows = [&](double y0, double y1) {
    double lo = std::clamp(std::min(y0, y1) - halfWidth, 0.0, height);
    double hi = std::clamp(std::max(y0, y1) + halfWidth, 0.0, height);
    work += 1 + uint64_t(hi - lo);
  };
  for (uint8_t op : outline.ops) {
    switch (op) {
      case Outline::kMove:
        start = current = outline.pts[k++];
        break;
      case Outline::kLine:
        rows(current.y, outline.pts[k].y);
        current = outline.pts[k++];
        break;
      case Outline::kCurve: {
        // A curve stays within the box of its four control points, so current is folded in on the
        // next line and the row count is an upper estimate.
        const Box b = BoxOf(&outline.pts[k], 3);
        rows(std::min(b.top, current.y), std::max(b.bottom, current.y));
        current = outline.pts[k + 2];
        k += 3;
        break;
      }
      case Outline::kClose:
        rows(current.y, start.y);
        current = start;
        break;
    }
  }
  return work;
}

double OutlineLength(const Outline& outline) {
  double length = 0;
  size_t k = 0;
  Pt current{}, start{};
  auto to = [&](Pt p) {
    length += std::hypot(p.x - current.x, p.y - current.y);
    current = p;
  };
  for (uint8_t op : outline.ops) {
    switch (op) {
      case Outline::kMove:
        start = current = outline.pts[k++];
        break;
      case Outline::kLine:
        to(outline.pts[k++]);
        break;
      case Outline::kCurve:
        // Sums the control polygon, which is never shorter than the curve itself.
        to(outline.pts[k]), to(outline.pts[k + 1]), to(outline.pts[k + 2]);
        k += 3;
        break;
      case Outline::kClose:
        to(start);
        break;
    }
  }
  return length;
}

void IntersectRects(RectList& list, const Box& r) {
  RectList out;
  for (const Box& b : list) {
    Box i{std::max(b.left, r.left), std::max(b.top, r.top), std::min(b.right, r.right), std::min(b.bottom, r.bottom)};
    if (!i.Empty()) out.push_back(i);
  }
  list.swap(out);
}

void SubtractRect(RectList& list, const Box& r) {
  RectList out;
  for (const Box& b : list) {
    if (!Overlaps(b, r) || r.Empty()) {
      out.push_back(b);
      continue;
    }
    const double top = std::max(b.top, r.top), bottom = std::min(b.bottom, r.bottom);
    // Full-width strips above and below, then the left and right remains between them, so pieces
    // never overlap. Taking 3,3,6,6 from 0,0,10,10 leaves 0,0,10,3 and 0,6,10,10 and 0,3,3,6 and
    // 6,3,10,6.
    const Box pieces[4] = {{b.left, b.top, b.right, top},
                           {b.left, bottom, b.right, b.bottom},
                           {b.left, top, std::min(b.right, r.left), bottom},
                           {std::max(b.left, r.right), top, b.right, bottom}};
    for (const Box& p : pieces)
      if (!p.Empty()) out.push_back(p);
  }
  list.swap(out);
  // One rectangle can turn into four, so repeated subtraction would otherwise grow the list
  // without bound.
  LimitRects(list);
}

RectList IntersectLists(const RectList& a, const RectList& b) {
  RectList out;
  for (const Box& x : a) {
    for (const Box& y : b) {
      Box i{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right), std::min(x.bottom, y.bottom)};
      if (i.Empty()) continue;
      // Checked inside the loop because the product of two lists can be far larger than either.
      // After a collapse, later pieces are added beside the bounding box and may overlap it.
      if (out.size() >= kMaxClipRects) {
        out.push_back(i);
        LimitRects(out);
      } else {
        out.push_back(i);
      }
    }
  }
  return out;
}

void LimitRects(RectList& list) {
  if (list.size() <= kMaxClipRects) return;
  // Collapsing to the bounding box can only enlarge the region, never lose part of it. The box
  // must be taken before assign discards the rectangles.
  const Box b = BoundsOf(list);
  list.assign(1, b);
}

Box BoundsOf(const RectList& list) {
  // An empty list has no first rectangle to seed the bounds, so it gives a default box.
  if (list.empty()) return {};
  Box b = list[0];
  for (const Box& r : list) {
    b.left = std::min(b.left, r.left), b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right), b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

}  // namespace vantrel::metacanvas
