/*
 * Turns a 24-bit picture into palette indices, spreading each pixel's colour error over neighbours
 * not yet visited. DiffuseOntoPalette adds the error gathered for a pixel, looks up the nearest
 * entry and passes on the new difference. ErrorRows holds the errors of the current row and the
 * row below, and has to be advanced after each row.
 */
#include "imaging/quant/dither.h"

#include <algorithm>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/quant/nearest_colour.h"

namespace vantrel {

namespace {

// Errors are kept in sixteenths; a row buffer has one spare pixel at each end so that the
// neighbours of the first and last pixels need no test.
struct ErrorRows {
  explicit ErrorRows(int width) : width(width), current(size_t(width + 2) * 3, 0), next(current.size(), 0) {}
  // Accepts x from -1 to width, the spare pixels included.
  int* At(std::vector<int>& row, int x) { return row.data() + size_t(x + 1) * 3; }
  void Advance() {
    // The errors gathered for the row below become current; the used buffer is cleared because
    // errors are added to it.
    current.swap(next);
    std::fill(next.begin(), next.end(), 0);
  }
  int width;
  std::vector<int> current, next;
};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

void DiffuseOntoPalette(const TIEBitmap& picture, const TBGR* palette, int count, const TIEBitmap* alpha,
                        int opaqueFrom, uint8_t* indices) {
  const int width = picture.Width(), height = picture.Height();
  if (width < 1 || height < 1 || count < 1 || picture.PixelFormat() != ie24RGB) return;
  const TNearestColour nearest(palette, count);
  ErrorRows errors(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = picture.RowPointer(y);
    if (!row) return;
    const uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
    uint8_t* out = indices + size_t(y) * size_t(width);
    const bool rightwards = (y & 1) == 0;
    const int step = rightwards ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = rightwards ? i : width - 1 - i;
      if (a && a[x] < opaqueFrom) continue;
      const uint8_t* p = row + size_t(x) * 3;
      const int* e = errors.At(errors.current, x);
      // Sixteenths rounded to the nearest whole (an arithmetic shift rounds negatives down).
      const int b = Clamp255(p[0] + ((e[0] + 8) >> 4));
      const int g = Clamp255(p[1] + ((e[1] + 8) >> 4));
      const int r = Clamp255(p[2] + ((e[2] + 8) >> 4));
      const int k = nearest.IndexOf(r, g, b);
      out[x] = uint8_t(k);
      // The difference is taken from the clamped colour, so any excess beyond 0 to 255 is dropped
      // instead of building up. A difference of 10 adds 70, 30, 50 and 10 sixteenths, which is 10
      // in full.
      const int diff[3] = {b - palette[k].b, g - palette[k].g, r - palette[k].r};
      int* ahead = errors.At(errors.current, x + step);
      int* belowBehind = errors.At(errors.next, x - step);
      int* below = errors.At(errors.next, x);
      int* belowAhead = errors.At(errors.next, x + step);
      for (int c = 0; c < 3; ++c) {
        ahead[c] += diff[c] * 7;
        belowBehind[c] += diff[c] * 3;
        below[c] += diff[c] * 5;
        belowAhead[c] += diff[c];
      }
    }
    errors.Advance();
  }
}

}  // namespace vantrel
