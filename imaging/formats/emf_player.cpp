// Enhanced metafile (EMF) record player: checks the header, maps the reference device's frame
// onto the canvas, walks the records and plays the state and object ones; the drawing records
// go to the groups in emf_shapes.cpp, emf_bitmaps.cpp and emf_text.cpp.
#include <climits>
#include <cmath>

#include "imaging/formats/emf_record.h"
#include "imaging/formats/metafile_player.h"

namespace vantrel {

namespace {

using emf::TEmfRecord;

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kMinHeaderSize = 88;
constexpr uint32_t kStockObjectBit = 0x80000000u;

// Header fields (offsets from the record start).
constexpr size_t kHeaderBounds = 8, kHeaderFrame = 24, kHeaderSignature = 40, kHeaderHandles = 56,
                 kHeaderDevice = 72, kHeaderMillimeters = 80;

// The rectangle of the picture in reference-device pixels, and that device's resolution.
struct TDeviceFrame {
  double left = 0, top = 0, width = 0, height = 0;
  bool valid = false;
};

// rclFrame (0.01 mm, inclusive) in device pixels, through the device's size in pixels and in
// millimetres. The inclusive right and bottom add nothing here: a hundredth of a millimetre is
// no pixel, and the loader sizes the picture from the same difference.
TDeviceFrame FrameInDevicePixels(const TEmfRecord& h) {
  TDeviceFrame f;
  const double devX = h.I32(kHeaderDevice), devY = h.I32(kHeaderDevice + 4);
  const double mmX = h.I32(kHeaderMillimeters), mmY = h.I32(kHeaderMillimeters + 4);
  const TMetaRect frame = h.RectL(kHeaderFrame);
  if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0 || frame.right <= frame.left || frame.bottom <= frame.top)
    return f;
  const double perX = devX / (mmX * 100), perY = devY / (mmY * 100);
  f.left = frame.left * perX;
  f.top = frame.top * perY;
  f.width = (frame.right - frame.left) * perX;
  f.height = (frame.bottom - frame.top) * perY;
  f.valid = f.width > 0 && f.height > 0 && std::isfinite(f.width) && std::isfinite(f.height);
  return f;
}

// rclBounds is already in device pixels; its right and bottom pixels belong to the picture.
TDeviceFrame BoundsInDevicePixels(const TEmfRecord& h) {
  TDeviceFrame f;
  const TMetaRect b = h.RectL(kHeaderBounds);
  f.left = b.left;
  f.top = b.top;
  f.width = b.right - b.left + 1;
  f.height = b.bottom - b.top + 1;
  f.valid = f.width > 0 && f.height > 0;
  return f;
}

void SetUpMapping(const TEmfRecord& h, TMetaCanvas& canvas) {
  const double devX = h.I32(kHeaderDevice), devY = h.I32(kHeaderDevice + 4);
  const double mmX = h.I32(kHeaderMillimeters), mmY = h.I32(kHeaderMillimeters + 4);
  if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) canvas.SetDeviceResolution(devX / mmX, devY / mmY);

  TDeviceFrame f = FrameInDevicePixels(h);
  if (!f.valid) f = BoundsInDevicePixels(h);
  if (!f.valid) return;  // device pixels stay picture pixels
  const double sx = canvas.Width() / f.width, sy = canvas.Height() / f.height;
  canvas.SetDeviceToPicture(sx, sy, -f.left * sx, -f.top * sy);
}

// Object indices name a slot of the table; stock objects carry the high bit.
bool IsStock(uint32_t index) { return (index & kStockObjectBit) != 0; }
int Slot(uint32_t index) { return index <= uint32_t(TMetaCanvas::kMaxObjects) ? int(index) : -1; }

void ReadTransform(const TEmfRecord& r, size_t offset, double m[6]) {
  for (int i = 0; i < 6; ++i) m[i] = r.F32(offset + size_t(i) * 4);
}

void PlayPen(const TEmfRecord& r, TMetaCanvas& canvas) {
  // LOGPEN: style, width as a POINTL (x used), colour.
  const int slot = Slot(r.U32(8));
  if (!r.Has(28) || slot < 0) return;
  TMetaPen pen;
  pen.style = int(r.U32(12) & 0xFFFF);
  pen.width = std::abs(double(r.I32(16)));
  pen.color = r.ColorRef(24);
  canvas.PutPen(slot, pen);
}

void PlayExtPen(const TEmfRecord& r, TMetaCanvas& canvas) {
  // ihPen, the pattern bitmap's offsets (unused), then EXTLOGPEN: style, width, brush style,
  // colour, hatch, style entries.
  constexpr uint32_t kPsGeometric = 0x00010000;
  const int slot = Slot(r.U32(8));
  if (!r.Has(52) || slot < 0) return;
  const uint32_t style = r.U32(28);
  TMetaPen pen;
  pen.style = int(style & 0xFFFF);
  // Cosmetic pens are one device pixel whatever width they name.
  pen.width = (style & kPsGeometric) ? double(r.U32(32)) : 0;
  if (r.U32(36) == uint32_t(kBsNull)) pen.style = (pen.style & ~0xF) | kPsNull;
  pen.color = r.ColorRef(40);
  canvas.PutPen(slot, pen);
}

void PlayBrush(const TEmfRecord& r, TMetaCanvas& canvas) {
  // LOGBRUSH32: style, colour, hatch.
  const int slot = Slot(r.U32(8));
  if (!r.Has(24) || slot < 0) return;
  TMetaBrush brush;
  brush.style = int(r.U32(12));
  brush.color = r.ColorRef(16);
  brush.hatch = int(r.U32(20));
  canvas.PutBrush(slot, brush);
}

// Window, viewport and map mode records; false for others.
bool PlayMappingRecord(const TEmfRecord& r, TMetaCanvas& canvas) {
  switch (r.Type()) {
    case emf::kSetWindowExtEx:
      if (r.Has(16)) canvas.SetWindowExt(r.I32(8), r.I32(12));
      return true;
    case emf::kSetWindowOrgEx:
      if (r.Has(16)) canvas.SetWindowOrg(r.I32(8), r.I32(12));
      return true;
    case emf::kSetViewportExtEx:
      if (r.Has(16)) canvas.SetViewportExt(r.I32(8), r.I32(12));
      return true;
    case emf::kSetViewportOrgEx:
      if (r.Has(16)) canvas.SetViewportOrg(r.I32(8), r.I32(12));
      return true;
    case emf::kScaleViewportExtEx:
      if (r.Has(24)) canvas.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      return true;
    case emf::kScaleWindowExtEx:
      if (r.Has(24)) canvas.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      return true;
    case emf::kSetMapMode:
      if (r.Has(12)) canvas.SetMapMode(r.I32(8));
      return true;
    default:
      return false;
  }
}

// Modes, colours, saved states, arc direction, transforms and single pixels; false for others.
bool PlayModeRecord(const TEmfRecord& r, emf::TEmfState& state, TMetaCanvas& canvas) {
  switch (r.Type()) {
    case emf::kSetBkMode:
      if (r.Has(12)) canvas.SetBkMode(r.I32(8));
      return true;
    case emf::kSetPolyFillMode:
      if (r.Has(12)) canvas.SetPolyFillMode(r.I32(8));
      return true;
    case emf::kSetTextAlign:
      if (r.Has(12)) canvas.SetTextAlign(r.I32(8));
      return true;
    case emf::kSetTextColor:
      if (r.Has(12)) canvas.SetTextColor(r.ColorRef(8));
      return true;
    case emf::kSetBkColor:
      if (r.Has(12)) canvas.SetBkColor(r.ColorRef(8));
      return true;
    case emf::kSetMiterLimit:
      if (r.Has(12)) canvas.SetMiterLimit(r.U32(8));
      return true;
    case emf::kSaveDc:
      canvas.SaveDC();
      state.Save();
      return true;
    case emf::kRestoreDc:
      if (r.Has(12)) {
        canvas.RestoreDC(r.I32(8));
        state.Restore(r.I32(8));
      }
      return true;
    case emf::kSetArcDirection:
      if (r.Has(12)) state.SetClockwise(r.U32(8) == 2);  // AD_CLOCKWISE
      return true;
    case emf::kSetWorldTransform:
      if (r.Has(32)) {
        double m[6];
        ReadTransform(r, 8, m);
        canvas.SetWorldTransform(m);
      }
      return true;
    case emf::kModifyWorldTransform:
      if (r.Has(36)) {
        double m[6];
        ReadTransform(r, 8, m);
        canvas.ModifyWorldTransform(m, r.I32(32));
      }
      return true;
    case emf::kSetPixelV:
      if (r.Has(20)) canvas.SetPixel(r.PointL(8), r.ColorRef(16));
      return true;
    default:
      return false;
  }
}

// Object creation, selection and deletion; false for others.
bool PlayObjectRecord(const TEmfRecord& r, TMetaCanvas& canvas) {
  switch (r.Type()) {
    case emf::kSelectObject:
      if (r.Has(12)) {
        const uint32_t index = r.U32(8);
        if (IsStock(index)) canvas.SelectStockObject(int(index & ~kStockObjectBit));
        else if (Slot(index) >= 0) canvas.SelectObject(Slot(index));
      }
      return true;
    case emf::kDeleteObject:
      if (r.Has(12) && Slot(r.U32(8)) >= 0) canvas.DeleteObject(Slot(r.U32(8)));
      return true;
    case emf::kCreatePen:
      PlayPen(r, canvas);
      return true;
    case emf::kExtCreatePen:
      PlayExtPen(r, canvas);
      return true;
    case emf::kCreateBrushIndirect:
      PlayBrush(r, canvas);
      return true;
    case emf::kCreatePalette:
    case emf::kCreateColorSpace:
    case emf::kCreateColorSpaceW:
      // Objects we do not draw with still take their slot, so that selecting or deleting them
      // later leaves the drawing objects alone.
      if (r.Has(12) && Slot(r.U32(8)) >= 0) canvas.PutPlaceholder(Slot(r.U32(8)));
      return true;
    default:
      return false;
  }
}

// State, mapping and object records; false for the records this group does not play.
bool PlayStateRecord(const TEmfRecord& r, emf::TEmfState& state, TMetaCanvas& canvas) {
  return PlayMappingRecord(r, canvas) || PlayModeRecord(r, state, canvas) || PlayObjectRecord(r, canvas);
}

void PlayRecord(const TEmfRecord& r, emf::TEmfState& state, TMetaCanvas& canvas) {
  if (PlayStateRecord(r, state, canvas)) return;
  switch (r.Type()) {
    case emf::kFillRgn:
    case emf::kPaintRgn:
    case emf::kExtSelectClipRgn:
    case emf::kExcludeClipRect:
    case emf::kIntersectClipRect:
    case emf::kSelectClipPath:
      emf::PlayRegionRecord(r, canvas);
      return;
    case emf::kBitBlt:
    case emf::kStretchBlt:
    case emf::kAlphaBlend:
    case emf::kSetDiBitsToDevice:
    case emf::kStretchDiBits:
    case emf::kCreateMonoBrush:
    case emf::kCreateDibPatternBrushPt:
      emf::PlayBitmapRecord(r, canvas);
      return;
    case emf::kExtCreateFontIndirectW:
    case emf::kExtTextOutA:
    case emf::kExtTextOutW:
    case emf::kPolyTextOutA:
    case emf::kPolyTextOutW:
      emf::PlayTextRecord(r, canvas);
      return;
    default:
      // Everything else either draws (shapes, paths) or is a record we leave out: brush
      // origin, mapper flags, raster operation, stretch mode, colour adjustment and colour
      // management, palettes, flood fill, flattening and widening of paths,
      // comments (and the EMF+ records inside them), frame and invert regions, mask and
      // parallelogram blits, transparent blits, gradients, layout.
      emf::PlayShapeRecord(r, state, canvas);
      return;
  }
}

}  // namespace

namespace emf {

bool ReadPoints(const TEmfRecord& r, size_t offset, uint64_t count, bool small, std::vector<TMetaPoint>& points) {
  points.clear();
  const uint64_t pointSize = small ? 4 : 8;
  if (count > kMaxItemsPerRecord || !r.Holds(offset, count * pointSize)) return false;
  points.resize(size_t(count));
  for (size_t i = 0; i < points.size(); ++i) {
    const size_t at = offset + i * size_t(pointSize);
    points[i] = small ? r.PointS(at) : r.PointL(at);
  }
  return true;
}

}  // namespace emf

TMetafilePlay PlayEmf(const uint8_t* data, size_t size, TMetaCanvas& canvas) {
  if (!data || size < kMinHeaderSize) return TMetafilePlay::NotMetafile;
  const TEmfRecord first(data, size);
  const uint32_t headerSize = first.U32(4);
  if (first.Type() != emf::kHeader || headerSize < kMinHeaderSize || first.U32(kHeaderSignature) != kEmfSignature)
    return TMetafilePlay::NotMetafile;
  if (headerSize % 4 != 0 || headerSize > size) return TMetafilePlay::Truncated;

  const TEmfRecord header(data, headerSize);
  canvas.SetTableSize(header.U16(kHeaderHandles));
  SetUpMapping(header, canvas);

  // Record sizes are taken strictly: below 8, not a multiple of 4 or past the data ends the
  // playback, since nothing after such a record can be trusted to start a record.
  emf::TEmfState state;
  size_t pos = headerSize;
  while (pos < size) {
    if (size - pos < 8) return TMetafilePlay::Truncated;
    const TEmfRecord head(data + pos, 8);
    const uint32_t type = head.U32(0), recordSize = head.U32(4);
    if (recordSize < 8 || recordSize % 4 != 0 || recordSize > size - pos) return TMetafilePlay::Truncated;
    if (type == emf::kEof) return TMetafilePlay::Played;
    PlayRecord(TEmfRecord(data + pos, recordSize), state, canvas);
    if (canvas.BudgetExhausted()) return TMetafilePlay::Truncated;
    pos += recordSize;
  }
  // Some writers leave out the end-of-file record; data ending on a record boundary is whole.
  return TMetafilePlay::Played;
}

}  // namespace vantrel
