// Placeholder drawing surface: draws nothing and reports itself unusable, so metafile loads
// fail cleanly until the cairo canvas is in.
#include "imaging/formats/metafile_canvas.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vantrel {

struct TMetaCanvas::Impl {};

TMetaCanvas::TMetaCanvas(int, int, TBGR) {}
TMetaCanvas::~TMetaCanvas() = default;
bool TMetaCanvas::Ok() const { return false; }
int TMetaCanvas::Width() const { return 0; }
int TMetaCanvas::Height() const { return 0; }
// player maps the reference device's frame onto the picture.
  void TMetaCanvas::SetDeviceToPicture(double scaleX, double scaleY, double offsetX, double offsetY) {  }
void TMetaCanvas::SetMapMode(int mode) {  }
void TMetaCanvas::SetWindowOrg(double x, double y) {  }
void TMetaCanvas::SetWindowExt(double cx, double cy) {  }
void TMetaCanvas::SetViewportOrg(double x, double y) {  }
void TMetaCanvas::SetViewportExt(double cx, double cy) {  }
void TMetaCanvas::OffsetWindowOrg(double dx, double dy) {  }
void TMetaCanvas::OffsetViewportOrg(double dx, double dy) {  }
void TMetaCanvas::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {  }
void TMetaCanvas::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {  }
void TMetaCanvas::SetDeviceResolution(double pixelsPerMmX, double pixelsPerMmY) {  }
void TMetaCanvas::SetWorldTransform(const double m[6]) {  }
void TMetaCanvas::ModifyWorldTransform(const double m[6], int mode) {  }
// ---- state ----
  void TMetaCanvas::SaveDC() {  }
void TMetaCanvas::RestoreDC(int which) {  }
void TMetaCanvas::SetTextColor(TBGR c) {  }
void TMetaCanvas::SetBkColor(TBGR c) {  }
void TMetaCanvas::SetBkMode(int mode) {  }
void TMetaCanvas::SetPolyFillMode(int mode) {  }
void TMetaCanvas::SetTextAlign(int align) {  }
void TMetaCanvas::SetMiterLimit(double limit) {  }
void TMetaCanvas::SetTableSize(int count) {  }
int TMetaCanvas::AddPen(const TMetaPen& pen) { return -1; }
int TMetaCanvas::AddBrush(const TMetaBrush& brush) { return -1; }
int TMetaCanvas::AddFont(const TMetaFont& font) { return -1; }
int TMetaCanvas::AddPlaceholder() { return -1; }
void TMetaCanvas::PutPen(int index, const TMetaPen& pen) {  }
void TMetaCanvas::PutBrush(int index, const TMetaBrush& brush) {  }
void TMetaCanvas::PutFont(int index, const TMetaFont& font) {  }
void TMetaCanvas::PutPlaceholder(int index) {  }
void TMetaCanvas::SelectObject(int index) {  }
void TMetaCanvas::SelectStockObject(int stock) {  }
void TMetaCanvas::DeleteObject(int index) {  }
void TMetaCanvas::MoveTo(TMetaPoint p) {  }
void TMetaCanvas::LineTo(TMetaPoint p) {  }
TMetaPoint TMetaCanvas::CurrentPosition() const { return {}; }
void TMetaCanvas::Polyline(const TMetaPoint* pts, size_t n) {  }
void TMetaCanvas::PolylineTo(const TMetaPoint* pts, size_t n) {  }
void TMetaCanvas::Polygon(const TMetaPoint* pts, size_t n) {  }
void TMetaCanvas::PolyPolygon(const TMetaPoint* pts, const uint32_t* counts, size_t polygons) {  }
void TMetaCanvas::PolyPolyline(const TMetaPoint* pts, const uint32_t* counts, size_t lines) {  }
void TMetaCanvas::PolyBezier(const TMetaPoint* pts, size_t n) {  }
void TMetaCanvas::PolyBezierTo(const TMetaPoint* pts, size_t n) {  }
void TMetaCanvas::Rectangle(const TMetaRect& r) {  }
void TMetaCanvas::RoundRect(const TMetaRect& r, double cornerWidth, double cornerHeight) {  }
void TMetaCanvas::Ellipse(const TMetaRect& r) {  }
void TMetaCanvas::Arc(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {  }
void TMetaCanvas::ArcTo(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {  }
void TMetaCanvas::Chord(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {  }
void TMetaCanvas::Pie(const TMetaRect& r, TMetaPoint start, TMetaPoint end) {  }
// other raster operations are drawn as PATCOPY.
  void TMetaCanvas::PatBlt(const TMetaRect& r, uint32_t rop) {  }
void TMetaCanvas::FillRectWithBrush(const TMetaRect& r, int brushIndex) {  }
void TMetaCanvas::SetPixel(TMetaPoint p, TBGR c) {  }
// ExtTextOut: opaqueRect filled with the background colour when set, clipRect clips.
  void TMetaCanvas::TextOut(TMetaPoint p, const std::u32string& text, const double* dx, const TMetaRect* opaqueRect, const TMetaRect* clipRect) {  }
void TMetaCanvas::DrawDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, const TMetaRect& dest, const TMetaRect& source, uint32_t rop) {  }
// ---- clip ----
  void TMetaCanvas::IntersectClipRect(const TMetaRect& r) {  }
void TMetaCanvas::ExcludeClipRect(const TMetaRect& r) {  }
void TMetaCanvas::ResetClip() {  }
void TMetaCanvas::SelectClipRects(const std::vector<TMetaRect>& deviceRects, int mode) {  }
void TMetaCanvas::BeginPath() {  }
void TMetaCanvas::EndPath() {  }
void TMetaCanvas::AbortPath() {  }
void TMetaCanvas::CloseFigure() {  }
void TMetaCanvas::FillPath() {  }
void TMetaCanvas::StrokePath() {  }
void TMetaCanvas::StrokeAndFillPath() {  }
void TMetaCanvas::SelectClipPath(int mode) {  }
bool TMetaCanvas::CopyTo(TIEBitmap& target) const { return false; }
// TMetaCanvas::BudgetExhausted() turns true (the player may stop early). bool BudgetExhausted() const {  }

}  // namespace vantrel
