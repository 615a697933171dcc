// Draws the skin pictures (sup/*.dat) as 24-bit BMP files: vantrel_skingen <output folder>.
//
// Shapes are drawn with 4 x 4 samples per pixel onto a transparent layer, which is then laid on
// the colour the picture sits on in the window. Button faces keep olive where nothing was drawn,
// which the buttons treat as transparent.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/skin_files.h"

namespace {

using namespace vantrel::skin;

// Channels run from 0 to 255 but stay fractional, so that layered shapes are rounded only once, in
// Flatten.
struct TColor {
  double r, g, b;
};

TColor Rgb(uint32_t v) { return {double((v >> 16) & 0xFF), double((v >> 8) & 0xFF), double(v & 0xFF)}; }

const TColor kWhiteC = Rgb(kWhite);

// Premultiplied colour and coverage per pixel.
class TLayer {
 public:
  // Each pixel starts with zero coverage, which is what lets Flatten tell untouched pixels from
  // drawn ones.
  TLayer(int w, int h) : w_(w), h_(h), px_(size_t(w) * h, {0, 0, 0, 0}) {}
  int Width() const { return w_; }
  int Height() const { return h_; }

  // Lays `colour` at `opacity` over every part of the bounding box that `inside` covers.
  void Shape(double x0, double y0, double x1, double y1, const std::function<bool(double, double)>& inside,
             TColor colour, double opacity = 1.0) {
    // The box is widened to whole pixels, to take in partly covered ones, and clipped to the
    // layer, so shapes may reach over the edge.
    const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    const int ix1 = std::min(w_, int(std::ceil(x1))), iy1 = std::min(h_, int(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
      for (int x = ix0; x < ix1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
        if (hits == 0) continue;
        // Coverage times opacity, laid over what is there: 8 of 16 samples at opacity 1 give 0.5.
        // A second shape covering the other half adds up to 0.75, not 1, so shapes that meet
        // inside a pixel let a little backdrop through.
        const double a = opacity * hits / 16.0;
        Px& p = px_[size_t(y) * w_ + x];
        p.r = colour.r * a + p.r * (1 - a);
        p.g = colour.g * a + p.g * (1 - a);
        p.b = colour.b * a + p.b * (1 - a);
        p.a = a + p.a * (1 - a);
      }
  }

  void Fill(TColor c) { Rect(0, 0, w_, h_, c); }
  void Rect(double x0, double y0, double x1, double y1, TColor c, double opacity = 1.0) {
    // The far edges are excluded, so rectangles sharing a whole-number edge neither overlap nor
    // leave a gap.
    Shape(x0, y0, x1, y1, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, c, opacity);
  }
  void RoundRect(double x0, double y0, double x1, double y1, double r, TColor c, double opacity = 1.0) {
    Shape(x0, y0, x1, y1, [=](double x, double y) { return InRoundRect(x, y, x0, y0, x1, y1, r); }, c, opacity);
  }
  // The outline of a rounded rectangle, `width` thick, inside its edges.
  void RoundFrame(double x0, double y0, double x1, double y1, double r, double width, TColor c, double opacity = 1.0) {
    Shape(x0, y0, x1, y1,
          [=](double x, double y) {
            // The outline is the outer shape minus one moved in by `width`. Its corner radius
            // shrinks by the same amount, which keeps the line equally thick around the corners.
            return InRoundRect(x, y, x0, y0, x1, y1, r) &&
                   !InRoundRect(x, y, x0 + width, y0 + width, x1 - width, y1 - width, std::max(0.0, r - width));
          },
          c, opacity);
  }
  void Circle(double cx, double cy, double r, TColor c, double opacity = 1.0) {
    Shape(cx - r, cy - r, cx + r, cy + r, [=](double x, double y) { return Sq(x - cx) + Sq(y - cy) <= r * r; }, c, opacity);
  }
  void Ring(double cx, double cy, double r, double width, TColor c, double opacity = 1.0) {
    Shape(cx - r, cy - r, cx + r, cy + r,
          [=](double x, double y) {
            // r is the outer edge; the ring grows inwards from it.
            const double d = Sq(x - cx) + Sq(y - cy);
            return d <= r * r && d >= Sq(r - width);
          },
          c, opacity);
  }
  void Polygon(const std::vector<std::pair<double, double>>& pts, TColor c, double opacity = 1.0) {
    // Starting the box inside out makes it close on the points; with no points it stays empty and
    // nothing is drawn.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto [x, y] : pts) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    Shape(x0, y0, x1, y1,
          [&](double x, double y) {
            bool in = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              const auto [xi, yi] = pts[i];
              const auto [xj, yj] = pts[j];
              // Even-odd test: each edge crossed to the right of the sample flips the answer. The
              // first condition holds only when the ends lie on different sides of y, so yj - yi
              // is never zero in the division, and a corner shared by two edges is not counted
              // twice.
              if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
          },
          c, opacity);
  }
  // A line with round ends.
  void Line(double ax, double ay, double bx, double by, double width, TColor c, double opacity = 1.0) {
    const double h = width / 2;
    Shape(std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h, std::max(ay, by) + h,
          [=](double x, double y) {
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            // t is the place of the nearest point on the line, 0 at a and 1 at b. Clamping it
            // makes samples beyond an end measure their distance to that end, which gives the
            // round caps; a line of zero length becomes a dot.
            double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            return Sq(x - (ax + t * dx)) + Sq(y - (ay + t * dy)) <= h * h;
          },
          c, opacity);
  }

  // The finished picture: the layer over `backdrop`; with `keyed`, pixels the layer does not
  // touch become olive instead.
  std::vector<uint8_t> Flatten(TColor backdrop, bool keyed) const {
    std::vector<uint8_t> out(size_t(w_) * h_ * 3);
    const TColor olive = Rgb(kTransparent);
    for (size_t i = 0; i < px_.size(); ++i) {
      const Px& p = px_[i];
      TColor c;
      // A single sample hit at full opacity already covers 1/16, far above this limit, so soft
      // edges count as drawn. They are mixed with `backdrop`, which therefore has to match the
      // colour the face is shown on.
      if (keyed && p.a < 1.0 / 255) {
        c = olive;
      } else {
        // The layer's colour is already multiplied by its coverage, so only the backdrop is
        // weighted here.
        c = {p.r + backdrop.r * (1 - p.a), p.g + backdrop.g * (1 - p.a), p.b + backdrop.b * (1 - p.a)};
      }
      uint8_t r = uint8_t(std::lround(std::clamp(c.r, 0.0, 255.0)));
      uint8_t g = uint8_t(std::lround(std::clamp(c.g, 0.0, 255.0)));
      uint8_t b = uint8_t(std::lround(std::clamp(c.b, 0.0, 255.0)));
      // A drawn pixel must never read as the transparent colour.
      if (keyed && p.a >= 1.0 / 255 && r == 0x80 && g == 0x80 && b == 0x00) b = 1;
      out[i * 3] = r;
      out[i * 3 + 1] = g;
      out[i * 3 + 2] = b;
    }
    return out;
  }

  static double Sq(double v) { return v * v; }
  // Measures the distance to the nearest point of the rectangle shrunk by r. For a 120 x 58 box
  // with r = 6, (1, 1) is measured from (6, 6): 25 + 25 = 50 is more than 36, so it is outside.
  // (1, 30) is measured from (6, 30): 25, inside.
  static bool InRoundRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    const double cx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
    const double cy = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
    return Sq(x - cx) + Sq(y - cy) <= r * r;
  }

 private:
  // r, g and b are stored multiplied by a, which runs from 0 to 1.
  struct Px {
    double r, g, b, a;
  };
  int w_, h_;
  std::vector<Px> px_;
};

// Three bytes per pixel in the order red, green, blue, with no padding between rows.
struct TPicture {
  int w, h;
  std::vector<uint8_t> rgb;  // top row first
};

bool WriteBmp(const std::filesystem::path& file, const TPicture& pic) {
  // BMP rows are padded to a multiple of four bytes: 90 pixels take 270 bytes and are stored as
  // 272, while 120 pixels fill 360 exactly.
  const uint32_t rowBytes = (uint32_t(pic.w) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * uint32_t(pic.h);
  // 54 is the 14-byte file header plus the 40-byte info header. Filling with zeros also sets the
  // fields not written below, among them compression (0 means none) and the palette counts.
  std::vector<uint8_t> b(54 + dataSize, 0);
  // BMP numbers are little-endian; writing them byte by byte gives the same file on any machine.
  auto put16 = [&](size_t at, uint32_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF), put16(at + 2, v >> 16);
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  // Where the pixels start, followed by the size of the info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(pic.w));
  put32(22, uint32_t(pic.h));  // positive: bottom row first
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  for (int y = 0; y < pic.h; ++y) {
    // Reads the picture from its last row upwards, to match the positive height in the header.
    const uint8_t* src = &pic.rgb[size_t(pic.h - 1 - y) * pic.w * 3];
    uint8_t* dst = &b[54 + size_t(y) * rowBytes];
    for (int x = 0; x < pic.w; ++x) {
      // BMP stores blue first, so red and blue change places.
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // A failed open leaves the stream in a failed state as well, so it needs no test of its own.
  return bool(out);
}

// ---- pictures ----

// 5 x 7 letters of the word mark.
const std::map<char, std::array<const char*, 7>> kLetters = {
    {'V', {"X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."}},
    {'A', {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'N', {"X...X", "XX..X", "X.X.X", "X.X.X", "X..XX", "X...X", "X...X"}},
    {'T', {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
    {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
};

void Word(TLayer& l, const char* text, double x, double y, double scale, TColor c) {
  for (const char* p = text; *p; ++p) {
    // at() throws for a character that is not in the table, so a new word may first need new
    // letters.
    const auto& rows = kLetters.at(*p);
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 5; ++k)
        if (rows[r][k] == 'X') l.Rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c);
    // Five columns and a blank one: at scale 3 each letter advances by 18 pixels.
    x += 6 * scale;
  }
}

// The window frame: a one-pixel line just inside the rounded region (which starts at (1, 1)).
void WindowFrame(TLayer& l) {
  // Has to be called after the header and footer bands are drawn, since it paints over their outer
  // pixels.
  const TColor dark = Rgb(kBlueDark);
  // Outside the rounded shape (cut off by the window region anyway) in the frame colour too, so
  // that the corners stay clean at any size.
  l.Shape(0, 0, l.Width(), l.Height(),
          [&](double x, double y) { return !TLayer::InRoundRect(x, y, 2, 2, l.Width() - 1, l.Height() - 1, 3.5); }, dark);
}

TPicture Face() {
  TLayer l(kFace.Width, kFace.Height);
  const TColor blue = Rgb(kBlue);
  // Makes every pixel opaque, so the backdrop given to Flatten below has no effect on this
  // picture.
  l.Fill(Rgb(kBody));
  l.Rect(0, 0, l.Width(), kMainHeader, blue);
  // Header and rule end at row 113, inside the 130 header rows of the nine-slice source; the
  // footer's 24 rows likewise fit into its 30 bottom rows. Raising either height beyond that would
  // put its edge into the stretched part.
  l.Rect(0, kMainHeader, l.Width(), kMainHeader + 1, Rgb(kBlueDark), 0.6);
  l.Rect(0, l.Height() - kMainFooter, l.Width(), l.Height(), blue);
  // Logo: three frames of a film, the front one with a play mark, and the word mark.
  l.RoundRect(38, 22, 80, 56, 4, kWhiteC, 0.25);
  // The frames are drawn from back to front, each 8 pixels further left and down and more opaque
  // than the one before.
  l.RoundRect(30, 30, 72, 64, 4, kWhiteC, 0.5);
  l.RoundRect(22, 38, 64, 72, 4, kWhiteC);
  l.Polygon({{37, 46}, {37, 64}, {52, 55}}, blue);
  Word(l, "VANTREL", 92, 40, 3, kWhiteC);
  // Ends with the last letter: 92 + 7 * 18 - 3 = 215, where the 3 is the blank column after the L.
  l.Rect(92, 66, 92 + 6 * 3 * 7 - 3, 67, kWhiteC, 0.45);
  WindowFrame(l);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBody), false)};
}

TPicture Face2() {
  TLayer l(kFace2.Width, kFace2.Height);
  l.Fill(Rgb(kBody));
  l.Rect(0, 0, l.Width(), kDialogHeader, Rgb(kBlue));
  // The rule ends at row 33, within the 40 header rows of the source.
  l.Rect(0, kDialogHeader, l.Width(), kDialogHeader + 1, Rgb(kBlueDark), 0.6);
  WindowFrame(l);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBody), false)};
}

enum class TState { Up, Hot, Disabled };

// Add and remove: a picture with a plus or minus badge above the caption, on the header.
TPicture HeaderButton(bool add, TState s) {
  TLayer l(120, 58);
  const TColor blue = Rgb(kBlue);
  // Only the hot face has a ground of its own; in the others the area around the drawing stays
  // olive and the header shows through.
  if (s == TState::Hot) {
    l.RoundRect(0, 0, 120, 58, 6, Rgb(kBlueLight));
    l.RoundFrame(0, 0, 120, 58, 6, 1, kWhiteC, 0.35);
  }
  const TColor ink = s == TState::Disabled ? Rgb(0x9DB3C7) : kWhiteC;
  l.RoundFrame(45, 6, 73, 28, 3, 2, ink);
  l.Polygon({{48, 25}, {55, 16}, {60, 22}, {63, 19}, {70, 25}}, ink);
  l.Circle(52.5, 12.5, 2.2, ink);
  l.Circle(73, 27, 8, ink);
  // The sign takes the colour of the ground behind the disc, so that it looks cut out of it.
  const TColor badge = s == TState::Hot ? Rgb(kBlueLight) : blue;
  l.Line(69, 27, 77, 27, 2.2, badge);
  // The upright stroke is the only difference between the two buttons.
  if (add) l.Line(73, 23, 73, 31, 2.2, badge);
  return {l.Width(), l.Height(), l.Flatten(blue, true)};
}

// Play and stop: a round glyph under the caption area, on the preview panel.
TPicture PlayButton(bool stop, TState s) {
  TLayer l(90, 82);
  // The hot ring has a radius of 25 and so reaches from row 31 to row 81, which leaves the rows
  // above free for the caption and just fits the height of 82.
  const double cx = 45, cy = 56;
  TColor fill = Rgb(kBlue), mark = kWhiteC;
  if (s == TState::Hot) {
    fill = Rgb(0x5F90BA);
    l.Ring(cx, cy, 25, 2.5, Rgb(kBlue), 0.35);
  } else if (s == TState::Disabled) {
    fill = Rgb(0xB3C0CC);
    mark = Rgb(0xE8EDF2);
  }
  l.Circle(cx, cy, 22, fill);
  if (stop)
    l.RoundRect(cx - 8, cy - 8, cx + 8, cy + 8, 2, mark);
  else
    l.Polygon({{cx - 7, cy - 12}, {cx - 7, cy + 12}, {cx + 13, cy}}, mark);
  // Soft edges are mixed with the panel colour, not the header's, because these buttons sit on the
  // preview panel.
  return {l.Width(), l.Height(), l.Flatten(Rgb(kPanel), true)};
}

// Save: a light pill with a download mark at the left; the window lays its label over it.
TPicture SaveButton(TState s) {
  TLayer l(120, 36);
  TColor fill = kWhiteC, frame = Rgb(kBlue), ink = Rgb(kBlue);
  if (s == TState::Hot) {
    fill = Rgb(0xE2EDF7);
    frame = Rgb(kBlueDark);
  } else if (s == TState::Disabled) {
    fill = Rgb(0xF2F4F6);
    frame = Rgb(0xB8C2CC);
    ink = Rgb(0xB8C2CC);
  }
  // The one-pixel border is what remains of this pill once the smaller one is laid over it; the
  // inner radius is one less, so the corners stay even.
  l.RoundRect(0, 0, 120, 36, 6, frame);
  l.RoundRect(1, 1, 119, 35, 5, fill);
  l.Line(19, 9, 19, 20, 2.2, ink);
  l.Polygon({{13.5, 17}, {24.5, 17}, {19, 23}}, ink);
  l.Line(12, 26, 26, 26, 2.2, ink);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBody), true)};
}

TPicture MinimizeButton(bool hot) {
  TLayer l(33, 20);
  if (hot) l.Rect(0, 0, 33, 20, Rgb(kBlueLight));
  // The lower edge at 12.5 half covers the second row, which gives a line one and a half pixels
  // thick.
  l.Rect(11, 11, 22, 12.5, kWhiteC);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBlue), true)};
}

// Serves the main window and the dialogs alike, since both have a title area in the same blue.
TPicture CloseButton(bool hot) {
  TLayer l(47, 20);
  if (hot) l.Rect(0, 0, 47, 20, Rgb(0xD9534F));
  // The two strokes cross at (23.5, 10), the middle of the face.
  l.Line(19, 5.5, 28, 14.5, 1.6, kWhiteC);
  l.Line(28, 5.5, 19, 14.5, 1.6, kWhiteC);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBlue), true)};
}

// The bracket from the middle of the width edit to the middle of the height edit, with a
// padlock on it.
TPicture Lock() {
  TLayer l(12, 36);
  const TColor blue = Rgb(kBlue);
  l.Rect(0, 4, 7, 6, blue);
  l.Rect(5, 4, 7, 30, blue);
  l.Rect(0, 28, 7, 30, blue);
  // The shackle: a ring around (6.5, 14.5) cut off at 16.5. The body is drawn later, from row 16
  // down, and hides its ends as well as the bracket behind it.
  l.Shape(2, 9, 11, 19, [](double x, double y) {
    const double d = TLayer::Sq(x - 6.5) + TLayer::Sq(y - 14.5);
    return y <= 16.5 && d <= 3.6 * 3.6 && d >= 2.3 * 2.3;
  }, blue);
  l.Rect(3.5, 14.5, 4.8, 17, blue);
  l.Rect(8.2, 14.5, 9.5, 17, blue);
  l.RoundRect(2, 16, 11, 23, 1.2, blue);
  // The keyhole, in the colour of the window body.
  l.Rect(6, 18, 7, 21, Rgb(kBody));
  // Not keyed: this picture is opaque and carries the window body colour as its ground.
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBody), false)};
}

// The progress panel: the theme blue with a light track around the bar.
TPicture Process() {
  TLayer l(271, 52);
  l.Fill(Rgb(kBlue));
  l.Rect(0, 0, 271, 1, Rgb(kBlueDark));
  l.Rect(0, 51, 271, 52, Rgb(kBlueDark));
  l.Rect(0, 0, 1, 52, Rgb(kBlueDark));
  l.Rect(270, 0, 271, 52, Rgb(kBlueDark));
  // One pixel larger on each side than the track drawn over it, so only a thin half-opaque border
  // remains visible.
  l.Rect(28, 26, 251, 41, Rgb(kBlueDark), 0.5);
  l.Rect(29, 27, 250, 40, Rgb(0xF7F5F8));
  // Three dots at x = 232, 240 and 248 that grow more opaque: 0.45, 0.70 and 0.95.
  for (int i = 0; i < 3; ++i) l.Circle(232 + i * 8, 15, 2, kWhiteC, 0.45 + 0.25 * i);
  return {l.Width(), l.Height(), l.Flatten(Rgb(kBlue), false)};
}

// The tick boxes drawn on the thumbnails (scaled to 16 x 16 there), on white.
TPicture Mark(bool checked) {
  TLayer l(16, 16);
  if (checked) {
    l.RoundRect(1, 1, 15, 15, 3, Rgb(kBlue));
    // Both strokes of the tick share the point (6.9, 11), where their round ends close the corner.
    l.Line(4.2, 8.2, 6.9, 11, 2, kWhiteC);
    l.Line(6.9, 11, 11.8, 5.2, 2, kWhiteC);
  } else {
    l.RoundRect(1, 1, 15, 15, 3, Rgb(0x8FA3B6));
    // The white inside is 1.2 pixels smaller on each side, which leaves the grey outline.
    l.RoundRect(2.2, 2.2, 13.8, 13.8, 2, kWhiteC);
  }
  return {l.Width(), l.Height(), l.Flatten(kWhiteC, false)};
}

TPicture Draw(const std::string& name) {
  if (name == "Face.dat") return Face();
  if (name == "Face2.dat") return Face2();
  const TState states[] = {TState::Up, TState::Hot, TState::Disabled};
  // Turns the face digit into a state: '1' is up, '2' hot and '3' disabled. Other digits would
  // index outside the array, so names in kSkinFiles must keep to these three.
  auto state = [&](char digit) { return states[digit - '1']; };
  // "SupBtn1_2.dat" has 13 characters, with the button's number at index 6 and the face at index
  // 8.
  if (name.rfind("SupBtn", 0) == 0 && name.size() == 13) {
    const char kind = name[6];
    const char face = name[8];
    switch (kind) {
      case '1': return HeaderButton(true, state(face));
      case '2': return HeaderButton(false, state(face));
      case '3': return PlayButton(false, state(face));
      case '5': return PlayButton(true, state(face));
      case '4': return SaveButton(state(face));
      case '6': return MinimizeButton(face == '2');
      case '7':
      case '8': return CloseButton(face == '2');
    }
  }
  if (name == "Lock.dat") return Lock();
  if (name == "Process.dat") return Process();
  if (name == "SupChecked_1.dat") return Mark(true);
  if (name == "SupChecked_2.dat") return Mark(false);
  // An unknown name gives an empty picture, whose size cannot match the listed one, so main stops
  // with a message.
  return {0, 0, {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code ec;
  // The error code overload does not throw. A folder that could not be created shows up as a
  // failed write below.
  std::filesystem::create_directories(dir, ec);
  for (const TSkinFile& file : kSkinFiles) {
    const TPicture pic = Draw(file.Name);
    // Catches a drawing and its kSkinFiles entry drifting apart. The first problem ends the run
    // with code 1, and files written before it stay in the folder.
    if (pic.w != file.Width || pic.h != file.Height) {
      std::fprintf(stderr, "%s: drawn %dx%d, listed %dx%d\n", file.Name, pic.w, pic.h, file.Width, file.Height);
      return 1;
    }
    if (!WriteBmp(dir / file.Name, pic)) {
      std::fprintf(stderr, "cannot write %s\n", (dir / file.Name).string().c_str());
      return 1;
    }
  }
  return 0;
}
