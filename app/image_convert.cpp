/*
 * Copies a core raster into a 32-bit Qt image. Colours are filled in first, from row bytes for two
 * pixel formats and through ColorAt for the others, and a second pass then sets the alpha bytes if
 * the raster has an alpha plane.
 */
#include "app/image_convert.h"

#include "imaging/core/bitmap.h"

namespace vantrel::app {

QImage ToQImage(const TIEBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w <= 0 || h <= 0 || bitmap.PixelFormat() == ieNoFormat || !bitmap.HasPixels()) return {};
  const bool hasAlpha = bitmap.HasAlphaPlane();
  QImage out(w, h, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (out.isNull()) return {};
  // The row and alpha accessors are called on a non-const raster; the pixels themselves are only
  // read.
  auto& src = const_cast<TIEBitmap&>(bitmap);
  const TPixelFormatId format = bitmap.PixelFormat();
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    if (format == ie24RGB || format == ie32BGRA) {
      // Rows of temporary-file storage stay valid only until the next row is asked for, so
      // each row is copied out before anything else is read.
      const uint8_t* row = src.RowPointer(y);
      const int step = format == ie24RGB ? 3 : 4;
      if (!row) {
        for (int x = 0; x < w; ++x) dst[x] = qRgb(0, 0, 0);
      } else {
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = row + size_t(x) * step;
          // Bytes lie in the order blue, green, red, so 10, 20, 30 becomes qRgb(30, 20, 10). A
          // fourth byte is ignored.
          dst[x] = qRgb(p[2], p[1], p[0]);
        }
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const TBGR c = bitmap.ColorAt(x, y);
        dst[x] = qRgb(c.r, c.g, c.b);
      }
    }
  }
  if (hasAlpha) {
    auto& alpha = src.AlphaPlane();
    for (int y = 0; y < h && y < alpha.Height(); ++y) {
      const uint8_t* row = alpha.RowPointer(y);
      if (!row) continue;
      auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
      const int n = std::min(w, alpha.Width());
      // Replaces the 255 that qRgb put in the top byte. Pixels the alpha plane does not cover stay
      // opaque.
      for (int x = 0; x < n; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | (QRgb(row[x]) << 24);
    }
  }
  return out;
}

}  // namespace vantrel::app
