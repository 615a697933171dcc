// One record of an enhanced metafile seen through bounds-checked reads, and the pieces of the
// player that the record groups share (emf_player.cpp walks the records, emf_shapes.cpp,
// emf_bitmaps.cpp and emf_text.cpp play the drawing ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/formats/metafile_canvas.h"

namespace vantrel::emf {

// Record types, numbered as in the files.
enum : uint32_t {
  kHeader = 1, kPolyBezier = 2, kPolygon = 3, kPolyline = 4, kPolyBezierTo = 5, kPolylineTo = 6,
  kPolyPolyline = 7, kPolyPolygon = 8, kSetWindowExtEx = 9, kSetWindowOrgEx = 10, kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12, kEof = 14, kSetPixelV = 15, kSetMapMode = 17, kSetBkMode = 18,
  kSetPolyFillMode = 19, kSetTextAlign = 22, kSetTextColor = 24, kSetBkColor = 25, kMoveToEx = 27,
  kExcludeClipRect = 29, kIntersectClipRect = 30, kScaleViewportExtEx = 31, kScaleWindowExtEx = 32,
  kSaveDc = 33, kRestoreDc = 34, kSetWorldTransform = 35, kModifyWorldTransform = 36, kSelectObject = 37,
  kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40, kAngleArc = 41, kEllipse = 42,
  kRectangle = 43, kRoundRect = 44, kArc = 45, kChord = 46, kPie = 47, kCreatePalette = 49, kLineTo = 54,
  kArcTo = 55, kPolyDraw = 56, kSetArcDirection = 57, kSetMiterLimit = 58, kBeginPath = 59, kEndPath = 60, kCloseFigure = 61,
  kFillPath = 62, kStrokeAndFillPath = 63, kStrokePath = 64, kSelectClipPath = 67, kAbortPath = 68,
  kFillRgn = 71, kPaintRgn = 74, kExtSelectClipRgn = 75, kBitBlt = 76, kStretchBlt = 77,
  kSetDiBitsToDevice = 80, kStretchDiBits = 81, kExtCreateFontIndirectW = 82, kExtTextOutA = 83,
  kExtTextOutW = 84, kPolyBezier16 = 85, kPolygon16 = 86, kPolyline16 = 87, kPolyBezierTo16 = 88,
  kPolylineTo16 = 89, kPolyPolyline16 = 90, kPolyPolygon16 = 91, kPolyDraw16 = 92, kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94, kExtCreatePen = 95, kPolyTextOutA = 96, kPolyTextOutW = 97,
  kCreateColorSpace = 99, kAlphaBlend = 114, kCreateColorSpaceW = 122,
};

// Raster operations the player names itself.
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kPatCopy = 0x00F00021;

// A record of `size` bytes (type and size words included). Every read is checked against the
// record: outside it, numbers read as 0, so a caller that checked the fixed part with Has()
// and the variable parts with Holds() never reads beyond the record.
class TEmfRecord {
 public:
  TEmfRecord(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t Type() const { return U32(0); }
  size_t Size() const { return size_; }
  bool Has(size_t bytes) const { return bytes <= size_; }
  // True when length bytes from offset lie inside the record (64-bit, so no wrap-around).
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  const uint8_t* At(size_t offset) const { return data_ + offset; }  // only after Holds()

  uint8_t U8(size_t offset) const { return Holds(offset, 1) ? data_[offset] : 0; }
  uint16_t U16(size_t offset) const {
    return Holds(offset, 2) ? uint16_t(data_[offset] | (data_[offset + 1] << 8)) : 0;
  }
  int16_t I16(size_t offset) const { return int16_t(U16(offset)); }
  uint32_t U32(size_t offset) const {
    if (!Holds(offset, 4)) return 0;
    const uint8_t* p = data_ + offset;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  int32_t I32(size_t offset) const { return int32_t(U32(offset)); }
  float F32(size_t offset) const {
    const uint32_t bits = U32(offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  TMetaPoint PointL(size_t offset) const { return {double(I32(offset)), double(I32(offset + 4))}; }
  TMetaPoint PointS(size_t offset) const { return {double(I16(offset)), double(I16(offset + 2))}; }
  TMetaRect RectL(size_t offset) const {
    return {double(I32(offset)), double(I32(offset + 4)), double(I32(offset + 8)), double(I32(offset + 12))};
  }
  TBGR ColorRef(size_t offset) const { return TBGR{U8(offset + 2), U8(offset + 1), U8(offset)}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The most points or characters one record may hand to the canvas; records asking for more
// are skipped, so a large file cannot make the player allocate several times its own size.
inline constexpr uint64_t kMaxItemsPerRecord = uint64_t(1) << 22;

// Reads count points (POINTS when small, else POINTL) from offset; false when they do not fit
// the record or exceed kMaxItemsPerRecord.
bool ReadPoints(const TEmfRecord& r, size_t offset, uint64_t count, bool small, std::vector<TMetaPoint>& points);

// Device-context state the canvas does not keep: the arc direction, saved and restored along
// with the canvas's own state.
class TEmfState {
 public:
  bool Clockwise() const { return clockwise_; }
  void SetClockwise(bool clockwise) { clockwise_ = clockwise; }
  void Save() { saved_.push_back(clockwise_); }
  // As RestoreDC: < 0 pops that many saved states, > 0 goes back to the state saved at that
  // 1-based depth; out of range changes nothing.
  void Restore(int which) {
    const int64_t depth = int64_t(saved_.size());
    const int64_t target = which < 0 ? depth + which : int64_t(which) - 1;
    if (which == 0 || target < 0 || target >= depth) return;
    clockwise_ = saved_[size_t(target)];
    saved_.resize(size_t(target));
  }

 private:
  bool clockwise_ = false;
  std::vector<bool> saved_;
};

// Record groups; each plays the records of its kind and ignores the ones too short for their
// fixed parameters.
void PlayShapeRecord(const TEmfRecord& r, const TEmfState& state, TMetaCanvas& canvas);  // lines, polygons, arcs, paths
void PlayRegionRecord(const TEmfRecord& r, TMetaCanvas& canvas);  // region fills and clip regions
void PlayBitmapRecord(const TEmfRecord& r, TMetaCanvas& canvas);  // blits and pattern brushes
void PlayTextRecord(const TEmfRecord& r, TMetaCanvas& canvas);    // fonts and text

}  // namespace vantrel::emf
