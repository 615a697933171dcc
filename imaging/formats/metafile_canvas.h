// A small GDI-like drawing surface for playing Windows metafiles (WMF and EMF) onto a raster.
// The record players (wmf_player.cpp, emf_player.cpp) parse records and call this class; it
// keeps the device-context state (mapping, world transform, selected objects, colours, modes,
// clip, path bracket, saved states) and draws through cairo onto a 24-bit picture.
//
// Everything here must be safe on hostile values: non-finite or huge coordinates, zero window
// extents, unknown object indices, absurd pen widths and dash patterns never crash, never
// allocate without bound and never hang. Work is metered (see Budget) so that a small file
// cannot keep the renderer busy for minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/types.h"

namespace vantrel {

struct TMetaPoint {
  double x = 0;
  double y = 0;
};

struct TMetaRect {  // logical units, GDI order
  double left = 0, top = 0, right = 0, bottom = 0;
};

// GDI constants the players pass through unchanged (values as in the file formats).
enum : int {
  // map modes
  kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5,
  kMmTwips = 6, kMmIsotropic = 7, kMmAnisotropic = 8,
  // pen styles (low 4 bits of the style; PS_GEOMETRIC and end cap/join bits above)
  kPsSolid = 0, kPsDash = 1, kPsDot = 2, kPsDashDot = 3, kPsDashDotDot = 4, kPsNull = 5,
  kPsInsideFrame = 6, kPsUserStyle = 7, kPsAlternate = 8,
  // brush styles
  kBsSolid = 0, kBsNull = 1, kBsHatched = 2, kBsPattern = 3, kBsDibPattern = 5, kBsDibPatternPt = 6,
  // background modes, fill modes
  kTransparent = 1, kOpaque = 2, kAlternate = 1, kWinding = 2,
  // text alignment bits
  kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24,
  // world transform modes (ModifyWorldTransform)
  kMwtIdentity = 1, kMwtLeftMultiply = 2, kMwtRightMultiply = 3, kMwtSet = 4,
  // region combination modes (clip)
  kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5,
};

struct TMetaPen {
  int style = kPsSolid;      // whole style word: low 4 bits style, 0x0F00 end cap, 0xF000 join
  double width = 0;          // logical units; 0 = one device pixel (cosmetic)
  TBGR color{0, 0, 0};
};

struct TMetaBrush {
  int style = kBsSolid;
  TBGR color{255, 255, 255};
  int hatch = 0;             // HS_* for kBsHatched
  // Pattern brushes: the DIB (BITMAPINFO followed by bits) the pattern is made of.
  std::vector<uint8_t> dib;
};

struct TMetaFont {
  double height = 0;         // logical units; < 0 character height, > 0 cell height, 0 default
  double width = 0;
  int escapement = 0;        // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  int charset = 0;
  std::string face;          // UTF-8
};

class TMetaCanvas {
 public:
  // A width x height picture filled with background. Ok() is false when the surface could
  // not be made (size out of range, no memory); every call is then a no-op.
  TMetaCanvas(int width, int height, TBGR background);
  ~TMetaCanvas();
  TMetaCanvas(const TMetaCanvas&) = delete;
  TMetaCanvas& operator=(const TMetaCanvas&) = delete;

  bool Ok() const;
  int Width() const;
  int Height() const;

  // Device units -> picture pixels: device point d lands at d * scale + offset. The WMF player
  // leaves it at identity (it maps its window onto the picture through the viewport); the EMF
  // player maps the reference device's frame onto the picture.
  void SetDeviceToPicture(double scaleX, double scaleY, double offsetX, double offsetY);

  // ---- mapping (page space -> device space) and world transform (EMF) ----
  void SetMapMode(int mode);
  void SetWindowOrg(double x, double y);
  void SetWindowExt(double cx, double cy);
  void SetViewportOrg(double x, double y);
  void SetViewportExt(double cx, double cy);
  void OffsetWindowOrg(double dx, double dy);
  void OffsetViewportOrg(double dx, double dy);
  void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
  void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
  // The metric map modes need the device's resolution; default 96 pixels per inch.
  void SetDeviceResolution(double pixelsPerMmX, double pixelsPerMmY);
  // m = {eM11, eM12, eM21, eM22, eDx, eDy}: x' = x*eM11 + y*eM21 + eDx, y' = x*eM12 + y*eM22 + eDy.
  void SetWorldTransform(const double m[6]);
  void ModifyWorldTransform(const double m[6], int mode);

  // ---- state ----
  void SaveDC();
  // relative < 0 pops that many states; > 0 restores the state with that 1-based depth.
  void RestoreDC(int which);
  void SetTextColor(TBGR c);
  void SetBkColor(TBGR c);
  void SetBkMode(int mode);
  void SetPolyFillMode(int mode);
  void SetTextAlign(int align);
  void SetMiterLimit(double limit);

  // ---- object table ----
  // WMF objects go to the lowest free slot; EMF records name their slot. Indices outside the
  // table (at most kMaxObjects) are ignored. The table is empty until SetTableSize.
  static constexpr int kMaxObjects = 65535;
  void SetTableSize(int count);
  int AddPen(const TMetaPen& pen);       // lowest free slot, -1 when full
  int AddBrush(const TMetaBrush& brush);
  int AddFont(const TMetaFont& font);
  int AddPlaceholder();                  // palettes, regions and other objects we do not draw with
  void PutPen(int index, const TMetaPen& pen);
  void PutBrush(int index, const TMetaBrush& brush);
  void PutFont(int index, const TMetaFont& font);
  void PutPlaceholder(int index);
  void SelectObject(int index);
  // Stock objects by their GDI number (WHITE_BRUSH 0 … DEFAULT_GUI_FONT 17).
  void SelectStockObject(int stock);
  void DeleteObject(int index);

  // ---- drawing (logical coordinates) ----
  void MoveTo(TMetaPoint p);
  void LineTo(TMetaPoint p);
  TMetaPoint CurrentPosition() const;
  void Polyline(const TMetaPoint* pts, size_t n);
  void PolylineTo(const TMetaPoint* pts, size_t n);      // from the current position, updates it
  void Polygon(const TMetaPoint* pts, size_t n);
  void PolyPolygon(const TMetaPoint* pts, const uint32_t* counts, size_t polygons);
  void PolyPolyline(const TMetaPoint* pts, const uint32_t* counts, size_t lines);
  void PolyBezier(const TMetaPoint* pts, size_t n);      // n = 1 + 3k
  void PolyBezierTo(const TMetaPoint* pts, size_t n);    // n = 3k, from the current position
  void Rectangle(const TMetaRect& r);
  void RoundRect(const TMetaRect& r, double cornerWidth, double cornerHeight);
  void Ellipse(const TMetaRect& r);
  // Arc, chord and pie inside r from the radial through start to the radial through end,
  // counter-clockwise (the GDI default direction).
  void Arc(const TMetaRect& r, TMetaPoint start, TMetaPoint end);
  void ArcTo(const TMetaRect& r, TMetaPoint start, TMetaPoint end);
  void Chord(const TMetaRect& r, TMetaPoint start, TMetaPoint end);
  void Pie(const TMetaRect& r, TMetaPoint start, TMetaPoint end);
  // Fills r with the selected brush (rop PATCOPY), black (BLACKNESS) or white (WHITENESS);
  // other raster operations are drawn as PATCOPY.
  void PatBlt(const TMetaRect& r, uint32_t rop);
  void FillRectWithBrush(const TMetaRect& r, int brushIndex);
  void SetPixel(TMetaPoint p, TBGR c);

  // Text at p with the selected font, text colour, alignment and background mode. dx, when
  // not null, holds one advance per character (logical units). opaque/clip rectangles from
  // ExtTextOut: opaqueRect filled with the background colour when set, clipRect clips.
  void TextOut(TMetaPoint p, const std::u32string& text, const double* dx, const TMetaRect* opaqueRect,
               const TMetaRect* clipRect);

  // A device-independent bitmap (BITMAPINFO header + colour table, then bits) drawn from the
  // source rectangle (DIB pixels, top-left origin) into dest (logical units). SRCCOPY-like
  // operations copy, others that ignore the source (BLACKNESS, WHITENESS, PATCOPY) are handled
  // as PatBlt; the rest copy. Broken DIBs are skipped.
  void DrawDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize,
               const TMetaRect& dest, const TMetaRect& source, uint32_t rop);

  // ---- clip ----
  void IntersectClipRect(const TMetaRect& r);
  void ExcludeClipRect(const TMetaRect& r);
  void ResetClip();
  // Region given as device-space rectangles (EMF region data), combined by mode.
  void SelectClipRects(const std::vector<TMetaRect>& deviceRects, int mode);

  // ---- path bracket (EMF) ----
  void BeginPath();
  void EndPath();
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(int mode);

  // Copies the picture into a 24-bit raster of the canvas size (false when !Ok()).
  bool CopyTo(TIEBitmap& target) const;

  // Work already spent and the limit; once spent, drawing calls do nothing more and
  // BudgetExhausted() turns true (the player may stop early).
  bool BudgetExhausted() const;
  // Work is counted in pixel units: the picture-space area each operation touches plus terms
  // for its points, scanline rows, dashes and decoded DIB pixels. The default limit is
  // 256 Mi units plus 64 per picture pixel; tests and fuzz targets set a smaller one.
  void SetWorkLimit(uint64_t units);
  uint64_t WorkSpent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
