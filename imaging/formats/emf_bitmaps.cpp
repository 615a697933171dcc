// EMF bitmap records: the blits (with or without a source bitmap), the DIB records and the
// pattern brushes. A bitmap is a BITMAPINFO and its bits, each given by an offset from the
// record start and a size; both must lie inside the record.
#include <cstdlib>
#include <vector>

#include "imaging/formats/emf_record.h"

namespace vantrel::emf {

namespace {

constexpr uint32_t kDibPalColors = 1;  // colour table of palette indices: we have no palette

struct TDib {
  const uint8_t* info = nullptr;
  size_t infoSize = 0;
  const uint8_t* bits = nullptr;
  size_t bitsSize = 0;
};

// The bitmap named by the four words at offset (offBmi, cbBmi, offBits, cbBits).
bool ReadDib(const TEmfRecord& r, size_t offset, TDib& dib) {
  const uint32_t offInfo = r.U32(offset), infoSize = r.U32(offset + 4);
  const uint32_t offBits = r.U32(offset + 8), bitsSize = r.U32(offset + 12);
  if (infoSize == 0 || !r.Holds(offInfo, infoSize) || !r.Holds(offBits, bitsSize)) return false;
  dib.info = r.At(offInfo);
  dib.infoSize = infoSize;
  dib.bits = r.At(offBits);
  dib.bitsSize = bitsSize;
  return true;
}

// The DIB's height as stored: positive for bottom-up rows, negative for top-down; 0 when the
// header is too short to say.
int64_t DibHeight(const TDib& dib) {
  const TEmfRecord info(dib.info, dib.infoSize);
  const uint32_t headerSize = info.U32(0);
  if (headerSize == 12 && info.Has(12)) return info.U16(6);  // core header: always bottom-up
  return info.Has(12) ? info.I32(8) : 0;
}

TMetaRect Extent(double x, double y, double cx, double cy) { return {x, y, x + cx, y + cy}; }

// A source rectangle given from the bottom-left of a bottom-up DIB (the DIB records count that
// way), turned into top-left rows as DrawDib takes them.
TMetaRect SourceFromBottom(int64_t height, double x, double y, double cx, double cy) {
  if (height > 0) y = double(height) - (y + cy);
  return Extent(x, y, cx, cy);
}

// BITBLT, STRETCHBLT and ALPHABLEND: rclBounds, destination x, y, cx, cy, raster operation,
// source x, y, source transform, background colour, usage, bitmap; STRETCHBLT and ALPHABLEND
// add the source size. Without a bitmap the operation is a pattern fill.
void PlayBlit(const TEmfRecord& r, TMetaCanvas& canvas) {
  const bool stretch = r.Type() != kBitBlt;
  if (!r.Has(stretch ? 108 : 100)) return;
  const TMetaRect dest = Extent(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
  // Alpha blending is drawn as a plain copy; its operation word holds the blend function.
  const uint32_t rop = r.Type() == kAlphaBlend ? kSrcCopy : r.U32(40);
  if (r.U32(88) == 0) {
    canvas.PatBlt(dest, rop);
    return;
  }
  TDib dib;
  if (r.U32(80) == kDibPalColors || !ReadDib(r, 84, dib)) return;
  const double cxSrc = stretch ? r.I32(100) : r.I32(32), cySrc = stretch ? r.I32(104) : r.I32(36);
  canvas.DrawDib(dib.info, dib.infoSize, dib.bits, dib.bitsSize, dest, Extent(r.I32(44), r.I32(48), cxSrc, cySrc),
                 rop);
}

// STRETCHDIBITS: rclBounds, destination x, y, source x, y, cx, cy, bitmap, usage, raster
// operation, destination cx, cy.
void PlayStretchDiBits(const TEmfRecord& r, TMetaCanvas& canvas) {
  TDib dib;
  if (!r.Has(80) || r.U32(64) == kDibPalColors || !ReadDib(r, 48, dib)) return;
  const TMetaRect dest = Extent(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
  const TMetaRect source = SourceFromBottom(DibHeight(dib), r.I32(32), r.I32(36), r.I32(40), r.I32(44));
  canvas.DrawDib(dib.info, dib.infoSize, dib.bits, dib.bitsSize, dest, source, r.U32(68));
}

// SETDIBITSTODEVICE: rclBounds, destination x, y, source x, y, cx, cy, bitmap, usage, first
// scan line, number of scan lines. The bits hold only that band of scan lines, so the header's
// height becomes the band's and the source rectangle moves into the band.
void PlaySetDiBitsToDevice(const TEmfRecord& r, TMetaCanvas& canvas) {
  TDib dib;
  if (!r.Has(76) || r.U32(64) == kDibPalColors || !ReadDib(r, 48, dib)) return;
  const int64_t height = DibHeight(dib);
  const int64_t startScan = r.U32(68), scans = r.U32(72);
  if (height == 0 || scans == 0 || scans > INT32_MAX) return;
  std::vector<uint8_t> info(dib.info, dib.info + dib.infoSize);
  const int64_t bandHeight = height > 0 ? scans : -scans;
  if (bandHeight != height) {
    if (TEmfRecord(info.data(), info.size()).U32(0) == 12) {
      if (bandHeight > UINT16_MAX) return;
      info[6] = uint8_t(bandHeight);
      info[7] = uint8_t(bandHeight >> 8);
    } else {
      const uint32_t h = uint32_t(int32_t(bandHeight));
      for (int i = 0; i < 4; ++i) info[8 + size_t(i)] = uint8_t(h >> (8 * i));
    }
  }
  const double cx = r.I32(40), cy = r.I32(44);
  const TMetaRect dest = Extent(r.I32(24), r.I32(28), cx, cy);
  const TMetaRect source = SourceFromBottom(bandHeight, r.I32(32), double(r.I32(36)) - double(startScan), cx, cy);
  canvas.DrawDib(info.data(), info.size(), dib.bits, dib.bitsSize, dest, source, kSrcCopy);
}

// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT: slot, usage, bitmap. The brush keeps its own
// copy of the bitmap (BITMAPINFO followed by the bits).
void PlayPatternBrush(const TEmfRecord& r, TMetaCanvas& canvas) {
  if (!r.Has(32) || r.U32(8) > uint32_t(TMetaCanvas::kMaxObjects)) return;
  const int slot = int(r.U32(8));
  TDib dib;
  const bool mono = r.Type() == kCreateMonoBrush;
  // Palette-index colours cannot be resolved; the slot still exists, it just draws nothing.
  if ((!mono && r.U32(12) == kDibPalColors) || !ReadDib(r, 16, dib)) {
    canvas.PutPlaceholder(slot);
    return;
  }
  TMetaBrush brush;
  brush.style = mono ? kBsPattern : kBsDibPatternPt;
  brush.dib.assign(dib.info, dib.info + dib.infoSize);
  brush.dib.insert(brush.dib.end(), dib.bits, dib.bits + dib.bitsSize);
  canvas.PutBrush(slot, brush);
}

}  // namespace

void PlayBitmapRecord(const TEmfRecord& r, TMetaCanvas& canvas) {
  switch (r.Type()) {
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
      PlayBlit(r, canvas);
      return;
    case kStretchDiBits:
      PlayStretchDiBits(r, canvas);
      return;
    case kSetDiBitsToDevice:
      PlaySetDiBitsToDevice(r, canvas);
      return;
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
      PlayPatternBrush(r, canvas);
      return;
    default:
      return;
  }
}

}  // namespace vantrel::emf
