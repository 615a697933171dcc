// EMF clip and region records: clip rectangles, the clip path, clip regions and region fills.
// Regions arrive as RGNDATA: a 32-byte header (size, type, rectangle count, data size, bounds)
// followed by the rectangles in reference-device pixels.
#include <vector>

#include "imaging/formats/emf_record.h"

namespace vantrel::emf {

namespace {

constexpr size_t kRegionHeaderSize = 32;

// The rectangles of the RGNDATA of dataSize bytes at offset; false when the header or the
// rectangles it counts do not fit the data or the record.
bool ReadRegion(const TEmfRecord& r, size_t offset, uint64_t dataSize, std::vector<TMetaRect>& rects) {
  rects.clear();
  if (dataSize < kRegionHeaderSize || !r.Holds(offset, dataSize)) return false;
  const uint64_t count = r.U32(offset + 8);
  if (count > kMaxItemsPerRecord || count * 16 > dataSize - kRegionHeaderSize) return false;
  rects.resize(size_t(count));
  for (size_t i = 0; i < rects.size(); ++i) rects[i] = r.RectL(offset + kRegionHeaderSize + i * 16);
  return true;
}

// Fills device rectangles with a brush: the mapping is set to one logical unit per device
// pixel for the duration, and the device context restored afterwards.
void FillDeviceRects(const std::vector<TMetaRect>& rects, const uint32_t* brushIndex, TMetaCanvas& canvas) {
  constexpr uint32_t kStockObjectBit = 0x80000000u;
  canvas.SaveDC();
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  canvas.SetWorldTransform(identity);
  canvas.SetMapMode(kMmText);
  canvas.SetWindowOrg(0, 0);
  canvas.SetViewportOrg(0, 0);
  if (brushIndex) {
    if (*brushIndex & kStockObjectBit) canvas.SelectStockObject(int(*brushIndex & ~kStockObjectBit));
    else if (*brushIndex <= uint32_t(TMetaCanvas::kMaxObjects)) canvas.SelectObject(int(*brushIndex));
  }
  for (const TMetaRect& rect : rects) {
    canvas.PatBlt(rect, kPatCopy);
    if (canvas.BudgetExhausted()) break;
  }
  canvas.RestoreDC(-1);
}

}  // namespace

void PlayRegionRecord(const TEmfRecord& r, TMetaCanvas& canvas) {
  std::vector<TMetaRect> rects;
  switch (r.Type()) {
    case kIntersectClipRect:
      if (r.Has(24)) canvas.IntersectClipRect(r.RectL(8));
      return;
    case kExcludeClipRect:
      if (r.Has(24)) canvas.ExcludeClipRect(r.RectL(8));
      return;
    case kSelectClipPath:
      if (r.Has(12)) canvas.SelectClipPath(r.I32(8));
      return;
    case kExtSelectClipRgn: {
      // Data size, combination mode, then the region; copying no region removes the clip.
      if (!r.Has(16)) return;
      const uint32_t dataSize = r.U32(8);
      const int mode = r.I32(12);
      if (dataSize == 0) {
        if (mode == kRgnCopy) canvas.ResetClip();
        return;
      }
      if (ReadRegion(r, 16, dataSize, rects)) canvas.SelectClipRects(rects, mode);
      return;
    }
    case kFillRgn: {
      // rclBounds, data size, brush, region.
      if (!r.Has(32)) return;
      const uint32_t brush = r.U32(28);
      if (ReadRegion(r, 32, r.U32(24), rects)) FillDeviceRects(rects, &brush, canvas);
      return;
    }
    case kPaintRgn:
      // rclBounds, data size, region; painted with the selected brush.
      if (r.Has(28) && ReadRegion(r, 28, r.U32(24), rects)) FillDeviceRects(rects, nullptr, canvas);
      return;
    default:
      return;
  }
}

}  // namespace vantrel::emf
