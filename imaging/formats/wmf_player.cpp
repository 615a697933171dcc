// Windows metafile (WMF) record player: walks the records after the (optionally placeable)
// header and draws them on a TMetaCanvas whose viewport is the whole picture.
//
// A record that is cut short (size below the 3-word prefix, running past the data) or that lacks
// a parameter its function needs stops playback with Truncated; what was drawn stays.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/formats/metafile_player.h"
#include "imaging/formats/wmf_records.h"
#include "imaging/formats/wmf_text.h"

namespace vantrel {

namespace {

using namespace wmf;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;
constexpr size_t kRecordPrefix = 6;  // u32 size in words, u16 function

constexpr uint16_t kEtoOpaque = 0x0002;
constexpr uint16_t kEtoClipped = 0x0004;
constexpr uint16_t kDibPalColors = 1;
// Brushes made from device-dependent bitmaps or palette-indexed patterns are drawn in this.
constexpr TBGR kPlaceholderGray{128, 128, 128};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// COLORREF: red, green, blue, then a flags byte we do not need.
TBGR ReadColor(TParams& p) {
  const uint32_t v = p.U32();
  return TBGR{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Points stored y first.
TMetaPoint ReadPointYX(TParams& p) {
  const int16_t y = p.S16();
  const int16_t x = p.S16();
  return TMetaPoint{double(x), double(y)};
}

// Rectangles stored bottom, right, top, left.
TMetaRect ReadRectReversed(TParams& p) {
  TMetaRect r;
  r.bottom = p.S16();
  r.right = p.S16();
  r.top = p.S16();
  r.left = p.S16();
  return r;
}

// A rectangle of width x height at (x, y), as the blit records give it.
TMetaRect RectAt(double x, double y, double width, double height) { return TMetaRect{x, y, x + width, y + height}; }

// Points stored x, y in order; false (nothing read) when the record holds fewer than count.
bool ReadPoints(TParams& p, uint64_t count, std::vector<TMetaPoint>& points) {
  if (count > p.Remaining() / 4) {
    p.Skip(p.Remaining() + 1);  // marks the reader bad
    return false;
  }
  points.resize(size_t(count));
  for (TMetaPoint& pt : points) {
    pt.x = p.S16();
    pt.y = p.S16();
  }
  return true;
}

// A packed DIB: the information block (header, masks, colour table) and the bits after it.
struct TDib {
  const uint8_t* info = nullptr;
  size_t infoSize = 0;
  const uint8_t* bits = nullptr;
  size_t bitsSize = 0;
  int64_t height = 0;          // as stored: > 0 bottom-up
  bool paletteIndexed = false; // colour table of indices into a logical palette we do not keep
};

// DIB compressions whose colour masks follow a 40-byte header.
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;

bool SplitDib(const uint8_t* data, size_t size, uint16_t colorUsage, TDib& dib) {
  if (size < 12) return false;
  const uint32_t headerSize = Le32(data);
  uint64_t colors = 0, entrySize = 4, masks = 0;
  if (headerSize == 12) {  // core header: 16-bit width and height, 3-byte colour entries
    const uint16_t bitCount = Le16(data + 10);
    dib.height = int16_t(Le16(data + 6));
    colors = bitCount <= 8 ? uint64_t(1) << bitCount : 0;
    entrySize = 3;
  } else if (headerSize >= 40 && headerSize <= size) {
    const uint16_t bitCount = Le16(data + 14);
    const uint32_t compression = Le32(data + 16);
    const uint32_t used = Le32(data + 32);
    dib.height = int32_t(Le32(data + 8));
    colors = used ? used : (bitCount <= 8 ? uint64_t(1) << bitCount : 0);
    if (headerSize == 40 && compression == kBiBitFields) masks = 12;
    if (headerSize == 40 && compression == kBiAlphaBitFields) masks = 16;
  } else {
    return false;
  }
  if (colorUsage == kDibPalColors) {
    entrySize = 2;
    dib.paletteIndexed = colors > 0;
  }
  const uint64_t infoSize = uint64_t(headerSize) + masks + colors * entrySize;
  if (infoSize > size) return false;
  dib.info = data;
  dib.infoSize = size_t(infoSize);
  dib.bits = data + infoSize;
  dib.bitsSize = size - size_t(infoSize);
  return true;
}

class TWmfPlayer {
 public:
  TWmfPlayer(TMetaCanvas& canvas, int objects) : canvas_(canvas), regions_(size_t(objects), false) {}

  // Plays one record; false when it lacks parameters its function needs.
  bool Play(uint16_t function, const uint8_t* params, size_t size);

 private:
  bool Mapping(uint16_t function, TParams& p);
  bool State(uint16_t function, TParams& p);
  bool Shapes(uint16_t function, TParams& p);
  bool Polys(uint16_t function, TParams& p);
  bool Object(uint16_t function, TParams& p);
  bool CreatePen(TParams& p);
  bool CreateBrush(TParams& p);
  bool CreateFont(TParams& p);
  bool CreateDibPatternBrush(TParams& p);
  bool Text(uint16_t function, TParams& p);
  bool Blit(uint16_t function, TParams& p, bool hasBitmap);
  void Created(int slot, bool region) {
    if (slot >= 0 && size_t(slot) < regions_.size()) regions_[size_t(slot)] = region;
  }
  void DrawDib(const uint8_t* data, size_t size, uint16_t colorUsage, TMetaRect dest, TMetaRect source,
               uint32_t rop, bool sourceFromBottom);

  TMetaCanvas& canvas_;
  std::vector<bool> regions_;  // which object slots hold regions (for SelectClipRegion)
  std::vector<TMetaPoint> points_;
};

bool TWmfPlayer::Play(uint16_t function, const uint8_t* params, size_t size) {
  TParams p(params, size);
  switch (function) {
    case kSetWindowOrg:
    case kSetWindowExt:
    case kOffsetWindowOrg:
    case kScaleWindowExt:
    case kSetMapMode:
      return Mapping(function, p);
    case kSetViewportOrg:
    case kSetViewportExt:
    case kOffsetViewportOrg:
    case kScaleViewportExt:
      break;  // the viewport is the picture
    case kSaveDc:
    case kRestoreDc:
    case kSetBkColor:
    case kSetTextColor:
    case kSetBkMode:
    case kSetPolyFillMode:
    case kSetTextAlign:
      return State(function, p);
    case kCreatePenIndirect:
    case kCreateBrushIndirect:
    case kCreateFontIndirect:
    case kDibCreatePatternBrush:
    case kCreatePatternBrush:
    case kCreatePalette:
    case kCreateRegion:
    case kCreateBitmap:
    case kCreateBitmapIndirect:
    case kSelectObject:
    case kDeleteObject:
      return Object(function, p);
    case kMoveTo:
    case kLineTo:
    case kRectangle:
    case kEllipse:
    case kIntersectClipRect:
    case kExcludeClipRect:
    case kRoundRect:
    case kArc:
    case kPie:
    case kChord:
      return Shapes(function, p);
    case kPolygon:
    case kPolyline:
    case kPolyPolygon:
    case kSetPixel:
    case kPatBlt:
    case kSelectClipRegion:
      return Polys(function, p);
    case kTextOut:
    case kExtTextOut:
      return Text(function, p);
    case kDibBitBlt:
    case kDibStretchBlt:
    case kBitBlt:
    case kStretchBlt:
      // Without a bitmap, the parameters are exactly the usual count the function's high byte gives.
      return Blit(function, p, size != size_t(function >> 8) * 2);
    case kStretchDib:
    case kSetDibToDev:
      return Blit(function, p, true);

    default:
      // Palettes, regions as drawing, raster modes, escapes and unknown functions draw nothing here.
      break;
  }
  return !p.Bad();
}

// The window origin and extent, and the map modes that map a window onto the picture.
bool TWmfPlayer::Mapping(uint16_t function, TParams& p) {
  switch (function) {
    case kSetWindowOrg: {
      const TMetaPoint o = ReadPointYX(p);
      if (!p.Bad()) canvas_.SetWindowOrg(o.x, o.y);
      break;
    }
    case kSetWindowExt: {
      const TMetaPoint e = ReadPointYX(p);
      if (!p.Bad()) canvas_.SetWindowExt(e.x, e.y);
      break;
    }
    case kOffsetWindowOrg: {
      const TMetaPoint d = ReadPointYX(p);
      if (!p.Bad()) canvas_.OffsetWindowOrg(d.x, d.y);
      break;
    }
    case kScaleWindowExt: {
      const int16_t yDenom = p.S16(), yNum = p.S16(), xDenom = p.S16(), xNum = p.S16();
      if (!p.Bad()) canvas_.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
      break;
    }
    case kSetMapMode: {
      // The fixed map modes scale by the resolution of whatever device plays the file; here the
      // window always fills the picture, so only the modes that map a window onto a viewport apply.
      const uint16_t mode = p.U16();
      if (!p.Bad() && (mode == kMmIsotropic || mode == kMmAnisotropic)) canvas_.SetMapMode(mode);
      break;
    }
    default:
      break;
  }
  return !p.Bad();
}

// Saved states, colours and modes.
bool TWmfPlayer::State(uint16_t function, TParams& p) {
  switch (function) {
    case kSaveDc:
      canvas_.SaveDC();
      break;
    case kRestoreDc: {
      const int16_t which = p.S16();
      if (!p.Bad()) canvas_.RestoreDC(which);
      break;
    }
    case kSetBkColor: {
      const TBGR c = ReadColor(p);
      if (!p.Bad()) canvas_.SetBkColor(c);
      break;
    }
    case kSetTextColor: {
      const TBGR c = ReadColor(p);
      if (!p.Bad()) canvas_.SetTextColor(c);
      break;
    }
    case kSetBkMode: {
      const uint16_t mode = p.U16();
      if (!p.Bad()) canvas_.SetBkMode(mode);
      break;
    }
    case kSetPolyFillMode: {
      const uint16_t mode = p.U16();
      if (!p.Bad()) canvas_.SetPolyFillMode(mode);
      break;
    }
    case kSetTextAlign: {
      const uint16_t align = p.U16();
      if (!p.Bad()) canvas_.SetTextAlign(align);
      break;
    }
    default:
      break;
  }
  return !p.Bad();
}

// Lines, rectangles, ellipses, arcs and clip rectangles.
bool TWmfPlayer::Shapes(uint16_t function, TParams& p) {
  switch (function) {
    case kMoveTo: {
      const TMetaPoint pt = ReadPointYX(p);
      if (!p.Bad()) canvas_.MoveTo(pt);
      break;
    }
    case kLineTo: {
      const TMetaPoint pt = ReadPointYX(p);
      if (!p.Bad()) canvas_.LineTo(pt);
      break;
    }
    case kRectangle:
    case kEllipse:
    case kIntersectClipRect:
    case kExcludeClipRect: {
      const TMetaRect r = ReadRectReversed(p);
      if (p.Bad()) break;
      if (function == kRectangle) canvas_.Rectangle(r);
      else if (function == kEllipse) canvas_.Ellipse(r);
      else if (function == kIntersectClipRect) canvas_.IntersectClipRect(r);
      else canvas_.ExcludeClipRect(r);
      break;
    }
    case kRoundRect: {
      const int16_t height = p.S16(), width = p.S16();
      const TMetaRect r = ReadRectReversed(p);
      if (!p.Bad()) canvas_.RoundRect(r, width, height);
      break;
    }
    case kArc:
    case kPie:
    case kChord: {
      const TMetaPoint end = ReadPointYX(p);
      const TMetaPoint start = ReadPointYX(p);
      const TMetaRect r = ReadRectReversed(p);
      if (p.Bad()) break;
      if (function == kArc) canvas_.Arc(r, start, end);
      else if (function == kPie) canvas_.Pie(r, start, end);
      else canvas_.Chord(r, start, end);
      break;
    }
    default:
      break;
  }
  return !p.Bad();
}

// Polygons, polylines, single pixels, pattern fills and the clip region.
bool TWmfPlayer::Polys(uint16_t function, TParams& p) {
  switch (function) {
    case kPolygon:
    case kPolyline: {
      const int16_t count = p.S16();
      if (p.Bad() || count < 0 || !ReadPoints(p, uint64_t(count), points_)) return false;
      if (function == kPolygon) canvas_.Polygon(points_.data(), points_.size());
      else canvas_.Polyline(points_.data(), points_.size());
      break;
    }
    case kPolyPolygon: {
      const uint16_t polygons = p.U16();
      std::vector<uint32_t> counts(polygons <= p.Remaining() / 2 ? polygons : 0);
      uint64_t total = 0;
      for (uint32_t& c : counts) total += (c = p.U16());
      if (p.Bad() || counts.size() != polygons || !ReadPoints(p, total, points_)) return false;
      canvas_.PolyPolygon(points_.data(), counts.data(), counts.size());
      break;
    }
    case kSetPixel: {
      const TBGR c = ReadColor(p);
      const TMetaPoint pt = ReadPointYX(p);
      if (!p.Bad()) canvas_.SetPixel(pt, c);
      break;
    }
    case kPatBlt: {
      const uint32_t rop = p.U32();
      const int16_t height = p.S16(), width = p.S16(), y = p.S16(), x = p.S16();
      if (!p.Bad()) canvas_.PatBlt(RectAt(x, y, width, height), rop);
      break;
    }
    case kSelectClipRegion: {
      // Writers record a selection of no region (the clip reset) with an index that names no
      // region; real regions are not kept, so selecting one leaves the clip alone.
      const uint16_t index = p.U16();
      if (!p.Bad() && (index >= regions_.size() || !regions_[index])) canvas_.ResetClip();
      break;
    }
    default:
      break;
  }
  return !p.Bad();
}

bool TWmfPlayer::Object(uint16_t function, TParams& p) {
  switch (function) {
    case kCreatePenIndirect:
      return CreatePen(p);
    case kCreateBrushIndirect:
      return CreateBrush(p);
    case kCreateFontIndirect:
      return CreateFont(p);
    case kDibCreatePatternBrush:
      return CreateDibPatternBrush(p);
    case kCreatePatternBrush: {
      // A device-dependent bitmap: its colours depend on the device that wrote it.
      TMetaBrush brush;
      brush.color = kPlaceholderGray;
      Created(canvas_.AddBrush(brush), false);
      return true;
    }
    case kCreateRegion:
    case kCreatePalette:
    case kCreateBitmap:
    case kCreateBitmapIndirect:
      Created(canvas_.AddPlaceholder(), function == kCreateRegion);
      return true;
    case kSelectObject: {
      const uint16_t index = p.U16();
      if (p.Bad()) return false;
      canvas_.SelectObject(index);
      return true;
    }
    case kDeleteObject: {
      const uint16_t index = p.U16();
      if (p.Bad()) return false;
      canvas_.DeleteObject(index);
      Created(index, false);
      return true;
    }
  }
  return true;
}

// A pen of a style, width and colour.
bool TWmfPlayer::CreatePen(TParams& p) {
  TMetaPen pen;
  pen.style = p.U16();
  pen.width = std::abs(int(p.S16()));
  p.S16();  // the y of the width point is not used
  pen.color = ReadColor(p);
  if (p.Bad()) return false;
  Created(canvas_.AddPen(pen), false);
  return true;
}

// A solid, hollow or hatched brush; pattern styles get the placeholder grey.
bool TWmfPlayer::CreateBrush(TParams& p) {
  TMetaBrush brush;
  brush.style = p.U16();
  brush.color = ReadColor(p);
  brush.hatch = p.U16();
  if (p.Bad()) return false;
  if (brush.style != kBsSolid && brush.style != kBsNull && brush.style != kBsHatched) {
    // Pattern styles need a bitmap this record cannot carry.
    brush.style = kBsSolid;
    brush.color = kPlaceholderGray;
  }
  Created(canvas_.AddBrush(brush), false);
  return true;
}

// A font from a logical font record, its face name cut at 32 bytes.
bool TWmfPlayer::CreateFont(TParams& p) {
  TMetaFont font;
  font.height = p.S16();
  font.width = p.S16();
  font.escapement = p.S16();
  p.S16();  // orientation: GDI draws with the escapement
  const int16_t weight = p.S16();
  font.italic = p.U8() != 0;
  font.underline = p.U8() != 0;
  font.strikeOut = p.U8() != 0;
  font.charset = p.U8();
  p.Skip(4);  // output and clip precision, quality, pitch and family
  if (p.Bad()) return false;
  font.weight = weight > 0 ? weight : 400;
  const size_t faceBytes = std::min<size_t>(32, p.Remaining());
  font.face = FaceNameToUtf8(p.Bytes(faceBytes), faceBytes);
  Created(canvas_.AddFont(font), false);
  return true;
}

// A brush whose pattern is the DIB that follows; palette-indexed DIBs get the placeholder grey.
bool TWmfPlayer::CreateDibPatternBrush(TParams& p) {
  const uint16_t style = p.U16();
  const uint16_t colorUsage = p.U16();
  (void)style;  // either way the DIB follows; it is the pattern
  if (p.Bad()) return false;
  TMetaBrush brush;
  TDib dib;
  if (SplitDib(p.Here(), p.Remaining(), colorUsage, dib) && !dib.paletteIndexed) {
    brush.style = kBsPattern;
    brush.dib.assign(p.Here(), p.Here() + p.Remaining());
  } else {
    brush.color = kPlaceholderGray;
  }
  Created(canvas_.AddBrush(brush), false);
  return true;
}

bool TWmfPlayer::Text(uint16_t function, TParams& p) {
  TMetaPoint at;
  int16_t length = 0;
  uint16_t options = 0;
  TMetaRect rect;
  const uint8_t* chars = nullptr;
  size_t count = 0;
  std::vector<int16_t> dx;
  if (function == kTextOut) {
    length = p.S16();
    if (p.Bad() || length < 0) return false;
    count = size_t(length);
    chars = p.Bytes(count);
    p.Skip(count & 1);  // strings are padded to a whole word
    at = ReadPointYX(p);
    if (p.Bad()) return false;
  } else {
    at = ReadPointYX(p);
    length = p.S16();
    options = p.U16();
    if (options & (kEtoOpaque | kEtoClipped)) {
      rect.left = p.S16();
      rect.top = p.S16();
      rect.right = p.S16();
      rect.bottom = p.S16();
    }
    if (p.Bad() || length < 0) return false;
    // The string and its advances as far as the record holds them.
    count = std::min<size_t>(size_t(length), p.Remaining());
    chars = p.Bytes(count);
    if (p.Remaining() >= 1) p.Skip(count & 1);
    if (p.Remaining() / 2 >= count) {
      dx.resize(count);
      for (int16_t& d : dx) d = p.S16();
    }
  }

  // Control characters draw nothing; their advance goes to the character before them.
  std::u32string text;
  std::vector<double> advances;
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = Windows1252ToUnicode(chars[i]);
    if (IsControlCharacter(c)) {
      if (!dx.empty() && !advances.empty()) advances.back() += dx[i];
      continue;
    }
    text += c;
    if (!dx.empty()) advances.push_back(dx[i]);
  }
  const bool opaque = options & kEtoOpaque, clipped = options & kEtoClipped;
  canvas_.TextOut(at, text, dx.empty() ? nullptr : advances.data(), opaque ? &rect : nullptr,
                  clipped ? &rect : nullptr);
  return true;
}

void TWmfPlayer::DrawDib(const uint8_t* data, size_t size, uint16_t colorUsage, TMetaRect dest, TMetaRect source,
                         uint32_t rop, bool sourceFromBottom) {
  TDib dib;
  if (!SplitDib(data, size, colorUsage, dib) || dib.paletteIndexed) return;
  if (sourceFromBottom && dib.height > 0) {
    // The device-independent calls count the source y from the bottom of a bottom-up DIB.
    const double height = source.bottom - source.top;
    source.top = double(dib.height) - source.bottom;
    source.bottom = source.top + height;
  }
  canvas_.DrawDib(dib.info, dib.infoSize, dib.bits, dib.bitsSize, dest, source, rop);
}

bool TWmfPlayer::Blit(uint16_t function, TParams& p, bool hasBitmap) {
  uint32_t rop = 0x00CC0020;  // SRCCOPY
  uint16_t colorUsage = 0;
  int16_t srcHeight = 0, srcWidth = 0, ySrc = 0, xSrc = 0;
  switch (function) {
    case kBitBlt:
    case kDibBitBlt:
      rop = p.U32();
      ySrc = p.S16();
      xSrc = p.S16();
      if (!hasBitmap) p.S16();  // reserved
      break;
    case kStretchBlt:
    case kDibStretchBlt:
      rop = p.U32();
      srcHeight = p.S16();
      srcWidth = p.S16();
      ySrc = p.S16();
      xSrc = p.S16();
      if (!hasBitmap) p.S16();  // reserved
      break;
    case kStretchDib:
      rop = p.U32();
      colorUsage = p.U16();
      srcHeight = p.S16();
      srcWidth = p.S16();
      ySrc = p.S16();
      xSrc = p.S16();
      break;
    case kSetDibToDev:
      colorUsage = p.U16();
      p.U16();  // scan line count and first scan line: the DIB's own header says what it holds
      p.U16();
      ySrc = p.S16();
      xSrc = p.S16();
      break;
  }
  const int16_t height = p.S16(), width = p.S16(), y = p.S16(), x = p.S16();
  if (p.Bad()) return false;
  if (function == kBitBlt || function == kDibBitBlt || function == kSetDibToDev) {
    srcHeight = height;
    srcWidth = width;
  }
  const TMetaRect dest = RectAt(x, y, width, height);
  if (!hasBitmap) {
    canvas_.PatBlt(dest, rop);
  } else if (function != kBitBlt && function != kStretchBlt) {
    // Device-dependent bitmaps (BitBlt, StretchBlt) have no colours of their own: skipped.
    const bool fromBottom = function == kStretchDib || function == kSetDibToDev;
    DrawDib(p.Here(), p.Remaining(), colorUsage, dest, RectAt(xSrc, ySrc, srcWidth, srcHeight), rop, fromBottom);
  }
  return true;
}

struct TWindow {
  bool hasOrg = false, hasExt = false;
  double x = 0, y = 0, cx = 0, cy = 0;
};

// The first window origin and extent the records set: what a metafile without a placeable
// header draws into.
TWindow ScanWindow(const uint8_t* data, size_t size, size_t pos) {
  TWindow w;
  while (size - pos >= kRecordPrefix && !(w.hasOrg && w.hasExt)) {
    const uint64_t words = Le32(data + pos);
    const uint16_t function = Le16(data + pos + 4);
    if (words < 3 || words > (size - pos) / 2 || function == kEof) break;
    if ((function == kSetWindowOrg || function == kSetWindowExt) && words >= 5) {
      const double y = int16_t(Le16(data + pos + 6));
      const double x = int16_t(Le16(data + pos + 8));
      if (function == kSetWindowOrg && !w.hasOrg) {
        w.hasOrg = true;
        w.x = x;
        w.y = y;
      } else if (function == kSetWindowExt && !w.hasExt) {
        w.hasExt = true;
        w.cx = x;
        w.cy = y;
      }
    }
    pos += size_t(words * 2);
  }
  return w;
}

}  // namespace

TMetafilePlay PlayWmf(const uint8_t* data, size_t size, TMetaCanvas& canvas) {
  if (!data) return TMetafilePlay::NotMetafile;
  const bool placeable = size >= kPlaceableSize && Le32(data) == kPlaceableKey;
  const size_t start = placeable ? kPlaceableSize : 0;
  if (size - start < kHeaderSize) return TMetafilePlay::NotMetafile;
  const uint8_t* header = data + start;
  const uint16_t type = Le16(header);
  if ((type != 1 && type != 2) || Le16(header + 2) != 9) return TMetafilePlay::NotMetafile;
  const uint16_t objects = Le16(header + 10);
  size_t pos = start + kHeaderSize;

  // The window fills the picture.
  TWindow window;
  if (placeable) {
    const int16_t left = int16_t(Le16(data + 6)), top = int16_t(Le16(data + 8));
    const int16_t right = int16_t(Le16(data + 10)), bottom = int16_t(Le16(data + 12));
    window = TWindow{true, true, double(left), double(top), double(right) - left, double(bottom) - top};
  } else {
    window = ScanWindow(data, size, pos);
    if (!window.hasExt) {
      window.cx = canvas.Width();
      window.cy = canvas.Height();
    }
  }
  canvas.SetMapMode(kMmAnisotropic);
  canvas.SetWindowOrg(window.x, window.y);
  canvas.SetWindowExt(window.cx, window.cy);
  canvas.SetViewportOrg(0, 0);
  canvas.SetViewportExt(canvas.Width(), canvas.Height());
  canvas.SetTableSize(objects);

  TWmfPlayer player(canvas, objects);
  for (;;) {
    // Some writers end the data after the last record without an end-of-file record.
    if (pos == size) return TMetafilePlay::Played;
    if (size - pos < kRecordPrefix) return TMetafilePlay::Truncated;
    const uint64_t words = Le32(data + pos);
    const uint16_t function = Le16(data + pos + 4);
    if (words < 3 || words > (size - pos) / 2) return TMetafilePlay::Truncated;
    if (function == kEof) return TMetafilePlay::Played;
    const size_t recordBytes = size_t(words * 2);
    if (!player.Play(function, data + pos + kRecordPrefix, recordBytes - kRecordPrefix))
      return TMetafilePlay::Truncated;
    if (canvas.BudgetExhausted()) return TMetafilePlay::Truncated;
    pos += recordBytes;
  }
}

}  // namespace vantrel
