// Enhanced metafiles built in code for the EMF player tests and fuzz seeds: a header with the
// frame and reference-device fields, records as 32-bit words plus optional trailing bytes, and
// the end-of-file record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::test::emf {

using Bytes = std::vector<uint8_t>;

// The default header: a 10 mm square frame on a device of 10 pixels per millimetre, so the
// frame is 100 device pixels and a 100 x 100 canvas has one picture pixel per device pixel.
struct EmfHeader {
  int32_t bounds[4] = {0, 0, 99, 99};     // device pixels, inclusive
  int32_t frame[4] = {0, 0, 1000, 1000};  // 0.01 mm
  int32_t device[2] = {1000, 1000};       // pixels
  int32_t millimeters[2] = {100, 100};
  uint16_t handles = 8;
  uint32_t signature = 0x464D4520;
};

inline uint32_t Word(int32_t v) { return uint32_t(v); }
inline uint32_t Pts(int16_t x, int16_t y) { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); }
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
inline uint32_t Float(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline void Append32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

class Emf {
 public:
  explicit Emf(EmfHeader h = {}) : header_(h) {}

  // A record of the given type: the words, then the tail bytes padded to a multiple of 4.
  Emf& Add(uint32_t type, const std::vector<uint32_t>& words = {}, const Bytes& tail = {}) {
    Bytes r;
    Append32(r, type);
    Append32(r, 0);
    for (uint32_t w : words) Append32(r, w);
    r.insert(r.end(), tail.begin(), tail.end());
    while (r.size() % 4) r.push_back(0);
    const uint32_t size = uint32_t(r.size());
    std::memcpy(r.data() + 4, &size, 4);  // little-endian host
    return Raw(r);
  }
  // Bytes appended as they are (for records with a wrong size word).
  Emf& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    ++records_;
    return *this;
  }

  Bytes Build(bool withEof = true) const {
    Bytes out;
    Append32(out, 1);
    Append32(out, 88);
    for (int32_t v : header_.bounds) Append32(out, Word(v));
    for (int32_t v : header_.frame) Append32(out, Word(v));
    Append32(out, header_.signature);
    Append32(out, 0x10000);  // version
    const size_t eofSize = withEof ? 20 : 0;
    Append32(out, uint32_t(88 + body_.size() + eofSize));
    Append32(out, uint32_t(records_ + 1 + (withEof ? 1 : 0)));
    Append32(out, header_.handles);  // handles (16 bits), reserved
    Append32(out, 0);                // description length and offset
    Append32(out, 0);
    Append32(out, 0);  // palette entries
    for (int32_t v : header_.device) Append32(out, Word(v));
    for (int32_t v : header_.millimeters) Append32(out, Word(v));
    out.insert(out.end(), body_.begin(), body_.end());
    if (withEof) {
      for (uint32_t w : {14u, 20u, 0u, 16u, 20u}) Append32(out, w);  // EOF: no palette, size again
    }
    return out;
  }

 private:
  EmfHeader header_;
  Bytes body_;
  uint32_t records_ = 0;
};

// Record numbers the fixtures use.
enum : uint32_t {
  kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolylineTo = 6, kPolyPolygon = 8, kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10, kSetViewportExtEx = 11, kSetViewportOrgEx = 12, kSetMapMode = 17, kSetBkMode = 18,
  kSetTextAlign = 22, kSetTextColor = 24, kSetBkColor = 25, kMoveToEx = 27, kIntersectClipRect = 30,
  kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36, kSelectObject = 37,
  kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40, kEllipse = 42, kRectangle = 43,
  kRoundRect = 44, kArc = 45, kPie = 47, kLineTo = 54, kBeginPath = 59, kEndPath = 60, kCloseFigure = 61,
  kFillPath = 62, kStrokePath = 64, kAbortPath = 68, kGdiComment = 70, kFillRgn = 71,
  kExtSelectClipRgn = 75, kBitBlt = 76, kStretchBlt = 77, kSetDiBitsToDevice = 80, kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82, kExtTextOutA = 83, kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86,
  kPolyline16 = 87, kPolylineTo16 = 89, kPolyPolygon16 = 91, kCreateDibPatternBrushPt = 94, kExtCreatePen = 95,
};

constexpr uint32_t kStock = 0x80000000u;
constexpr uint32_t kWhiteBrush = kStock | 0, kBlackBrush = kStock | 4, kNullBrush = kStock | 5,
                   kNullPen = kStock | 8;

struct Pt {
  int x, y;
};

// A point as 16-bit POINTS (one word) or 32-bit POINTL (two words).
inline void AddPoint(std::vector<uint32_t>& w, bool small, const Pt& p) {
  if (small) {
    w.push_back(Pts(int16_t(p.x), int16_t(p.y)));
  } else {
    w.push_back(Word(p.x));
    w.push_back(Word(p.y));
  }
}

// A poly record (POLYGON, POLYLINE, ... or their 16-bit forms) with rclBounds left zero.
inline Emf& AddPoly(Emf& e, uint32_t type, bool small, const std::vector<Pt>& pts) {
  std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(pts.size())};
  for (const Pt& p : pts) AddPoint(w, small, p);
  return e.Add(type, w);
}

inline Emf& AddPolyPoly(Emf& e, uint32_t type, bool small, const std::vector<std::vector<Pt>>& figures) {
  std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(figures.size()), 0};
  uint32_t total = 0;
  for (const auto& f : figures) {
    w.push_back(uint32_t(f.size()));
    total += uint32_t(f.size());
  }
  w[5] = total;
  for (const auto& f : figures)
    for (const Pt& p : f) AddPoint(w, small, p);
  return e.Add(type, w);
}

// POLYDRAW (or POLYDRAW16): the points, then one type byte each (6 move, 2 line, 4 Bézier,
// | 1 close figure).
inline Emf& AddPolyDraw(Emf& e, bool small, const std::vector<Pt>& pts, const Bytes& types) {
  std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(pts.size())};
  for (const Pt& p : pts) {
    if (small) {
      w.push_back(Pts(int16_t(p.x), int16_t(p.y)));
    } else {
      w.push_back(Word(p.x));
      w.push_back(Word(p.y));
    }
  }
  return e.Add(small ? 92 : 56, w, types);
}

inline Emf& AddRect(Emf& e, int l, int t, int r, int b) { return e.Add(kRectangle, {Word(l), Word(t), Word(r), Word(b)}); }

// A solid brush in slot, selected, with the null pen, so that shapes fill with colour alone.
inline Emf& UseSolidBrush(Emf& e, uint32_t slot, uint32_t colour) {
  e.Add(kCreateBrushIndirect, {slot, 0, colour, 0});
  e.Add(kSelectObject, {slot});
  return e.Add(kSelectObject, {kNullPen});
}

// EXTCREATEFONTINDIRECTW with a LOGFONTW of the given height and face.
inline Emf& AddFont(Emf& e, uint32_t slot, int height, const std::u16string& face, int weight = 700) {
  std::vector<uint32_t> w = {slot, Word(height), 0, 0, 0, Word(weight), 0, 0};
  Bytes name(64, 0);
  for (size_t i = 0; i < face.size() && i < 31; ++i) {
    name[i * 2] = uint8_t(face[i]);
    name[i * 2 + 1] = uint8_t(face[i] >> 8);
  }
  return e.Add(kExtCreateFontIndirectW, w, name);
}

// EXTTEXTOUTW (or A with 8-bit text) at x, y: string right after the fixed part, advances
// after the string when given.
inline Emf& AddText(Emf& e, int x, int y, const std::u16string& text, bool wide = true, uint32_t options = 0,
                    const std::vector<int>& dx = {}, const int rect[4] = nullptr) {
  const uint32_t fixed = 76;
  const size_t stringBytes = wide ? text.size() * 2 : text.size();
  const uint32_t padded = uint32_t((stringBytes + 3) / 4 * 4);
  std::vector<uint32_t> w = {0, 0, 0, 0, 1, Float(0), Float(0), Word(x), Word(y), uint32_t(text.size()), fixed,
                             options};
  for (int i = 0; i < 4; ++i) w.push_back(rect ? Word(rect[i]) : 0);
  w.push_back(dx.empty() ? 0 : fixed + padded);
  Bytes tail;
  for (char16_t c : text) {
    tail.push_back(uint8_t(c));
    if (wide) tail.push_back(uint8_t(c >> 8));
  }
  while (tail.size() % 4) tail.push_back(0);
  for (int d : dx) Append32(tail, Word(d));
  return e.Add(wide ? kExtTextOutW : kExtTextOutA, w, tail);
}

// A 2 x 2 24-bit bottom-up DIB: top row red, green; bottom row blue, yellow. BITMAPINFO and
// bits as separate parts.
inline Bytes DibInfo2x2() {
  Bytes b;
  for (uint32_t v : {40u, 2u, 2u}) Append32(b, v);
  b.push_back(1);  // planes
  b.push_back(0);
  b.push_back(24);  // bits per pixel
  b.push_back(0);
  for (int i = 0; i < 6; ++i) Append32(b, 0);
  return b;
}
inline Bytes DibBits2x2() {
  // Rows of 6 bytes padded to 8, bottom row first, pixels blue-green-red.
  return {255, 0, 0, 0, 255, 255, 0, 0,   // blue, yellow
          0, 0, 255, 0, 255, 0, 0, 0};    // red, green
}

// STRETCHDIBITS of the 2 x 2 DIB from source (xs, ys, cxs, cys) to (x, y, cx, cy).
inline Emf& AddStretchDiBits(Emf& e, int x, int y, int cx, int cy, int xs = 0, int ys = 0, int cxs = 2, int cys = 2) {
  const Bytes info = DibInfo2x2(), bits = DibBits2x2();
  const uint32_t offInfo = 80, offBits = offInfo + uint32_t(info.size());
  Bytes tail = info;
  tail.insert(tail.end(), bits.begin(), bits.end());
  return e.Add(kStretchDiBits, {0, 0, 0, 0, Word(x), Word(y), Word(xs), Word(ys), Word(cxs), Word(cys), offInfo,
                                uint32_t(info.size()), offBits, uint32_t(bits.size()), 0, 0x00CC0020, Word(cx),
                                Word(cy)},
               tail);
}

// The region data of device rectangles (RGNDATA: header, then the rectangles).
inline Bytes RegionData(const std::vector<std::vector<int>>& rects) {
  Bytes b;
  for (uint32_t v : {32u, 1u, uint32_t(rects.size()), uint32_t(rects.size() * 16), 0u, 0u, 0u, 0u}) Append32(b, v);
  for (const auto& r : rects)
    for (int v : r) Append32(b, Word(v));
  return b;
}

}  // namespace vantrel::test::emf
