// EMF drawing records: lines, poly records (16- and 32-bit points), rectangles, ellipses, arcs
// and the path bracket.
#include <cmath>
#include <utility>
#include <vector>

#include "imaging/formats/emf_record.h"

namespace vantrel::emf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The poly records: rclBounds, count, then the points.
void PlayPoly(const TEmfRecord& r, uint32_t type, bool small, TMetaCanvas& canvas) {
  std::vector<TMetaPoint> pts;
  if (!r.Has(28) || !ReadPoints(r, 28, r.U32(24), small, pts) || pts.empty()) return;
  size_t n = pts.size();
  switch (type) {
    case kPolyBezier:
      if (n >= 4) canvas.PolyBezier(pts.data(), n - (n - 1) % 3);
      break;
    case kPolyBezierTo:
      if (n >= 3) canvas.PolyBezierTo(pts.data(), n - n % 3);
      break;
    case kPolygon:
      canvas.Polygon(pts.data(), n);
      break;
    case kPolyline:
      canvas.Polyline(pts.data(), n);
      break;
    case kPolylineTo:
      canvas.PolylineTo(pts.data(), n);
      break;
  }
}

// The poly-poly records: rclBounds, number of figures, total points, one count per figure,
// then the points. The counts must add up to the total.
void PlayPolyPoly(const TEmfRecord& r, bool polygons, bool small, TMetaCanvas& canvas) {
  if (!r.Has(32)) return;
  const uint64_t figures = r.U32(24), total = r.U32(28);
  if (figures == 0 || figures > kMaxItemsPerRecord || !r.Holds(32, figures * 4)) return;
  std::vector<uint32_t> counts(static_cast<size_t>(figures));
  uint64_t sum = 0;
  for (size_t i = 0; i < counts.size(); ++i) sum += counts[i] = r.U32(32 + i * 4);
  std::vector<TMetaPoint> pts;
  if (sum != total || !ReadPoints(r, 32 + size_t(figures) * 4, total, small, pts)) return;
  if (polygons) canvas.PolyPolygon(pts.data(), counts.data(), counts.size());
  else canvas.PolyPolyline(pts.data(), counts.data(), counts.size());
}

// POLYDRAW: rclBounds, count, the points, then one type byte per point (move, line, Bézier,
// with a close-figure bit).
void PlayPolyDraw(const TEmfRecord& r, bool small, TMetaCanvas& canvas) {
  constexpr uint8_t kCloseFigure = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
  if (!r.Has(28)) return;
  const uint64_t count = r.U32(24);
  std::vector<TMetaPoint> pts;
  const size_t typesAt = 28 + size_t(count) * (small ? 4 : 8);
  if (!ReadPoints(r, 28, count, small, pts) || !r.Holds(typesAt, count)) return;
  TMetaPoint figureStart = canvas.CurrentPosition();
  for (size_t i = 0; i < pts.size(); ++i) {
    const uint8_t t = r.U8(typesAt + i);
    size_t last = i;
    switch (t & ~kCloseFigure) {
      case kMoveTo:
        canvas.MoveTo(pts[i]);
        figureStart = pts[i];
        break;
      case kLineTo:
        canvas.LineTo(pts[i]);
        break;
      case kBezierTo:
        // Three Bézier points in a row; a shorter run ends the record.
        if (i + 2 >= pts.size() || (r.U8(typesAt + i + 1) & ~kCloseFigure) != kBezierTo ||
            (r.U8(typesAt + i + 2) & ~kCloseFigure) != kBezierTo)
          return;
        canvas.PolyBezierTo(&pts[i], 3);
        last = i + 2;
        break;
      default:
        return;
    }
    if (r.U8(typesAt + last) & kCloseFigure) {
      // The closing line, then the figure closed for a path bracket (nothing outside one).
      canvas.LineTo(figureStart);
      canvas.CloseFigure();
    }
    i = last;
  }
}

// ANGLEARC: centre, radius, start and sweep angles in degrees (counter-clockwise). A line
// from the current position to the arc's start, then the arc.
void PlayAngleArc(const TEmfRecord& r, TMetaCanvas& canvas) {
  if (!r.Has(28)) return;
  const TMetaPoint c = r.PointL(8);
  const double radius = r.U32(16), start = r.F32(20), sweep = r.F32(24);
  if (!std::isfinite(start) || !std::isfinite(sweep)) return;
  const auto onCircle = [&](double degrees) {
    const double a = degrees * kPi / 180;
    return TMetaPoint{c.x + radius * std::cos(a), c.y - radius * std::sin(a)};
  };
  const TMetaRect box{c.x - radius, c.y - radius, c.x + radius, c.y + radius};
  const TMetaPoint from = onCircle(start), to = onCircle(start + sweep);
  if (sweep >= 0) {
    canvas.ArcTo(box, from, to);
  } else {
    // Clockwise: the same arc counter-clockwise from its end.
    canvas.LineTo(from);
    canvas.Arc(box, to, from);
    canvas.MoveTo(to);
  }
}

// Where the radial from the centre of box through p meets the ellipse inside box.
TMetaPoint OnEllipse(const TMetaRect& box, TMetaPoint p) {
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double a = (box.right - box.left) / 2, b = (box.bottom - box.top) / 2;
  const double dx = p.x - cx, dy = p.y - cy;
  const double d = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
  if (!std::isfinite(d) || d == 0) return {cx + a, cy};
  return {cx + dx / d, cy + dy / d};
}

// Arc, chord, pie and arc-to: the bounding rectangle, then the start and end radial points.
// The canvas draws counter-clockwise; a clockwise arc is the counter-clockwise one from its end.
void PlayArc(const TEmfRecord& r, bool clockwise, TMetaCanvas& canvas) {
  if (!r.Has(40)) return;
  const TMetaRect box = r.RectL(8);
  TMetaPoint start = r.PointL(24), end = r.PointL(32);
  if (clockwise && r.Type() == kArcTo) {
    // The line still goes to the arc's start and the position ends at its end.
    const TMetaPoint from = OnEllipse(box, start), to = OnEllipse(box, end);
    canvas.LineTo(from);
    canvas.Arc(box, end, start);
    canvas.MoveTo(to);
    return;
  }
  if (clockwise) std::swap(start, end);
  switch (r.Type()) {
    case kArc: canvas.Arc(box, start, end); break;
    case kArcTo: canvas.ArcTo(box, start, end); break;
    case kChord: canvas.Chord(box, start, end); break;
    case kPie: canvas.Pie(box, start, end); break;
  }
}

}  // namespace

void PlayShapeRecord(const TEmfRecord& r, const TEmfState& state, TMetaCanvas& canvas) {
  const uint32_t type = r.Type();
  switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
      PlayPoly(r, type, false, canvas);
      return;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
      // The 16-bit records are numbered in the same order as the 32-bit ones.
      PlayPoly(r, type - kPolyBezier16 + kPolyBezier, true, canvas);
      return;
    case kPolyPolyline:
    case kPolyPolygon:
      PlayPolyPoly(r, type == kPolyPolygon, false, canvas);
      return;
    case kPolyPolyline16:
    case kPolyPolygon16:
      PlayPolyPoly(r, type == kPolyPolygon16, true, canvas);
      return;
    case kPolyDraw:
    case kPolyDraw16:
      PlayPolyDraw(r, type == kPolyDraw16, canvas);
      return;
    case kMoveToEx:
      if (r.Has(16)) canvas.MoveTo(r.PointL(8));
      return;
    case kLineTo:
      if (r.Has(16)) canvas.LineTo(r.PointL(8));
      return;
    case kRectangle:
      if (r.Has(24)) canvas.Rectangle(r.RectL(8));
      return;
    case kEllipse:
      if (r.Has(24)) canvas.Ellipse(r.RectL(8));
      return;
    case kRoundRect:
      if (r.Has(32)) canvas.RoundRect(r.RectL(8), r.I32(24), r.I32(28));
      return;
    case kArc:
    case kArcTo:
    case kChord:
    case kPie:
      PlayArc(r, state.Clockwise(), canvas);
      return;
    case kAngleArc:
      PlayAngleArc(r, canvas);
      return;
    case kBeginPath:
      canvas.BeginPath();
      return;
    case kEndPath:
      canvas.EndPath();
      return;
    case kAbortPath:
      canvas.AbortPath();
      return;
    case kCloseFigure:
      canvas.CloseFigure();
      return;
    case kFillPath:
      canvas.FillPath();
      return;
    case kStrokePath:
      canvas.StrokePath();
      return;
    case kStrokeAndFillPath:
      canvas.StrokeAndFillPath();
      return;
    default:
      return;
  }
}

}  // namespace vantrel::emf
