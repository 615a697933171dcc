// The EMF record player: header checks, the frame-to-picture mapping, the drawing records, and
// malformed records that must stop or be skipped without reading outside the data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emf_fixtures.h"
#include "imaging/core/imageio.h"
#include "imaging/formats/emf_text.h"
#include "imaging/formats/metafile_player.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

using namespace emf;

// Plays small metafiles built in memory with the Emf fixture builder and judges them by the
// returned TMetafilePlay value and by the colour of a few pixels. Play runs PlayEmf on a white
// canvas and hands back the result with a bitmap copy, which ExpectProbes compares with expected
// points, so a white probe means nothing was drawn there. Most tests loop over a table of cases
// whose lambdas append the records under test between a common setup and a common check. Record
// order matters: an object is created, then selected, then drawn with. The UTF-16 test calls the
// decoder directly, and the load test goes through a file and TImageIO.
constexpr TBGR kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0},
               kYellow{0, 255, 255};
// The same colours as EMF records store them, with red in the low byte. TBGR lists blue first, so
// red is {0, 0, 255} there and 0x0000FF here; the two sets are not interchangeable.
constexpr uint32_t kRedRef = 0x0000FF, kBlueRef = 0xFF0000, kGreenRef = 0x00FF00;

// The bitmap sits behind a pointer so that Played can be returned by value whether or not
// TIEBitmap itself can be moved.
struct Played {
  TMetafilePlay result = TMetafilePlay::NotMetafile;
  std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
  TBGR At(int x, int y) const { return bitmap->BGRAt(x, y); }
};

// A workLimit of 0 leaves the canvas's own limit in place. The canvas is copied out whatever
// PlayEmf returned, because the tests of broken files probe what was drawn before playback
// stopped.
Played Play(const Bytes& bytes, int width = 100, int height = 100, uint64_t workLimit = 0) {
  Played p;
  TMetaCanvas canvas(width, height, kWhite);
  if (workLimit) canvas.SetWorkLimit(workLimit);
  p.result = PlayEmf(bytes.data(), bytes.size(), canvas);
  EXPECT_TRUE(canvas.CopyTo(*p.bitmap));
  return p;
}

struct Probe {
  int x, y;
  TBGR colour;
};

// Colours match within a few levels: scaled bitmaps are filtered, and the probes' colours are
// far apart.
bool Near(TBGR a, TBGR b) { return std::abs(a.b - b.b) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.r - b.r) <= 8; }

// Uses EXPECT, so one wrong probe does not hide the others. The casts to int make the channels
// print as numbers, where byte-sized ones would print as characters.
void ExpectProbes(const Played& p, const std::vector<Probe>& probes) {
  for (const Probe& q : probes) {
    const TBGR c = p.At(q.x, q.y);
    EXPECT_TRUE(Near(c, q.colour)) << "at " << q.x << "," << q.y << " got b" << int(c.b) << " g" << int(c.g) << " r"
                           << int(c.r);
  }
}

// Adds each match as 0 or 1. Meant for text, whose exact pixels depend on the font and its
// smoothing, so a test can ask for a minimum amount of ink instead of fixed points.
int CountPixels(const Played& p, const std::function<bool(TBGR)>& match) {
  int n = 0;
  for (int y = 0; y < p.bitmap->Height(); ++y)
    for (int x = 0; x < p.bitmap->Width(); ++x) n += match(p.At(x, y));
  return n;
}

TEST(EmfPlayer, RefusesWhatIsNotAnEnhancedMetafile) {
  const Bytes good = Emf().Build();
  Bytes wrongSignature = good;
  // Byte 40 starts the header's signature field: 8 bytes of type and size, then two 16-byte
  // rectangles, come before it.
  wrongSignature[40] = 'X';
  Bytes notHeader = good;
  // The first record must be of type 1, the header record.
  notHeader[0] = 2;
  Bytes shortHeader = good;
  // Bytes 4 to 7 hold the header record's size. The fixed part of an EMF header is 88 bytes, so a
  // claim of 80 is too small, just as the 87-byte prefix in the list below is one byte short.
  shortHeader[4] = 80;
  const Bytes cases[] = {{}, Bytes(good.begin(), good.begin() + 87), wrongSignature, notHeader, shortHeader};
  for (const Bytes& b : cases) {
    TMetaCanvas canvas(10, 10, kWhite);
    EXPECT_EQ(PlayEmf(b.data(), b.size(), canvas), TMetafilePlay::NotMetafile) << b.size();
  }
  TMetaCanvas canvas(10, 10, kWhite);
  // The size of 100 is above the 88-byte minimum, so the size alone cannot be the reason for
  // refusing the null pointer.
  EXPECT_EQ(PlayEmf(nullptr, 100, canvas), TMetafilePlay::NotMetafile);
  // A header claiming more bytes than there are is a metafile cut short.
  Bytes longHeader = good;
  longHeader[4] = 200;
  EXPECT_EQ(PlayEmf(longHeader.data(), longHeader.size(), canvas), TMetafilePlay::Truncated);
}

// The default header describes 10 device pixels per mm and a 10 mm frame, so 100 device pixels
// span the picture. Each case changes the frame, the device or the picture size and works out
// where a red rectangle must land. The two axes scale separately: on a 200 x 50 picture the same
// rectangle is stretched by 2 across and by 0.5 down.
TEST(EmfPlayer, FrameMapsOntoThePicture) {
  struct Case {
    const char* name;
    EmfHeader header;
    int width, height;
    std::vector<int> rect;
    std::vector<Probe> probes;
  };
  EmfHeader offsetFrame;  // frame from 5 mm to 15 mm: device pixels 50 to 150
  // Frame edges are in units of 0.01 mm, so 500 is 5 mm. A rectangle at device pixels 50 to 100
  // starts at the frame's corner and covers picture pixels 0 to 50: (25,25) is red and (75,75) is
  // white.
  offsetFrame.frame[0] = offsetFrame.frame[1] = 500;
  offsetFrame.frame[2] = offsetFrame.frame[3] = 1500;
  EmfHeader coarseDevice;  // 5 pixels per mm: the frame is 50 device pixels
  // 50 device pixels now fill 100 picture pixels, a scale of 2, so the 25-unit rectangle reaches
  // pixel 50, between the probes at 40 and 60.
  coarseDevice.device[0] = coarseDevice.device[1] = 500;
  EmfHeader noMillimeters;  // falls back to rclBounds: 50 device pixels
  // With a width of 0 mm there is no pixels-per-mm ratio to convert the frame with. The bounds are
  // inclusive, so 0 to 49 is 50 pixels, which gives the same picture as the coarse device.
  noMillimeters.millimeters[0] = 0;
  noMillimeters.bounds[2] = noMillimeters.bounds[3] = 49;
  EmfHeader noFrameNoBounds;  // device pixels stay picture pixels
  // A right edge of -5 leaves both rectangles without a usable width. The 25-unit rectangle then
  // stays 25 pixels wide: red at 20, white at 30.
  noFrameNoBounds.frame[2] = noFrameNoBounds.bounds[2] = -5;
  const Case cases[] = {
      {"whole frame", {}, 100, 100, {0, 0, 100, 100}, {{1, 1, kRed}, {98, 98, kRed}, {50, 50, kRed}}},
      {"whole frame, wide picture", {}, 200, 50, {0, 0, 100, 100}, {{1, 1, kRed}, {198, 48, kRed}}},
      {"lower right quadrant", {}, 100, 100, {50, 50, 100, 100}, {{75, 75, kRed}, {25, 25, kWhite}, {75, 25, kWhite}}},
      {"offset frame", offsetFrame, 100, 100, {50, 50, 100, 100}, {{25, 25, kRed}, {75, 75, kWhite}}},
      {"coarse device", coarseDevice, 100, 100, {0, 0, 25, 25}, {{40, 40, kRed}, {60, 60, kWhite}}},
      {"bounds fallback", noMillimeters, 100, 100, {0, 0, 25, 25}, {{40, 40, kRed}, {60, 60, kWhite}}},
      {"no frame, no bounds", noFrameNoBounds, 100, 100, {0, 0, 25, 25}, {{20, 20, kRed}, {30, 30, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e(c.header);
    UseSolidBrush(e, 1, kRedRef);
    AddRect(e, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    const Played p = Play(e.Build(), c.width, c.height);
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, c.probes);
  }
}

// Runs each shape with 32-bit and with 16-bit points and expects the same pixels, so the two
// record forms cannot drift apart.
TEST(EmfPlayer, PolyRecordsIn16And32BitPoints) {
  const std::vector<Pt> square = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
  const std::vector<Pt> left = {{5, 5}, {30, 5}, {30, 30}, {5, 30}}, right = {{70, 70}, {95, 70}, {95, 95}, {70, 95}};
  struct Case {
    const char* name;
    bool stroked;  // drawn with the blue pen, else filled with the red brush and no outline
    // The flag asks for the 16-bit record form. The angle arc case ignores it and simply runs
    // twice with the same records.
    std::function<void(Emf&, bool)> draw;
    std::vector<Probe> probes;
  };
  // Stroked probes sit on the line and well beside it, at least 10 pixels away for the horizontal
  // ones. In the polydraw case the point types are 6 for move, 2 for line and the added 1 for
  // closing the figure. Closing draws the edge from (90,80) back to (10,20), whose midpoint is the
  // probe at (50,50).
  const Case cases[] = {
      {"polygon", false, [&](Emf& e, bool s) { AddPoly(e, s ? kPolygon16 : kPolygon, s, square); },
       {{50, 50, kRed}, {10, 50, kWhite}}},
      {"polypolygon", false,
       [&](Emf& e, bool s) { AddPolyPoly(e, s ? kPolyPolygon16 : kPolyPolygon, s, {left, right}); },
       {{17, 17, kRed}, {82, 82, kRed}, {50, 50, kWhite}}},
      {"polyline", true, [&](Emf& e, bool s) { AddPoly(e, s ? kPolyline16 : kPolyline, s, {{10, 50}, {90, 50}}); },
       {{50, 50, kBlue}, {50, 40, kWhite}}},
      {"polyline from the current position", true,
       [&](Emf& e, bool s) {
         // The record after this lists just the end point, so blue at (15,50) shows that the line
         // starts from this position.
         e.Add(kMoveToEx, {10, 50});
         AddPoly(e, s ? kPolylineTo16 : kPolylineTo, s, {{90, 50}});
       },
       {{15, 50, kBlue}, {50, 50, kBlue}, {50, 40, kWhite}}},
      {"straight bezier", true,
       [&](Emf& e, bool s) { AddPoly(e, s ? kPolyBezier16 : kPolyBezier, s, {{10, 50}, {30, 50}, {60, 50}, {90, 50}}); },
       {{50, 50, kBlue}, {50, 40, kWhite}}},
      {"polydraw with a closed figure", true,
       [&](Emf& e, bool s) { AddPolyDraw(e, s, {{10, 20}, {90, 20}, {90, 80}}, {6, 2, 2 | 1}); },
       {{50, 20, kBlue}, {90, 50, kBlue}, {50, 50, kBlue}, {30, 70, kWhite}}},
      {"angle arcs both ways", true,
       [&](Emf& e, bool) {
         // ANGLEARC first draws a line from the current position to the arc's start, here from the
         // centre to (80,50), which the probe at (65,50) checks. A sweep of 90 runs
         // counter-clockwise to the top, through about (71,29).
         e.Add(kMoveToEx, {50, 50});
         e.Add(41, {50, 50, 30, Float(0), Float(90)});  // ANGLEARC
         // The first arc left the current position at its end, so it goes back to the centre
         // before the second one. The sweep of -90 runs to the bottom, through about (71,71), and
         // the left half stays white.
         e.Add(kMoveToEx, {50, 50});
         e.Add(41, {50, 50, 30, Float(0), Float(-90)});
       },
       {{65, 50, kBlue}, {71, 29, kBlue}, {71, 71, kBlue}, {29, 71, kWhite}, {29, 29, kWhite}}},
  };
  for (const Case& c : cases)
    for (bool small : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (small ? " (16-bit)" : " (32-bit)"));
      Emf e;
      UseSolidBrush(e, 1, kRedRef);
      if (c.stroked) {
        // Handle 2, since UseSolidBrush took handle 1. The width of 5 keeps the probes on the line
        // clear of its edges.
        e.Add(kCreatePen, {2, 0, 5, 0, kBlueRef});  // solid blue, 5 units wide
        e.Add(kSelectObject, {2});
      }
      c.draw(e, small);
      const Played p = Play(e.Build());
      EXPECT_EQ(p.result, TMetafilePlay::Played);
      ExpectProbes(p, c.probes);
    }
}

TEST(EmfPlayer, StockAndCreatedObjects) {
  Emf e;
  // Left: the default objects (black pen, white brush) on a red background rectangle.
  UseSolidBrush(e, 1, kRedRef);
  AddRect(e, 0, 0, 100, 100);
  // Stock objects are named by the kStock bit plus an index, so they are selected without a create
  // record and use up no handle.
  e.Add(kSelectObject, {kStock | 7});  // BLACK_PEN
  e.Add(kSelectObject, {kWhiteBrush});
  AddRect(e, 5, 5, 45, 45);
  // Right: the black stock brush without an outline.
  e.Add(kSelectObject, {kBlackBrush});
  e.Add(kSelectObject, {kNullPen});
  AddRect(e, 55, 5, 95, 45);
  // Bottom: a created wide green pen around a created blue brush; deleting the objects after
  // selection leaves what is drawn.
  e.Add(kCreatePen, {2, 0, 8, 0, kGreenRef});
  e.Add(kCreateBrushIndirect, {3, 0, kBlueRef, 0});
  e.Add(kSelectObject, {2});
  e.Add(kSelectObject, {3});
  // The 8-unit pen is centred on the outline, so the left edge covers about x 16 to 24: green at
  // (21,75), blue inside at (50,75).
  AddRect(e, 20, 55, 80, 95);
  // A geometric pen from EXTCREATEPEN (PS_GEOMETRIC, 6 units wide, solid brush, black).
  e.Add(kExtCreatePen, {4, 0, 0, 0, 0, 0x00010000, 6, 0, 0, 0, 0});
  e.Add(kSelectObject, {4});
  e.Add(kMoveToEx, {0, 50});
  // Covers y 47 to 53 and is drawn last. At (50,52) it lies over the green outline, which begins
  // at about y 51, so black there also checks the drawing order; (50,46) is just above the line
  // and still red.
  e.Add(kLineTo, {100, 50});
  const Played p = Play(e.Build());
  EXPECT_EQ(p.result, TMetafilePlay::Played);
  ExpectProbes(p, {{25, 25, kWhite}, {2, 25, kRed}, {75, 25, kBlack}, {50, 75, kBlue},
                   {21, 75, kGreen}, {50, 52, kBlack}, {50, 46, kRed}});
}

// Each case changes the state before the same 25-unit red square is drawn; where the square ends
// up shows which mapping was in force.
TEST(EmfPlayer, WorldTransformAndSavedStates) {
  struct Case {
    const char* name;
    std::function<void(Emf&)> before;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"scaled by two",
       [](Emf& e) { e.Add(kSetWorldTransform, {Float(2), 0, 0, Float(2), 0, 0}); },
       {{40, 40, kRed}, {60, 60, kWhite}}},
      {"scaled, then moved on by a left-multiplied translation",
       [](Emf& e) {
         e.Add(kSetWorldTransform, {Float(2), 0, 0, Float(2), 0, 0});
         // Mode 2 multiplies from the left, so the move happens in logical units before the
         // scaling: 0 to 25 becomes 25 to 50, then 50 to 100. The other order would give 25 to 75,
         // which the probes at 45 and 95 rule out.
         e.Add(kModifyWorldTransform, {Float(1), 0, 0, Float(1), Float(25), Float(25), 2});
       },
       {{60, 60, kRed}, {95, 95, kRed}, {45, 45, kWhite}, {20, 20, kWhite}}},
      {"restored after save",
       [](Emf& e) {
         e.Add(kSaveDc);
         e.Add(kSetWorldTransform, {Float(2), 0, 0, Float(2), 0, 0});
         e.Add(kSelectObject, {kBlackBrush});
         // -1 goes back to the latest saved state. Both changes must be undone: a surviving
         // transform would colour (40,40), and a surviving brush would make (12,12) black.
         e.Add(kRestoreDc, {Word(-1)});
       },
       {{12, 12, kRed}, {40, 40, kWhite}}},
      {"window and viewport",
       [](Emf& e) {
         // Comes before the extents, because GDI ignores them in the fixed map modes.
         e.Add(kSetMapMode, {8});  // MM_ANISOTROPIC
         e.Add(kSetWindowExtEx, {50, 50});
         e.Add(kSetViewportExtEx, {100, 100});
         // With a scale of 100/50 = 2, logical 0 lands at (0 + 25) * 2 = 50, so the square covers
         // 50 to 100.
         e.Add(kSetWindowOrgEx, {Word(-25), Word(-25)});
       },
       {{60, 60, kRed}, {45, 45, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    c.before(e);
    AddRect(e, 0, 0, 25, 25);
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, c.probes);
  }
}

// Draws the same pie under different arc directions. Record 57 sets the direction: 2 is clockwise,
// 1 counter-clockwise. The direction belongs to the saved state, so restoring must bring it back.
// A positive argument to the restore record counts saved states from the first, so {1} returns to
// the one saved while clockwise was set.
TEST(EmfPlayer, ArcDirection) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> before;
    bool clockwise;
  };
  const Case cases[] = {
      {"counter-clockwise by default", {}, false},
      {"clockwise", {{57, {2}}}, true},
      {"restored with the saved state", {{kSaveDc, {}}, {57, {2}}, {kRestoreDc, {Word(-1)}}}, false},
      {"saved with the state", {{57, {2}}, {kSaveDc, {}}, {57, {1}}, {kRestoreDc, {1}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    for (const auto& [type, words] : c.before) e.Add(type, words);
    e.Add(kPie, {0, 0, 100, 100, 100, 50, 50, 0});  // from the right to the top
    const Played p = Play(e.Build());
    // Counter-clockwise, the way from the right to the top is the upper right quarter; clockwise,
    // it is the other three quarters. The expected colours therefore swap.
    const TBGR quarter = c.clockwise ? kWhite : kRed, rest = c.clockwise ? kRed : kWhite;
    ExpectProbes(p, {{75, 25, quarter}, {25, 75, rest}, {75, 75, rest}, {25, 25, rest}});
  }
  // ARCTO clockwise: the line to the arc's start, the long way round, the position at its end.
  Emf e;
  e.Add(kCreatePen, {2, 0, 5, 0, kBlueRef});
  e.Add(kSelectObject, {2});
  e.Add(57, {2});
  e.Add(kMoveToEx, {50, 50});
  // The arc has centre (50,50) and radius 30. It is entered by a line from the centre to (80,50),
  // then runs through the bottom and the left to (50,20), leaving the upper right at (71,29)
  // white.
  e.Add(55, {20, 20, 80, 80, 100, 50, 50, 0});  // ARCTO from the right to the top
  // Starts where ARCTO left the current position, at (50,20), so blue at (50,35) proves that the
  // arc moved it.
  e.Add(kLineTo, {50, 50});
  ExpectProbes(Play(e.Build()), {{65, 50, kBlue}, {50, 79, kBlue}, {29, 29, kBlue}, {71, 29, kWhite}, {50, 35, kBlue}});
}

// The metric map modes measure through the reference device's resolution (10 pixels per mm
// here), with y growing upwards.
TEST(EmfPlayer, MetricMapModeUsesTheDeviceResolution) {
  Emf e;
  UseSolidBrush(e, 1, kRedRef);
  e.Add(kSetMapMode, {3});  // MM_HIMETRIC: 0.01 mm
  // Logical y = 0 moves to the bottom edge. As y grows upwards, the square covers rows 50 to 100;
  // without this record it would lie above the picture.
  e.Add(kSetViewportOrgEx, {0, 100});
  AddRect(e, 0, 0, 500, 500);  // 5 mm square: 50 device pixels from the bottom-left corner
  const Played p = Play(e.Build());
  EXPECT_EQ(p.result, TMetafilePlay::Played);
  ExpectProbes(p, {{25, 75, kRed}, {45, 55, kRed}, {25, 25, kWhite}, {75, 75, kWhite}});
}

// Shapes inside a path bracket are collected, not drawn. Filling the path paints the square, while
// aborting it must leave the picture white, which also shows that the polygon record itself
// painted nothing.
TEST(EmfPlayer, PathBracket) {
  const std::vector<Pt> square = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
  struct Case {
    uint32_t closing;
    TBGR centre;
  };
  for (const Case& c : {Case{kFillPath, kRed}, Case{kAbortPath, kWhite}}) {
    SCOPED_TRACE(c.closing);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    e.Add(kBeginPath);
    AddPoly(e, kPolygon16, true, square);
    e.Add(kEndPath);
    // The four words are the bounds of the fill record. The abort record needs no parameters, and
    // playback is expected to finish with these extra ones too.
    e.Add(c.closing, {0, 0, 0, 0});
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, {{50, 50, c.centre}, {10, 10, kWhite}});
  }
}

TEST(EmfPlayer, DibRecords) {
  const std::vector<Probe> quadrants = {{25, 25, kRed}, {75, 25, kGreen}, {25, 75, kBlue}, {75, 75, kYellow}};
  const Bytes info = DibInfo2x2(), bits = DibBits2x2();
  // Header and pixels in one block, so a record's pixel offset is its header offset plus infoSize.
  Bytes dib = info;
  dib.insert(dib.end(), bits.begin(), bits.end());
  const uint32_t infoSize = uint32_t(info.size()), bitsSize = uint32_t(bits.size());
  struct Case {
    const char* name;
    std::function<void(Emf&)> draw;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"StretchDIBits", [](Emf& e) { AddStretchDiBits(e, 0, 0, 100, 100); }, quadrants},
      // Source rows count from the bottom of a bottom-up DIB: row 0 is the blue-yellow one.
      {"StretchDIBits of the bottom row", [](Emf& e) { AddStretchDiBits(e, 0, 0, 100, 100, 0, 0, 2, 1); },
       {{25, 25, kBlue}, {75, 75, kYellow}}},
      {"StretchBlt",
       [&](Emf& e) {
         // Offsets count from the start of the record: 8 bytes of type and size plus 25 parameter
         // words of 4 bytes put the bitmap at 108. Adding or removing a word here means changing
         // that number.
         e.Add(kStretchBlt, {0, 0, 0, 0, 0, 0, 100, 100, 0x00CC0020, 0, 0, Float(1), 0, 0, Float(1), 0, 0, 0, 0, 108,
                             infoSize, 108 + infoSize, bitsSize, 2, 2},
               dib);
       },
       quadrants},
      {"SetDIBitsToDevice, scaled",
       [&](Emf& e) {
         // The next record has no destination size, so the transform has to enlarge the 2 x 2
         // bitmap to 100 x 100. Its 17 parameter words put the bitmap at 8 + 68 = 76.
         e.Add(kSetWorldTransform, {Float(50), 0, 0, Float(50), 0, 0});
         e.Add(kSetDiBitsToDevice, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 76, infoSize, 76 + infoSize, bitsSize, 0, 0, 2}, dib);
       },
       quadrants},
      {"BitBlt without a bitmap fills with the brush",
       [](Emf& e) {
         UseSolidBrush(e, 1, kGreenRef);
         // The bitmap offsets and sizes are all 0 and the raster operation is a pattern copy, so
         // the selected green brush fills the 50 x 50 destination.
         e.Add(kBitBlt, {0, 0, 0, 0, 0, 0, 50, 50, 0x00F00021, 0, 0, Float(1), 0, 0, Float(1), 0, 0, 0, 0, 0, 0, 0, 0});
       },
       {{25, 25, kGreen}, {75, 75, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    c.draw(e);
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, c.probes);
  }
}

TEST(EmfPlayer, TextInTheTextColour) {
  // Smoothed glyph edges blend red with the white background and fail the green and blue limits,
  // so mostly solid ink is counted.
  const auto reddish = [](TBGR c) { return c.r > 200 && c.g < 80 && c.b < 80; };
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "EXTTEXTOUTW" : "EXTTEXTOUTA");
    Emf e;
    AddFont(e, 1, -40, u"DejaVu Sans");
    e.Add(kSelectObject, {1});
    e.Add(kSetTextColor, {kRedRef});
    e.Add(kSetBkMode, {1});  // transparent
    // The text's top is at y 20, which is why row 10 must stay white. The advances of 40 place the
    // letters at x 10 and 50.
    AddText(e, 10, 20, u"HH", wide, 0, {40, 40});
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    EXPECT_GT(CountPixels(p, reddish), 150);
    // Nothing above the text's top.
    for (int x = 0; x < 100; ++x) EXPECT_EQ(p.At(x, 10), kWhite) << x;
  }
  // The opaque rectangle alone (no characters) fills with the background colour.
  Emf e;
  e.Add(kSetBkColor, {kGreenRef});
  const int rect[4] = {0, 0, 50, 50};
  AddText(e, 0, 0, u"", true, 2, {}, rect);
  ExpectProbes(Play(e.Build()), {{25, 25, kGreen}, {75, 75, kWhite}});
}

// Unit i gets the advance 10 + i, so each sum tells which units went into it. For the emoji pair,
// 11 + 12 = 23. A dropped surrogate passes its advance to the character before it, as in 10 + 11 =
// 21; a leading one has no such character, so its 10 is lost.
TEST(EmfPlayer, DecodesUtf16WithItsAdvances) {
  struct Case {
    std::u16string units;
    std::u32string text;
    std::vector<double> advances;
  };
  const Case cases[] = {
      {u"Ab", U"Ab", {10, 11}},
      {u"a\U0001F600b", U"a\U0001F600b", {10, 23, 13}},           // pair: one character, both advances
      {{u'a', char16_t(0xD800), u'b'}, U"ab", {21, 12}},          // lone high surrogate dropped
      {{char16_t(0xDC00), u'a', u'b'}, U"ab", {11, 12}},          // leading lone low surrogate dropped
      {{u'a', char16_t(0xD800)}, U"a", {21}},                     // high surrogate at the end
  };
  for (const Case& c : cases) {
    Bytes raw;
    std::vector<double> in;
    for (size_t i = 0; i < c.units.size(); ++i) {
      raw.push_back(uint8_t(c.units[i]));
      raw.push_back(uint8_t(c.units[i] >> 8));
      in.push_back(10 + double(i));
    }
    std::u32string text;
    std::vector<double> advances;
    vantrel::emf::DecodeUtf16Le(raw.data(), c.units.size(), in.data(), text, advances);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(advances, c.advances);
  }
}

TEST(EmfPlayer, ClipAndRegions) {
  struct Case {
    const char* name;
    std::function<void(Emf&)> draw;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"clip region keeps the left half",
       [](Emf& e) {
         // 48 is the byte size of the region data: a 32-byte header and 16 bytes for one
         // rectangle. Mode 5 replaces the current clip.
         e.Add(kExtSelectClipRgn, {48, 5}, RegionData({{0, 0, 50, 100}}));
         AddRect(e, 0, 0, 100, 100);
       },
       {{25, 50, kRed}, {75, 50, kWhite}}},
      {"copying no region removes the clip",
       [](Emf& e) {
         e.Add(kExtSelectClipRgn, {48, 5}, RegionData({{0, 0, 50, 100}}));
         // Copy mode with no region data clears the clip, so the right half is painted again.
         e.Add(kExtSelectClipRgn, {0, 5});
         AddRect(e, 0, 0, 100, 100);
       },
       {{25, 50, kRed}, {75, 50, kRed}}},
      {"intersected clip rectangle in logical units",
       [](Emf& e) {
         e.Add(kSetWorldTransform, {Float(2), 0, 0, Float(2), 0, 0});
         // The transform applies to the clip as well: 25 logical units become 50 pixels. The
         // rectangle drawn next would reach pixel 100, so white at (60,60) is the work of the
         // clip.
         e.Add(kIntersectClipRect, {0, 0, 25, 25});
         AddRect(e, 0, 0, 50, 50);
       },
       {{40, 40, kRed}, {60, 60, kWhite}}},
      {"region filled with a brush, in device pixels",
       [](Emf& e) {
         e.Add(kSetWorldTransform, {Float(3), 0, 0, Float(3), 0, 0});
         e.Add(kCreateBrushIndirect, {2, 0, kGreenRef, 0});
         // The brush is named by its handle, 2, and is not selected, so the later rectangle is
         // still red. The size is 32 + 2 * 16 = 64. The region ignores the scale of 3, hence green
         // at (80,80).
         e.Add(kFillRgn, {0, 0, 0, 0, 64, 2}, RegionData({{60, 60, 100, 100}, {0, 0, 10, 10}}));
         // Covers pixels 0 to 30 under the scale of 3. Red at (25,25) shows that the scale is in
         // force again, and red at (5,5) that this rectangle covers the small green one.
         AddRect(e, 0, 0, 10, 10);  // after the fill: the saved mapping is back
       },
       {{80, 80, kGreen}, {5, 5, kRed}, {25, 25, kRed}, {45, 45, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    c.draw(e);
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, c.probes);
  }
}

// A record with a broken size word ends playback; what came before stays, nothing after plays.
TEST(EmfPlayer, BrokenRecordSizesStopPlayback) {
  struct Case {
    const char* name;
    Bytes record;
  };
  // Writes the claimed size apart from the real length, so the two can disagree. The cases use
  // type 43, a rectangle, with zeroed parameters. Sizes 0 and 4 are less than the 8-byte record
  // header; 0xFFFFFFFC is a multiple of 4 and tests that adding it to a position does not wrap.
  const auto rec = [](uint32_t type, uint32_t size, size_t actual) {
    Bytes b;
    Append32(b, type);
    Append32(b, size);
    b.resize(actual, 0);
    return b;
  };
  const Case cases[] = {
      {"size 0", rec(43, 0, 24)},
      {"size 4", rec(43, 4, 24)},
      {"size not a multiple of 4", rec(43, 26, 28)},
      {"size beyond the data", rec(43, 0x7FFFFFF0, 24)},
      {"size 0xFFFFFFFC", rec(43, 0xFFFFFFFC, 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    AddRect(e, 0, 0, 50, 100);
    e.Raw(c.record);
    AddRect(e, 50, 0, 100, 100);
    const Played p = Play(e.Build());
    EXPECT_EQ(p.result, TMetafilePlay::Truncated);
    ExpectProbes(p, {{25, 50, kRed}, {75, 50, kWhite}});
  }
  // Bytes after the last record that cannot hold a record header.
  Emf e;
  UseSolidBrush(e, 1, kRedRef);
  AddRect(e, 0, 0, 50, 100);
  Bytes cut = e.Build(false);
  // Four bytes hold a type word but no size word.
  cut.insert(cut.end(), {14, 0, 0, 0});
  const Played p = Play(cut);
  EXPECT_EQ(p.result, TMetafilePlay::Truncated);
  ExpectProbes(p, {{25, 50, kRed}});
  // Without an end-of-file record, data that ends on a record boundary is whole.
  EXPECT_EQ(Play(e.Build(false)).result, TMetafilePlay::Played);
}

// Records whose counts or offsets reach beyond the record are skipped; playback goes on.
TEST(EmfPlayer, RecordsWithBadCountsOrOffsetsAreSkipped) {
  const Bytes region = RegionData({{0, 0, 100, 100}});
  Bytes manyRects = region;
  manyRects[8] = 2;  // two rectangles counted, one present
  // At 8 bytes a point, 0x40000000 points take 2^33 bytes, which is 0 in 32 bits, so a length
  // check done in 32 bits would let the count through.
  const uint32_t big = 0x40000000u;
  struct Case {
    const char* name;
    std::function<void(Emf&)> add;
  };
  const Case cases[] = {
      {"16-bit polygon count beyond the record", [](Emf& e) { e.Add(kPolygon16, {0, 0, 0, 0, 5, Pts(0, 0), Pts(99, 0)}); }},
      {"32-bit polygon count wrapping 32 bits", [&](Emf& e) { e.Add(kPolygon, {0, 0, 0, 0, big, 0, 0, 99, 0}); }},
      {"polypolygon counts not adding up", [](Emf& e) {
         // One figure claims 4 points while the total says 3, and 3 are present.
         e.Add(kPolyPolygon16, {0, 0, 0, 0, 1, 3, 4, Pts(0, 0), Pts(99, 0), Pts(99, 99)});
       }},
      {"polypolygon figure count beyond the record", [](Emf& e) { e.Add(kPolyPolygon16, {0, 0, 0, 0, 0xFFFFFFFF, 0, 1}); }},
      {"rectangle without its parameters", [](Emf& e) { e.Add(kRectangle, {0, 0}); }},
      {"DIB bits outside the record", [](Emf& e) {
         e.Add(kStretchDiBits, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 0x10000, 0, 0x00CC0020, 100, 100},
               DibInfo2x2());
       }},
      {"DIB offset wrapping with its size", [](Emf& e) {
         // 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like an end inside the record.
         e.Add(kStretchDiBits, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0xFFFFFFF0, 0x20, 80, 16, 0, 0x00CC0020, 100, 100},
               DibBits2x2());
       }},
      {"text longer than the record", [](Emf& e) {
         // The options ask for an opaque rectangle over the whole picture. The record has to be
         // dropped as a whole, background included, or the left half would not stay white.
         e.Add(kExtTextOutW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 1000, 76, 2, 0, 0, 100, 100, 0}, {'A', 0});
       }},
      {"text string offset wrapping", [](Emf& e) {
         e.Add(kExtTextOutW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 0xFFFFFFFE, 0, 0, 0, 0, 0, 0}, {'A', 0});
       }},
      {"region counting more rectangles than it holds",
       [&](Emf& e) { e.Add(kExtSelectClipRgn, {uint32_t(manyRects.size()), 5}, manyRects); }},
      {"region data larger than the record",
       [&](Emf& e) { e.Add(kExtSelectClipRgn, {0x1000, 5}, region); }},
      {"fill region with a count wrapping 32 bits", [&](Emf& e) {
         Bytes r = region;
         r[8] = 0; r[9] = 0; r[10] = 0; r[11] = 0x10;  // 0x10000000 rectangles: 16 x that wraps to 0
         e.Add(kFillRgn, {0, 0, 0, 0, uint32_t(r.size()), 1}, r);
       }},
      {"pattern brush bitmap outside the record", [](Emf& e) {
         e.Add(kCreateDibPatternBrushPt, {2, 0, 32, 40, 72, 0x7FFFFFFF});
         // No usable brush exists under handle 2, so this selection must leave the red brush in
         // place for the rectangle that follows.
         e.Add(kSelectObject, {2});
       }},
      {"font record cut short", [](Emf& e) { e.Add(kExtCreateFontIndirectW, {2, Word(-40)}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    UseSolidBrush(e, 1, kRedRef);
    c.add(e);
    AddRect(e, 50, 0, 100, 100);
    const Played p = Play(e.Build());
    // Unlike the broken sizes above, these records have a sound size word, so the next record can
    // be found and playback ends normally. White on the left shows that the bad record drew
    // nothing; red on the right shows that it left the brush and the clip alone.
    EXPECT_EQ(p.result, TMetafilePlay::Played);
    ExpectProbes(p, {{25, 50, kWhite}, {75, 50, kRed}});
  }
}

TEST(EmfPlayer, SpentBudgetStopsPlayback) {
  Emf e;
  UseSolidBrush(e, 1, kRedRef);
  // 1000 fills of 100 x 100 pixels come to ten million pixels against a limit of 50000. The
  // records are well formed, so the early stop comes from the limit.
  for (int i = 0; i < 1000; ++i) AddRect(e, 0, 0, 100, 100);
  EXPECT_EQ(Play(e.Build(), 100, 100, 50000).result, TMetafilePlay::Truncated);
}

TEST(EmfLoad, LoadsThroughTheImageIo) {
  // A 25.4 x 12.7 mm frame: 96 x 48 pixels at 96 dpi, on a device of 10 pixels per mm.
  EmfHeader h;
  // In units of 0.01 mm, 2540 is one inch, which gives 96 pixels at 96 dpi; 1270 is half of that.
  h.frame[2] = 2540;
  h.frame[3] = 1270;
  // The bounds are inclusive: 253 means 254 device pixels, the frame's width at 10 pixels per mm.
  h.bounds[2] = 253;
  h.bounds[3] = 126;
  Emf e(h);
  UseSolidBrush(e, 1, kRedRef);
  AddRect(e, 0, 0, 127, 127);  // left half of the 254-pixel-wide frame
  TempDir dir;
  const auto path = dir / "drawing.emf";
  WriteFileBytes(path, e.Build());

  // Declared before the TImageIO that is given its address, so it is destroyed after it.
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtEMF);
  // The size is asserted, not just expected, because the pixel reads below need a bitmap of this
  // size. The red half ends at x = 48, between the probes at 20 and 75.
  ASSERT_EQ(bitmap.Width(), 96);
  ASSERT_EQ(bitmap.Height(), 48);
  EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(bitmap.BGRAt(20, 24), kRed);
  EXPECT_EQ(bitmap.BGRAt(75, 24), kWhite);
}

}  // namespace
}  // namespace vantrel::test
