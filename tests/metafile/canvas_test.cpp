// The metafile drawing canvas, checked on the pixels it produces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "imaging/formats/metafile_canvas.h"

// Fontconfig keeps a few hundred bytes of its configuration unreachable for the life of the
// process once text is drawn; leak checks of this executable ignore that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace vantrel {
namespace {

// Draws on small metafile canvases, copies the result into a bitmap and compares single pixels or
// counts of one colour with values worked out by hand. A typical test makes a white canvas,
// selects a brush and pen through UseSolid, sets the mapping, clip or mode under test, draws, and
// then takes a Picture to read from. A Picture is a copy of the moment, so drawing after it needs
// a new one. The last tests turn from exact pixels to extreme input and to the work limit, where
// the point is that calls return and the canvas can still be copied.
constexpr TBGR kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

struct Picture {
  TIEBitmap bitmap;
  explicit Picture(const TMetaCanvas& canvas) { EXPECT_TRUE(canvas.CopyTo(bitmap)); }
  TBGR At(int x, int y) const { return bitmap.BGRAt(x, y); }
  // The box is half open: column x1 and row y1 are not counted, so its area is (x1 - x0) * (y1 -
  // y0), and neighbouring boxes share no pixel. Nothing is clipped here, so callers keep the box
  // inside the bitmap.
  int Count(TBGR c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == c;
    return n;
  }
  int Count(TBGR c) const { return Count(c, 0, 0, bitmap.Width(), bitmap.Height()); }
};

// Selects a solid brush and a pen, by default the null pen, so that a shape paints its brush
// colour alone and pixel counts are not disturbed by an outline. It sets the object table to two
// slots, so a test that needs more objects must set up its own table.
void UseSolid(TMetaCanvas& c, TBGR brush, int penStyle = kPsNull, TBGR pen = kBlack) {
  c.SetTableSize(2);
  // Both slots are freed first because an add takes a free slot and returns -1 when there is none.
  c.DeleteObject(0), c.DeleteObject(1);
  TMetaBrush b;
  b.color = brush;
  c.SelectObject(c.AddBrush(b));
  TMetaPen p;
  p.style = penStyle, p.color = pen;
  c.SelectObject(c.AddPen(p));
}

// Colours are compared as text so that a failure prints readable numbers: kRed, stored blue first
// as {0, 0, 255}, shows as (255,0,0).
std::string Name(TBGR c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
// x and y are evaluated twice, once for the pixel and once for the message, so pass no expressions
// with side effects. A braced colour must stand in its own parentheses, or the preprocessor splits
// it at its commas.
#define EXPECT_COLOUR(pic, x, y, c) EXPECT_EQ(Name((pic).At(x, y)), Name(c)) << "at " << (x) << "," << (y)

TEST(MetaCanvas, SizeOutsideRangeIsNotOk) {
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {8001, 10}, {10, -5}}) {
    TMetaCanvas c(w, h, kWhite);
    EXPECT_FALSE(c.Ok()) << w << "x" << h;
    c.Rectangle({0, 0, 5, 5});  // a no-op, not a crash
    TIEBitmap b;
    EXPECT_FALSE(c.CopyTo(b));
  }
  // The widest accepted size, next to the refused 8001 above. One row keeps the bitmap small, and
  // reading its last column shows that the background fill reaches the end.
  TMetaCanvas c(8000, 1, kGreen);
  ASSERT_TRUE(c.Ok());
  EXPECT_COLOUR(Picture(c), 7999, 0, kGreen);
}

// A rectangle given in window units lands where the mapping puts it.
TEST(MetaCanvas, MapModesPlaceTheRectangle) {
  struct Case {
    const char* name;
    int mode;
    TMetaPoint windowOrg, windowExt;
    double viewportExt;
    int inX, inY, outX, outY;  // a pixel inside the mapped rectangle and one outside it
  };
  // Logical rectangle (10,10)-(50,50); viewport 200 x 200 at the origin.
  const Case cases[] = {
      {"anisotropic scales by 2", kMmAnisotropic, {0, 0}, {100, 100}, 200, 60, 60, 110, 110},
      {"negative y extent flips", kMmAnisotropic, {0, 100}, {100, -100}, 200, 60, 140, 60, 60},
      {"window origin shifts", kMmAnisotropic, {-50, 0}, {100, 100}, 200, 150, 60, 60, 60},
      {"isotropic keeps aspect", kMmIsotropic, {0, 0}, {100, 50}, 200, 90, 90, 110, 60},
      {"zero extents count as one", kMmAnisotropic, {0, 0}, {0, 0}, 0, 30, 30, 60, 60},
      {"text mode ignores extents", kMmText, {0, 0}, {1000, 1000}, 200, 30, 30, 60, 60},
  };
  // Example for the flipped row: y 10 maps to (10 - 100) * 200 / -100 = 180 and y 50 to 100, so
  // the rectangle covers rows 100 to 180. Pixel (60,140) is inside it and (60,60), which an
  // unflipped mapping would paint, stays white.
  for (const Case& k : cases) {
    TMetaCanvas c(200, 200, kWhite);
    UseSolid(c, kBlue);
    c.SetMapMode(k.mode);
    c.SetWindowOrg(k.windowOrg.x, k.windowOrg.y);
    c.SetWindowExt(k.windowExt.x, k.windowExt.y);
    // In the isotropic row the axes alone would scale by 200 / 100 = 2 and 200 / 50 = 4. The
    // smaller factor must serve both, giving 20 to 100 each way; with 4 the rectangle would run
    // from 40 to 200 and cover the outside pixel (110,60).
    c.SetViewportExt(k.viewportExt, k.viewportExt);
    c.Rectangle({10, 10, 50, 50});
    Picture pic(c);
    EXPECT_EQ(Name(pic.At(k.inX, k.inY)), Name(kBlue)) << k.name;
    EXPECT_EQ(Name(pic.At(k.outX, k.outY)), Name(kWhite)) << k.name;
  }
}

TEST(MetaCanvas, MetricModeHasYUpAndDeviceToPictureScales) {
  TMetaCanvas c(100, 100, kWhite);
  UseSolid(c, kBlue);
  c.SetDeviceToPicture(0.5, 0.5, 0, 0);
  c.SetDeviceResolution(1, 1);   // a pixel a millimetre
  c.SetMapMode(kMmLoMetric);     // 0.1 mm units, y up
  c.SetViewportOrg(0, 100);      // device y 100 = picture y 50
  c.Rectangle({0, 0, 400, 200}); // 40 x 20 device pixels above the origin
  Picture pic(c);
  // The rectangle spans device x 0 to 40 and y 80 to 100, which the factor 0.5 turns into picture
  // x 0 to 20 and y 40 to 50. With y down it would cover rows 50 to 60 instead, and the check at
  // (10,55) would fail.
  EXPECT_COLOUR(pic, 10, 45, kBlue);
  EXPECT_COLOUR(pic, 25, 45, kWhite);
  EXPECT_COLOUR(pic, 10, 55, kWhite);
}

TEST(MetaCanvas, FillThenStrokeWithNullPenAndBrush) {
  struct Case {
    const char* name;
    int penStyle;
    bool nullBrush;
    TBGR inside, edge;
  };
  const Case cases[] = {{"pen and brush", kPsSolid, false, kBlue, kRed},
                        {"null pen", kPsNull, false, kBlue, kBlue},
                        {"null brush", kPsSolid, true, kWhite, kRed}};
  for (const Case& k : cases) {
    TMetaCanvas c(40, 40, kWhite);
    UseSolid(c, kBlue, k.penStyle, kRed);
    // Stock object 5 is the null brush. It replaces the blue brush only; the red pen stays
    // selected, so the outline is still drawn.
    if (k.nullBrush) c.SelectStockObject(5);
    c.Rectangle({10, 10, 30, 30});
    Picture pic(c);
    EXPECT_EQ(Name(pic.At(20, 20)), Name(k.inside)) << k.name;
    // With the null pen the fill itself reaches column 10 and row 10, so the edge takes the brush
    // colour there instead of staying white.
    EXPECT_EQ(Name(pic.At(10, 20)), Name(k.edge)) << k.name;
    EXPECT_EQ(Name(pic.At(20, 10)), Name(k.edge)) << k.name;
    EXPECT_EQ(Name(pic.At(5, 5)), Name(kWhite)) << k.name;
  }
}

TEST(MetaCanvas, PolyFillModeDecidesTheStarCentre) {
  // A five-pointed star drawn in one stroke: its centre is covered twice.
  std::vector<TMetaPoint> star;
  for (int i = 0; i < 5; ++i) {
    // Each step turns 144 degrees and so skips a corner, which makes the edges cross. The first
    // angle points up, since y grows downwards, and puts a tip at (50,5).
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({50 + 45 * std::cos(a), 50 + 45 * std::sin(a)});
  }
  for (int mode : {kAlternate, kWinding}) {
    TMetaCanvas c(100, 100, kWhite);
    UseSolid(c, kBlue);
    c.SetPolyFillMode(mode);
    c.Polygon(star.data(), star.size());
    Picture pic(c);
    // The outline winds twice round the centre. Two is even, so alternate mode leaves a hole, and
    // not zero, so winding mode fills it. The tip is wound once and is filled in both modes.
    EXPECT_COLOUR(pic, 50, 52, mode == kWinding ? kBlue : kWhite);
    EXPECT_COLOUR(pic, 50, 10, kBlue);  // a point of the star
  }
}

TEST(MetaCanvas, HatchedBrushUsesBackgroundModeAndColour) {
  for (int mode : {kOpaque, kTransparent}) {
    TMetaCanvas c(64, 64, kWhite);
    c.SetTableSize(1);
    TMetaBrush b;
    b.style = kBsHatched, b.hatch = 5, b.color = kRed;
    c.SelectObject(c.AddBrush(b));
    // Stock object 8 is the null pen. Without an outline the counts below see the brush alone.
    c.SelectStockObject(8);
    c.SetBkColor(kGreen);
    c.SetBkMode(mode);
    c.Rectangle({0, 0, 32, 32});
    Picture pic(c);
    // A lower bound instead of an exact count, so that the spacing of the hatch lines is not fixed
    // by this test. The gaps must then show the background colour in opaque mode and the untouched
    // white in transparent mode.
    EXPECT_GT(pic.Count(kRed, 0, 0, 32, 32), 64);
    EXPECT_EQ(pic.Count(kGreen, 0, 0, 32, 32) > 0, mode == kOpaque);
    EXPECT_EQ(pic.Count(kWhite, 0, 0, 32, 32) > 0, mode == kTransparent);
    EXPECT_EQ(pic.Count(kWhite, 32, 32, 64, 64), 32 * 32);
  }
}

TEST(MetaCanvas, PieRunsCounterClockwiseFromStartToEnd) {
  TMetaCanvas c(100, 100, kWhite);
  UseSolid(c, kBlue);
  // From the radial to the right to the radial upwards: the upper-right quarter.
  c.Pie({0, 0, 100, 100}, {100, 50}, {50, 0});
  Picture pic(c);
  // The radials leave the centre (50,50). Run clockwise, the same two points would give the other
  // three quarters and all three checks would fail.
  EXPECT_COLOUR(pic, 70, 30, kBlue);
  EXPECT_COLOUR(pic, 30, 30, kWhite);
  EXPECT_COLOUR(pic, 70, 70, kWhite);
  // Equal radials draw the whole ellipse.
  TMetaCanvas whole(100, 100, kWhite);
  UseSolid(whole, kBlue);
  whole.Pie({0, 0, 100, 100}, {100, 50}, {100, 50});
  Picture all(whole);
  EXPECT_COLOUR(all, 30, 70, kBlue);
  EXPECT_COLOUR(all, 2, 2, kWhite);
}

TEST(MetaCanvas, RestoreDcBringsBackMappingAndObjects) {
  TMetaCanvas c(100, 100, kWhite);
  c.SetTableSize(3);
  auto brush = [&](TBGR colour) {
    TMetaBrush b;
    b.color = colour;
    return c.AddBrush(b);
  };
  const int red = brush(kRed), green = brush(kGreen), blue = brush(kBlue);
  c.SelectStockObject(8);
  c.SelectObject(red);
  c.SaveDC();  // 1: red, MM_TEXT
  c.SelectObject(green);
  c.SetMapMode(kMmAnisotropic);
  c.SetWindowExt(10, 10);
  c.SetViewportExt(100, 100);
  c.SaveDC();  // 2: green, scaled by 10
  c.SelectObject(blue);
  // A positive number names a saved level and a negative one counts back from the top. Two levels
  // exist here, so 7 and -3 name none; had either restored anything, the next rectangle would not
  // be blue.
  c.RestoreDC(7);   // out of range: ignored
  c.RestoreDC(-3);  // too many: ignored
  c.Rectangle({0, 0, 1, 1});
  c.RestoreDC(-1);  // back to green, still scaled
  c.Rectangle({2, 0, 3, 1});
  c.RestoreDC(1);   // back to red and MM_TEXT
  // In text mode this lands at (50,50). Under a leftover scale of 10 it would start at 500, off
  // the canvas, so the red pixel shows that the mapping came back along with the brush.
  c.Rectangle({50, 50, 60, 60});
  c.DeleteObject(red);  // what is selected stays selected
  c.Rectangle({70, 70, 80, 80});
  Picture pic(c);
  EXPECT_COLOUR(pic, 5, 5, kBlue);
  EXPECT_COLOUR(pic, 25, 5, kGreen);
  EXPECT_COLOUR(pic, 55, 55, kRed);
  EXPECT_COLOUR(pic, 75, 75, kRed);
  EXPECT_COLOUR(pic, 45, 5, kWhite);
}

// Pens, fonts, brushes and placeholders share one numbering. Three adds fill slots 0 to 2, the
// fourth gets -1, and deleting slot 1 makes 1 the next number handed out, even to another kind of
// object.
TEST(MetaCanvas, ObjectTableUsesLowestFreeSlotAndStockNumbers) {
  TMetaCanvas c(20, 20, kWhite);
  EXPECT_EQ(c.AddPen({}), -1);  // no table yet
  c.SetTableSize(3);
  EXPECT_EQ(c.AddPen({}), 0);
  EXPECT_EQ(c.AddFont({}), 1);
  EXPECT_EQ(c.AddPlaceholder(), 2);
  EXPECT_EQ(c.AddBrush({}), -1);
  c.DeleteObject(1);
  EXPECT_EQ(c.AddBrush({}), 1);
  c.PutPen(7, {});       // outside the table: ignored
  c.SelectObject(2);     // a placeholder selects nothing
  c.SelectObject(-4);
  c.SelectStockObject(3);  // DKGRAY_BRUSH
  c.SelectStockObject(8);  // NULL_PEN
  c.SelectStockObject(99);
  c.Rectangle({0, 0, 10, 10});
  // Dark grey shows that the unknown stock number 99, selected last, left the earlier brush in
  // place.
  EXPECT_COLOUR(Picture(c), 5, 5, (TBGR{64, 64, 64}));
}

TEST(MetaCanvas, ClipRectanglesRestrictPainting) {
  TMetaCanvas c(40, 40, kWhite);
  UseSolid(c, kBlue);
  c.IntersectClipRect({10, 10, 30, 30});
  c.ExcludeClipRect({15, 15, 20, 20});
  c.PatBlt({0, 0, 40, 40}, 0x00F00021);
  Picture pic(c);
  EXPECT_EQ(pic.Count(kBlue), 20 * 20 - 5 * 5);
  EXPECT_COLOUR(pic, 10, 10, kBlue);
  EXPECT_COLOUR(pic, 17, 17, kWhite);
  EXPECT_COLOUR(pic, 30, 30, kWhite);

  // Device rectangles: OR adds, DIFF removes, COPY replaces, reset lifts it.
  TMetaCanvas d(40, 40, kWhite);
  UseSolid(d, kBlue);
  // These clip rectangles are in device pixels, and each side doubles in the picture: a 5 x 5
  // rectangle covers 10 x 10 = 100 pixels and the removed 2 x 2 corner 4 x 4 = 16.
  d.SetDeviceToPicture(2, 2, 0, 0);
  d.SelectClipRects({{0, 0, 5, 5}}, kRgnCopy);
  d.SelectClipRects({{10, 10, 15, 15}}, kRgnOr);
  d.SelectClipRects({{0, 0, 2, 2}}, kRgnDiff);
  d.PatBlt({0, 0, 40, 40}, 0x00F00021);
  // Becomes 2 x 2 picture pixels inside the corner just removed, so the four black pixels do not
  // reduce the blue count of 184.
  d.SelectClipRects({{0, 0, 1, 1}}, kRgnCopy);
  d.PatBlt({0, 0, 40, 40}, 0x00000042);  // BLACKNESS
  Picture pd(d);
  EXPECT_EQ(pd.Count(kBlue), 100 + 100 - 16);
  EXPECT_EQ(pd.Count(kBlack), 4);
  d.ResetClip();
  d.PatBlt({0, 0, 20, 20}, 0x00FF0062);  // WHITENESS over everything
  EXPECT_EQ(Picture(d).Count(kWhite), 40 * 40);
}

TEST(MetaCanvas, PathBracketDrawsOnlyWhenFilled) {
  TMetaCanvas c(40, 40, kWhite);
  UseSolid(c, kBlue, kPsSolid, kRed);
  c.BeginPath();
  c.Rectangle({5, 5, 20, 20});
  c.MoveTo({25, 5});
  c.LineTo({35, 5});
  c.LineTo({35, 15});
  c.CloseFigure();
  c.EndPath();
  EXPECT_EQ(Picture(c).Count(kWhite), 40 * 40);
  // Filling uses up the recorded path, which is why the StrokePath below has nothing to draw
  // although a solid red pen is selected.
  c.FillPath();
  Picture pic(c);
  EXPECT_COLOUR(pic, 10, 10, kBlue);
  EXPECT_COLOUR(pic, 33, 8, kBlue);  // inside the closed triangle
  EXPECT_EQ(pic.Count(kRed), 0);     // filling does not stroke
  c.StrokePath();                    // the path is gone after FillPath
  EXPECT_EQ(Picture(c).Count(kRed), 0);

  c.BeginPath();
  c.Ellipse({0, 0, 40, 40});
  c.EndPath();
  // The path becomes the clip without being painted. The corner pixel (1,1) lies within its
  // bounding box but outside the ellipse, so it shows that the curve clips and not the box.
  c.SelectClipPath(kRgnCopy);
  c.PatBlt({0, 0, 40, 40}, 0x00000042);
  Picture clipped(c);
  EXPECT_COLOUR(clipped, 20, 20, kBlack);
  EXPECT_COLOUR(clipped, 1, 1, kWhite);
}

// A 2 x 2 24-bit DIB: top-left red, top-right green, bottom-left blue, bottom-right black.
std::vector<uint8_t> DibInfo(int32_t height, uint16_t bits = 24) {
  std::vector<uint8_t> info(40, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&info[at], &v, 4); };
  // Size, width and height of the header. A negative height marks rows stored top first; the cast
  // keeps its bit pattern, so -2 is written as 0xFFFFFFFE. The copy uses host byte order, which
  // has to be little-endian.
  put32(0, 40), put32(4, 2), put32(8, uint32_t(height));
  info[12] = 1, info[14] = uint8_t(bits);
  return info;
}
std::vector<uint8_t> DibBits(bool topDown) {
  // Rows padded to 8 bytes, blue-green-red.
  const std::vector<uint8_t> top = {0, 0, 255, 0, 255, 0, 0, 0}, bottom = {255, 0, 0, 0, 0, 0, 0, 0};
  // The two row orders describe the same picture, so the drawing test expects the same pixels from
  // both.
  std::vector<uint8_t> bits = topDown ? top : bottom;
  const auto& second = topDown ? bottom : top;
  bits.insert(bits.end(), second.begin(), second.end());
  return bits;
}

TEST(MetaCanvas, DrawDibScalesTheSourceIntoDest) {
  for (bool topDown : {false, true}) {
    TMetaCanvas c(40, 40, kWhite);
    const auto info = DibInfo(topDown ? -2 : 2);
    const auto bits = DibBits(topDown);
    c.DrawDib(info.data(), info.size(), bits.data(), bits.size(), {10, 10, 30, 30}, {0, 0, 2, 2}, 0x00CC0020);
    Picture pic(c);
    EXPECT_COLOUR(pic, 12, 12, kRed);
    EXPECT_COLOUR(pic, 27, 12, kGreen);
    // Enlarged pixels keep hard edges: no blend where red meets green.
    EXPECT_COLOUR(pic, 19, 12, kRed);
    EXPECT_COLOUR(pic, 20, 12, kGreen);
    EXPECT_COLOUR(pic, 12, 27, kBlue);
    EXPECT_COLOUR(pic, 27, 27, kBlack);
    EXPECT_COLOUR(pic, 8, 8, kWhite);
    EXPECT_COLOUR(pic, 31, 31, kWhite);
  }
  // A source rectangle of one pixel, mirrored by a negative destination width.
  TMetaCanvas c(40, 40, kWhite);
  const auto info = DibInfo(2);
  const auto bits = DibBits(false);
  // Left 30 and right 10 make the width negative. The source pixel at x 1, y 0 is the top-right
  // one, green, although this DIB stores its bottom row first: source rows count from the top, and
  // counting from the bottom would give black.
  c.DrawDib(info.data(), info.size(), bits.data(), bits.size(), {30, 0, 10, 10}, {1, 0, 2, 1}, 0x00CC0020);
  c.DrawDib(info.data(), info.size(), bits.data(), bits.size(), {0, 20, 10, 30}, {5, 5, 9, 9}, 0x00CC0020);
  Picture pic(c);
  EXPECT_COLOUR(pic, 20, 5, kGreen);
  EXPECT_COLOUR(pic, 5, 25, kWhite);  // source outside the DIB: nothing
}

TEST(MetaCanvas, BrokenDibsDrawNothingOrWhatDecodes) {
  TMetaCanvas c(40, 40, kWhite);
  const auto info = DibInfo(2);
  const auto bits = DibBits(false);
  // Eight bytes hold only the size and width fields, while the size field still claims 40.
  const std::vector<uint8_t> shortInfo(info.begin(), info.begin() + 8);
  c.DrawDib(shortInfo.data(), shortInfo.size(), bits.data(), bits.size(), {0, 0, 40, 40}, {0, 0, 2, 2}, 0x00CC0020);
  auto badBits = DibInfo(2, 13);
  c.DrawDib(badBits.data(), badBits.size(), bits.data(), bits.size(), {0, 0, 40, 40}, {0, 0, 2, 2}, 0x00CC0020);
  auto huge = DibInfo(2);
  // At 3 bytes a pixel one row would need 3 GiB, and its length in bits no longer fits 32 bits.
  // Such a header has to be refused before its size is used.
  const int32_t big = 1 << 30;
  std::memcpy(&huge[4], &big, 4);
  c.DrawDib(huge.data(), huge.size(), bits.data(), bits.size(), {0, 0, 40, 40}, {0, 0, 2, 2}, 0x00CC0020);
  EXPECT_EQ(Picture(c).Count(kWhite), 40 * 40);
  // Bits cut short: the reader fills in the rest, drawing does not fail.
  c.DrawDib(info.data(), info.size(), bits.data(), 3, {0, 0, 40, 40}, {0, 0, 2, 2}, 0x00CC0020);
  EXPECT_LT(Picture(c).Count(kWhite), 40 * 40);
}

TEST(MetaCanvas, PatternBrushRepeatsItsDib) {
  TMetaCanvas c(40, 40, kWhite);
  c.SetTableSize(2);
  TMetaBrush b;
  b.style = kBsDibPatternPt;
  b.dib = DibInfo(2);
  const auto bits = DibBits(false);
  // The pattern is one packed block, with the pixel rows directly after the header.
  b.dib.insert(b.dib.end(), bits.begin(), bits.end());
  const int index = c.AddBrush(b);
  c.FillRectWithBrush({0, 0, 40, 40}, index);
  c.FillRectWithBrush({0, 0, 40, 40}, 1);  // an empty slot: ignored
  Picture pic(c);
  EXPECT_COLOUR(pic, 0, 0, kRed);
  // The 2 x 2 tile starts at the picture origin, so odd x with even y takes its top-right pixel.
  // Each tile pixel covers a quarter of the 1600 pixels, hence 400 black ones.
  EXPECT_COLOUR(pic, 11, 10, kGreen);
  EXPECT_COLOUR(pic, 20, 21, kBlue);
  EXPECT_EQ(pic.Count(kBlack), 400);
}

TEST(MetaCanvas, TextDrawsInsideItsBox) {
  struct Case {
    const char* name;
    int align;
    int bkMode;
    int x0, y0, x1, y1;  // where the text must be, given at (100, 40)
  };
  const Case cases[] = {{"top left", 0, kTransparent, 100, 40, 200, 65},
                        {"right baseline", kTaRight | kTaBaseline, kTransparent, 0, 15, 100, 45},
                        {"centred bottom opaque", kTaCenter | kTaBottom, kOpaque, 50, 10, 150, 40}};
  for (const Case& k : cases) {
    TMetaCanvas c(200, 80, kWhite);
    c.SetTableSize(1);
    TMetaFont f;
    // As in a Windows LOGFONT, a negative height asks for the character height without internal
    // leading.
    f.height = -20;
    c.SelectObject(c.AddFont(f));
    c.SetTextColor(kBlue);
    c.SetBkColor(kGreen);
    c.SetBkMode(k.bkMode);
    c.SetTextAlign(k.align);
    c.TextOut({100, 40}, U"HHHH\u00e9\n", nullptr, nullptr, nullptr);
    Picture pic(c);
    const int inside = pic.Count(kBlue, k.x0, k.y0, k.x1, k.y1);
    EXPECT_GT(inside, 40) << k.name;
    // Equal counts mean that no pure blue pixel lies outside the box. Blended edge pixels would be
    // missed by both counts.
    EXPECT_EQ(pic.Count(kBlue), inside) << k.name;
    EXPECT_EQ(pic.Count(kGreen) > 0, k.bkMode == kOpaque) << k.name;
  }
}

TEST(MetaCanvas, TextAdvancesTheCurrentPositionAndHonoursDx) {
  TMetaCanvas c(300, 60, kWhite);
  c.SetTableSize(1);
  TMetaFont f;
  f.height = -20;
  c.SelectObject(c.AddFont(f));
  c.SetBkMode(kTransparent);
  c.SetTextAlign(kTaUpdateCp);
  c.MoveTo({10, 10});
  // The point given here is not used: in this alignment mode text starts at the current position
  // (10,10) and moves its x to the end of the text.
  c.TextOut({0, 0}, U"II", nullptr, nullptr, nullptr);
  EXPECT_GT(c.CurrentPosition().x, 12);
  EXPECT_EQ(c.CurrentPosition().y, 10);
  c.SetTextAlign(0);
  // Advances from one character to the next, replacing the font's own: the letters start at x 50,
  // 150 and 250, and the empty strip from 70 to 140 proves the gap.
  const double dx[] = {100, 100, 0};
  c.TextOut({50, 30}, U"III", dx, nullptr, nullptr);
  Picture pic(c);
  EXPECT_GT(pic.Count(kBlack, 45, 30, 65, 60), 0);
  EXPECT_GT(pic.Count(kBlack, 145, 30, 165, 60), 0);
  EXPECT_GT(pic.Count(kBlack, 245, 30, 265, 60), 0);
  EXPECT_EQ(pic.Count(kBlack, 70, 30, 140, 60), 0);
}

// Values no sane metafile holds: every call returns, nothing crashes.
TEST(MetaCanvas, HostileValuesFinish) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::vector<TMetaPoint> many(100000);
  // Multiplying by primes scatters the points over a 1000 x 1000 area, the same way on each run,
  // so consecutive points are mostly far apart and the edges cross heavily.
  for (size_t i = 0; i < many.size(); ++i) many[i] = {double((i * 7919) % 1000), double((i * 104729) % 1000)};
  const std::vector<std::pair<const char*, std::function<void(TMetaCanvas&)>>> cases = {
      {"nan points", [&](TMetaCanvas& c) { TMetaPoint p[3] = {{nan, 0}, {5, 5}, {0, 9}}; c.Polygon(p, 3); }},
      {"infinite rect", [&](TMetaCanvas& c) { c.Ellipse({-inf, 0, inf, 10}); }},
      {"1e300 coordinates", [&](TMetaCanvas& c) { c.Rectangle({-1e300, -1e300, 1e300, 50}); }},
      {"far line through the picture", [&](TMetaCanvas& c) { c.MoveTo({-1e9, 50}); c.LineTo({1e9, 51}); }},
      {"far curve", [&](TMetaCanvas& c) { TMetaPoint p[4] = {{-1e12, 0}, {1e12, 1e12}, {-1e12, 1e12}, {50, 50}}; c.PolyBezier(p, 4); }},
      {"zero extents", [&](TMetaCanvas& c) {
         c.SetMapMode(kMmIsotropic), c.SetWindowExt(0, 0), c.SetViewportExt(0, 0);
         c.Ellipse({0, 0, 10, 10});
       }},
      {"nan transform", [&](TMetaCanvas& c) { const double m[6] = {nan, 0, 0, 1, 0, 0}; c.SetWorldTransform(m); c.Pie({0, 0, 9, 9}, {1, 1}, {2, 2}); }},
      {"huge pen", [&](TMetaCanvas& c) { c.SetTableSize(1); c.SelectObject(c.AddPen({kPsSolid | 0x2000, 1e12, kRed})); c.Polyline(many.data(), 50); }},
      {"huge font", [&](TMetaCanvas& c) { c.SetTableSize(1); TMetaFont f; f.height = -1e9; c.SelectObject(c.AddFont(f)); c.TextOut({0, 0}, U"W", nullptr, nullptr, nullptr); }},
      {"nan dx", [&](TMetaCanvas& c) { const double dx[] = {nan, inf}; c.TextOut({0, 0}, U"AB", dx, nullptr, nullptr); }},
      {"dotted 1e7 line", [&](TMetaCanvas& c) { c.SetTableSize(1); c.SelectObject(c.AddPen({kPsDot, 0, kRed})); c.MoveTo({-5e6, 10}); c.LineTo({5e6, 20}); }},
      {"dotted far diagonal", [&](TMetaCanvas& c) { c.SetTableSize(1); c.SelectObject(c.AddPen({kPsDashDotDot, 0, kRed})); c.MoveTo({-1e9, -1e9}); c.LineTo({1e9, 1e9}); }},
      {"100k-point polygon", [&](TMetaCanvas& c) { c.SetPolyFillMode(kWinding); c.Polygon(many.data(), many.size()); }},
      {"100k-point dashed polyline", [&](TMetaCanvas& c) { c.SetTableSize(1); c.SelectObject(c.AddPen({kPsDash, 3, kRed})); c.Polyline(many.data(), many.size()); }},
      {"deep save stack", [&](TMetaCanvas& c) { for (int i = 0; i < 5000; ++i) c.SaveDC(); c.RestoreDC(1); c.RestoreDC(-1); }},
      {"many clip rects", [&](TMetaCanvas& c) {
         // 97 and 89 have no common factor, so the pair of remainders repeats only after 8633
         // steps and the 3000 one-pixel holes are all different.
         for (int i = 0; i < 3000; ++i) c.ExcludeClipRect({double(i % 97), double(i % 89), double(i % 97 + 1), double(i % 89 + 1)});
         c.Rectangle({0, 0, 100, 100});
       }},
      {"unbalanced path", [&](TMetaCanvas& c) { c.EndPath(); c.FillPath(); c.BeginPath(); c.Polygon(many.data(), many.size()); c.StrokeAndFillPath(); c.SelectClipPath(kRgnAnd); c.CloseFigure(); }},
  };
  for (const auto& [name, draw] : cases) {
    SCOPED_TRACE(name);
    TMetaCanvas c(1000, 1000, kWhite);
    draw(c);
    // One more ordinary call and a copy check that the canvas is still usable. No pixels are
    // compared, since the cases are only required to finish.
    c.Rectangle({0, 0, 3, 3});
    TIEBitmap out;
    EXPECT_TRUE(c.CopyTo(out));
  }
}

TEST(MetaCanvas, WorkLimitStopsDrawing) {
  TMetaCanvas c(100, 100, kWhite);
  UseSolid(c, kBlue);
  c.SetWorkLimit(30000);
  c.Rectangle({0, 0, 100, 100});  // 10000 pixels and a few rows
  c.Rectangle({0, 0, 100, 100});
  // Two fills cost a little over 20000, still under 30000. The third takes the total past the
  // limit.
  EXPECT_FALSE(c.BudgetExhausted());
  c.Rectangle({0, 0, 100, 100});
  c.Rectangle({0, 0, 100, 100});
  EXPECT_TRUE(c.BudgetExhausted());
  // Stock object 4 is the black brush. The pixel staying blue shows that the next rectangle was
  // not drawn.
  c.SelectStockObject(4);
  c.Rectangle({0, 0, 10, 10});  // refused
  EXPECT_COLOUR(Picture(c), 5, 5, kBlue);

  // The default limit lets a metafile fill its picture many times.
  TMetaCanvas d(100, 100, kWhite);
  UseSolid(d, kBlue);
  for (int i = 0; i < 1000; ++i) d.Rectangle({0, 0, 100, 100});
  EXPECT_FALSE(d.BudgetExhausted());
  EXPECT_GT(d.WorkSpent(), uint64_t(1000) * 10000);
}

// Polygons whose edges all cross each other cost far more than their area: the default limit
// stops a few dozen of them on a small picture.
TEST(MetaCanvas, CrossingEdgesExhaustTheDefaultLimit) {
  TMetaCanvas c(300, 300, kWhite);
  UseSolid(c, kBlue);
  std::vector<TMetaPoint> zigzag(15000);
  // The remainders by 300 and 293 repeat together only after 87900 steps, so all 15000 corners
  // differ and long edges run across the whole picture.
  for (size_t i = 0; i < zigzag.size(); ++i) zigzag[i] = {double((i * 7919) % 300), double((i * 104729) % 293)};
  // Fifty fills of all 90000 pixels would be 4.5 million, less than the 10 million the test above
  // paints within the default limit, so it is the crossings that have to be charged for.
  for (int i = 0; i < 50 && !c.BudgetExhausted(); ++i) c.Polygon(zigzag.data(), zigzag.size());
  EXPECT_TRUE(c.BudgetExhausted());
}

}  // namespace
}  // namespace vantrel
