// Writes the seeds of the EMF fuzz target (fuzz/seeds/emf/) from the fixture builder. Runs only
// when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_metafile --gtest_filter='EmfFuzzSeeds*'
// Every seed is also checked to play to its end, so a seed that stops early is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "emf_fixtures.h"
#include "imaging/formats/metafile_player.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

using namespace emf;

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> Seeds() {
  std::vector<Seed> v;
  {
    Emf e;  // mapping, objects, shapes and a path
    e.Add(kSetMapMode, {8});
    e.Add(kSetWindowExtEx, {200, 200});
    e.Add(kSetViewportExtEx, {100, 100});
    e.Add(kSetWindowOrgEx, {Word(-10), Word(-10)});
    UseSolidBrush(e, 1, 0x3366CC);
    e.Add(kCreatePen, {2, 0, 3, 0, 0x202020});
    e.Add(kSelectObject, {2});
    AddRect(e, 0, 0, 80, 60);
    e.Add(kEllipse, {Word(90), 10, 170, 90});
    e.Add(kRoundRect, {10, 100, 90, 170, 20, 20});
    e.Add(kPie, {100, 100, 180, 180, 180, 140, 140, 100});
    e.Add(kArc, {100, 100, 180, 180, 100, 140, 140, 180});
    e.Add(kSaveDc);
    e.Add(kSetWorldTransform, {Float(0.5f), Float(0.5f), Float(-0.5f), Float(0.5f), Float(100), 0});
    e.Add(kBeginPath);
    AddPoly(e, kPolyBezier16, true, {{0, 0}, {40, -30}, {80, 30}, {120, 0}});
    e.Add(kCloseFigure);
    e.Add(kEndPath);
    e.Add(kFillPath, {0, 0, 0, 0});
    e.Add(kRestoreDc, {Word(-1)});
    AddPolyPoly(e, kPolyPolygon16, true, {{{5, 180}, {40, 180}, {20, 195}}, {{50, 180}, {90, 180}, {70, 195}}});
    e.Add(57, {2});  // clockwise arcs
    e.Add(kMoveToEx, {100, 190});
    e.Add(55, {100, 150, 180, 190, 180, 170, 140, 150});  // ARCTO
    e.Add(41, {60, 60, 20, Float(30), Float(-120)});      // ANGLEARC
    AddPolyDraw(e, true, {{150, 10}, {190, 10}, {190, 40}, {170, 60}, {150, 40}, {150, 30}}, {6, 2, 4, 4, 4 | 1, 2});
    e.Add(kDeleteObject, {2});
    v.push_back({"shapes.emf", e.Build()});
  }
  {
    Emf e;  // text, in both record forms, with advances and an opaque rectangle
    AddFont(e, 1, -16, u"DejaVu Serif", 400);
    e.Add(kSelectObject, {1});
    e.Add(kSetTextColor, {0x0000C0});
    e.Add(kSetBkColor, {0xE0E0E0});
    e.Add(kSetTextAlign, {24});
    const int rect[4] = {5, 5, 95, 30};
    AddText(e, 8, 25, u"Emf \u00E9\U0001F600", true, 2, {9, 9, 9, 9, 9, 0, 0}, rect);
    AddText(e, 8, 60, u"ANSI \x80", false, 0);
    v.push_back({"text.emf", e.Build()});
  }
  {
    Emf e;  // bitmaps, a pattern brush, clip and regions
    AddStretchDiBits(e, 0, 0, 50, 50);
    const Bytes info = DibInfo2x2(), bits = DibBits2x2();
    Bytes dib = info;
    dib.insert(dib.end(), bits.begin(), bits.end());
    e.Add(kCreateDibPatternBrushPt, {1, 0, 32, uint32_t(info.size()), 32 + uint32_t(info.size()), uint32_t(bits.size())},
          dib);
    e.Add(kSelectObject, {1});
    e.Add(kExtSelectClipRgn, {64, 5}, RegionData({{50, 0, 100, 50}, {0, 50, 50, 100}}));
    AddRect(e, 0, 0, 100, 100);
    e.Add(kExtSelectClipRgn, {0, 5});
    e.Add(kFillRgn, {0, 0, 0, 0, 48, kBlackBrush}, RegionData({{60, 60, 70, 70}}));
    e.Add(kSetDiBitsToDevice, {0, 0, 0, 0, 80, 80, 0, 0, 2, 2, 76, uint32_t(info.size()), 76 + uint32_t(info.size()),
                               uint32_t(bits.size()), 0, 0, 2},
          dib);
    v.push_back({"bitmaps.emf", e.Build()});
  }
  return v;
}

TEST(EmfFuzzSeeds, WriteSeeds) {
  const char* out = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& s : Seeds()) {
    SCOPED_TRACE(s.name);
    TMetaCanvas canvas(100, 100, TBGR{255, 255, 255});
    EXPECT_EQ(PlayEmf(s.bytes.data(), s.bytes.size(), canvas), TMetafilePlay::Played);
    if (!out) continue;
    const std::filesystem::path dir = std::filesystem::path(out) / "emf";
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir / s.name, s.bytes);
  }
}

}  // namespace
}  // namespace vantrel::test
