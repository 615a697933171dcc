// The WMF record player: header checks, the window-to-picture mapping, parameter order of the
// records, the object table, bitmaps, text, malformed records, and loads through TImageIO.
//
// The fixtures are built in code. With VANTREL_WRITE_FUZZ_SEEDS naming the seeds folder, the
// WmfPlayerFuzzSeeds test also writes some of them as seeds of the WMF fuzz target:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_metafile --gtest_filter='WmfPlayerFuzzSeeds*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/core/imageio.h"
#include "imaging/formats/metafile_player.h"
#include "imaging/formats/wmf_records.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

constexpr TBGR kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0},
    kYellow{0, 255, 255};

constexpr uint32_t kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021;

Words Cat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Words Color(TBGR c) { return {uint16_t(c.r | (c.g << 8)), c.b}; }
Words Rop(uint32_t rop) { return {uint16_t(rop), uint16_t(rop >> 16)}; }
Words S(std::initializer_list<int> values) {
  Words out;
  for (int v : values) out.push_back(uint16_t(int16_t(v)));
  return out;
}
// Bytes as little-endian words, padded with a zero byte to a whole word.
Words Packed(const Bytes& bytes) {
  Words out((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) out[i / 2] |= uint16_t(bytes[i] << (i % 2 * 8));
  return out;
}
Words Text(const std::string& s) { return Packed(Bytes(s.begin(), s.end())); }

// A metafile: optional placeable header, the 18-byte header, the records, the end record.
struct Wmf {
  bool placeable = true;
  int16_t left = 0, top = 0, right = 20, bottom = 20;
  uint16_t unitsPerInch = 96;
  uint16_t type = 1, headerWords = 9, objects = 8;
  Bytes records;

  Wmf& Add(uint16_t function, const Words& params) { return AddSized(uint32_t(3 + params.size()), function, params); }
  // A record whose size field says sizeWords whatever its parameters are.
  Wmf& AddSized(uint32_t sizeWords, uint16_t function, const Words& params) {
    Put32(records, sizeWords);
    Put16(records, function);
    for (uint16_t w : params) Put16(records, w);
    return *this;
  }
  Bytes Build(bool eof = true) const {
    Bytes b;
    if (placeable) {
      Put32(b, 0x9AC6CDD7u);
      for (int v : {0, int(left), int(top), int(right), int(bottom), int(unitsPerInch)}) Put16(b, uint16_t(v));
      Put32(b, 0);
      Put16(b, 0);
    }
    for (int v : {int(type), int(headerWords), 0x0300}) Put16(b, uint16_t(v));
    Put32(b, uint32_t((18 + records.size() + 6) / 2));
    Put16(b, objects);
    Put32(b, 0);
    Put16(b, 0);
    b.insert(b.end(), records.begin(), records.end());
    if (eof) {
      Put32(b, 3);
      Put16(b, wmf::kEof);
    }
    return b;
  }

 private:
  static void Put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  static void Put32(Bytes& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
  }
};

// Common records.
Wmf& SolidBrush(Wmf& w, TBGR c) { return w.Add(wmf::kCreateBrushIndirect, Cat({{0}, Color(c), {0}})); }
Wmf& NullPen(Wmf& w) { return w.Add(wmf::kCreatePenIndirect, Cat({{5, 0, 0}, Color(kBlack)})); }
Wmf& Select(Wmf& w, int slot) { return w.Add(wmf::kSelectObject, {uint16_t(slot)}); }
Wmf& Fill(Wmf& w, int x, int y, int width, int height) {
  return w.Add(wmf::kPatBlt, Cat({Rop(kPatCopy), S({height, width, y, x})}));
}
// A red brush in slot 0 and a null pen in slot 1, both selected.
Wmf RedNoPen() {
  Wmf w;
  SolidBrush(w, kRed);
  NullPen(w);
  Select(w, 0);
  Select(w, 1);
  return w;
}

// A 2x2 24-bit bottom-up DIB: red, green on top; blue, yellow below.
Bytes QuadrantDib() {
  Bytes d(40, 0);
  const uint32_t fields[] = {40, 2, 2};
  std::memcpy(d.data(), fields, sizeof fields);
  d[12] = 1;   // planes
  d[14] = 24;  // bits per pixel
  auto pixel = [&d](TBGR c) { d.insert(d.end(), {c.b, c.g, c.r}); };
  pixel(kBlue), pixel(kYellow), d.insert(d.end(), {0, 0});
  pixel(kRed), pixel(kGreen), d.insert(d.end(), {0, 0});
  return d;
}

bool Near(TBGR a, TBGR b, int tolerance = 48) {
  return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}
std::string Str(TBGR c) {
  return "(r" + std::to_string(c.r) + " g" + std::to_string(c.g) + " b" + std::to_string(c.b) + ")";
}

class WmfPlayer : public ::testing::Test {
 protected:
  TMetafilePlay Play(const Bytes& bytes, int width = 20, int height = 20) {
    TMetaCanvas canvas(width, height, kWhite);
    EXPECT_TRUE(canvas.Ok());
    const TMetafilePlay outcome = PlayWmf(bytes.data(), bytes.size(), canvas);
    EXPECT_TRUE(canvas.CopyTo(picture_));
    return outcome;
  }
  TBGR At(int x, int y) const { return picture_.BGRAt(x, y); }
  // Checks listed pixels, naming the first one that differs.
  void ExpectPixels(std::initializer_list<std::tuple<int, int, TBGR>> expected) const {
    for (const auto& [x, y, c] : expected)
      EXPECT_TRUE(Near(At(x, y), c)) << "pixel " << x << "," << y << " is " << Str(At(x, y)) << ", wanted " << Str(c);
  }

  TIEBitmap picture_;
};

TEST_F(WmfPlayer, HeaderChecks) {
  struct Case {
    const char* name;
    Bytes bytes;
    TMetafilePlay expected;
  };
  Wmf disk = RedNoPen();
  disk.type = 2;
  Wmf plain = RedNoPen();
  plain.placeable = false;
  Wmf badType, badHeader;
  badType.type = 3;
  badHeader.headerWords = 8;
  Bytes shortPlaceable = Wmf().Build();
  shortPlaceable.resize(22 + 17);
  const Case cases[] = {
      {"disk metafile", disk.Build(), TMetafilePlay::Played},
      {"without placeable header", plain.Build(), TMetafilePlay::Played},
      {"no end record", RedNoPen().Build(false), TMetafilePlay::Played},
      {"type 3", badType.Build(), TMetafilePlay::NotMetafile},
      {"header size 8 words", badHeader.Build(), TMetafilePlay::NotMetafile},
      {"header cut short", shortPlaceable, TMetafilePlay::NotMetafile},
      {"three bytes", Bytes{1, 0, 9}, TMetafilePlay::NotMetafile},
      {"empty", Bytes{}, TMetafilePlay::NotMetafile},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.bytes), c.expected) << c.name;
}

TEST_F(WmfPlayer, PlaceableBoxFillsThePicture) {
  // Box (100,200)-(300,400) on 20x20 pixels: 10 logical units a pixel.
  Wmf w = RedNoPen();
  w.left = 100, w.top = 200, w.right = 300, w.bottom = 400;
  Fill(w, 150, 250, 100, 100);  // picture pixels 5..14
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{5, 5, kRed}, {14, 14, kRed}, {4, 10, kWhite}, {15, 10, kWhite}, {10, 4, kWhite}, {10, 15, kWhite}});
}

TEST_F(WmfPlayer, WindowRecordsOverrideThePlaceableBox) {
  Wmf w = RedNoPen();
  w.Add(wmf::kSetWindowOrg, S({-10, 0}));  // y, x
  w.Add(wmf::kSetWindowExt, S({40, 20}));  // 1 unit a pixel across, 2 down
  Fill(w, 0, -10, 10, 20);
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{1, 1, kRed}, {8, 8, kRed}, {12, 5, kWhite}, {5, 12, kWhite}});
}

TEST_F(WmfPlayer, PlainMetafileUsesTheWindowItSets) {
  // No placeable header: the first window origin and extent are found before playing, so even
  // a fill recorded before them lands in the same window.
  Wmf w = RedNoPen();
  w.placeable = false;
  Fill(w, 1000, 1000, 500, 500);
  w.Add(wmf::kSetWindowOrg, S({1000, 1000}));
  w.Add(wmf::kSetWindowExt, S({1000, 1000}));
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{2, 2, kRed}, {8, 8, kRed}, {12, 12, kWhite}, {15, 5, kWhite}});
}

TEST_F(WmfPlayer, NegativeWindowExtentFlipsTheDrawing) {
  Wmf w = RedNoPen();
  w.Add(wmf::kSetWindowOrg, S({20, 0}));
  w.Add(wmf::kSetWindowExt, S({-20, 20}));  // y grows upwards
  Fill(w, 0, 0, 20, 5);                     // the bottom quarter
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{10, 17, kRed}, {10, 2, kWhite}, {10, 10, kWhite}});
}

TEST_F(WmfPlayer, MapModeRecordsKeepTheWindowOnThePicture) {
  // A fixed map mode and viewport records must not move the drawing off the picture.
  Wmf w = RedNoPen();
  w.Add(wmf::kSetMapMode, {1});  // MM_TEXT
  w.Add(wmf::kSetViewportOrg, S({300, 300}));
  w.Add(wmf::kSetViewportExt, S({5, 5}));
  w.Add(wmf::kOffsetViewportOrg, S({50, 50}));
  Fill(w, 0, 0, 10, 10);
  w.Add(wmf::kOffsetWindowOrg, S({-10, -10}));  // y, x: origin now (-10,-10)
  Fill(w, 0, 0, 10, 10);                        // pixels 10..19
  w.Add(wmf::kScaleWindowExt, S({1, 2, 1, 2})); // yDenom, yNum, xDenom, xNum: extent 40x40
  Fill(w, 0, 10, 10, 10);                       // pixels 5..9 across, 10..14 down
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{2, 2, kRed}, {12, 12, kRed}, {7, 12, kRed}, {2, 12, kWhite}, {12, 2, kWhite}, {5, 17, kWhite}});
}

TEST_F(WmfPlayer, ReversedParameterOrder) {
  Wmf w;
  w.Add(wmf::kCreatePenIndirect, Cat({{0, 3, 0}, Color(kBlue)}));
  SolidBrush(w, kRed);
  Select(w, 0);
  Select(w, 1);
  w.Add(wmf::kMoveTo, S({17, 2}));              // y, x
  w.Add(wmf::kLineTo, S({17, 18}));             // a horizontal line along y 17
  w.Add(wmf::kRectangle, S({14, 8, 3, 2}));     // bottom, right, top, left
  w.Add(wmf::kSetPixel, Cat({Color(kGreen), S({19, 10})}));  // colour, y, x
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{10, 17, kBlue}, {17, 10, kWhite},  // not a vertical line along x 17
                {5, 9, kRed}, {11, 5, kWhite},      // the rectangle is taller than wide
                {10, 19, kGreen}, {19, 10, kWhite}});
}

TEST_F(WmfPlayer, ObjectsTakeTheLowestFreeSlot) {
  Wmf w;
  NullPen(w);                              // slot 0
  SolidBrush(w, kRed);                     // slot 1
  w.Add(wmf::kDeleteObject, {0});
  SolidBrush(w, kBlue);                    // slot 0 again
  NullPen(w);                              // slot 2
  w.Add(wmf::kCreatePalette, {0x300, 0});  // slot 3, a placeholder
  Select(w, 2);
  Select(w, 0);
  Fill(w, 0, 0, 10, 20);                   // blue
  Select(w, 3);                            // the palette: no effect on the brush
  Select(w, 5);                            // empty slot
  Select(w, 60000);                        // outside the table
  w.Add(wmf::kDeleteObject, {60000});
  w.Add(wmf::kRectangle, S({20, 20, 0, 10}));  // still blue, no pen
  Select(w, 1);
  Fill(w, 0, 15, 20, 5);                   // red
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{5, 5, kBlue}, {15, 5, kBlue}, {5, 17, kRed}, {15, 17, kRed}});
}

TEST_F(WmfPlayer, StatesSaveAndRestoreTheBrush) {
  Wmf w = RedNoPen();
  SolidBrush(w, kBlue);  // slot 2
  w.Add(wmf::kSaveDc, {});
  Select(w, 2);
  Fill(w, 0, 0, 10, 10);
  w.Add(wmf::kRestoreDc, S({-1}));
  Fill(w, 10, 10, 10, 10);
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{5, 5, kBlue}, {15, 15, kRed}});
}

TEST_F(WmfPlayer, PolygonsAndPolyPolygon) {
  Wmf w = RedNoPen();
  w.Add(wmf::kPolyPolygon, Cat({{2, 4, 3}, S({0, 0, 8, 0, 8, 8, 0, 8}), S({12, 12, 20, 12, 20, 20})}));
  w.Add(wmf::kPolygon, Cat({{3}, S({12, 0, 20, 0, 20, 8})}));
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{3, 3, kRed}, {18, 14, kRed}, {18, 2, kRed}, {10, 10, kWhite}, {14, 18, kWhite}, {14, 6, kWhite}});
}

TEST_F(WmfPlayer, ClipRectangles) {
  Wmf w = RedNoPen();
  w.Add(wmf::kIntersectClipRect, S({15, 15, 0, 0}));  // bottom, right, top, left
  w.Add(wmf::kExcludeClipRect, S({10, 10, 0, 0}));
  Fill(w, 0, 0, 20, 20);
  w.Add(wmf::kSelectClipRegion, {0});  // no region: the clip is reset
  SolidBrush(w, kBlue);                // slot 2
  Select(w, 2);
  Fill(w, 17, 17, 3, 3);
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{5, 5, kWhite}, {12, 5, kRed}, {5, 12, kRed}, {12, 12, kRed}, {17, 12, kWhite}, {18, 18, kBlue}});
}

TEST_F(WmfPlayer, DibRecordsDrawTheirBitmap) {
  // The window is 4 units on 40 pixels: each record draws the 2x2 DIB into the top-right
  // quarter (pixels 20..39 x 0..19), stretched from whatever source its layout gives.
  const Words dib = Packed(QuadrantDib());
  struct Case {
    const char* name;
    uint16_t function;
    Words params;
    TBGR topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {"StretchDIB", wmf::kStretchDib, Cat({Rop(kSrcCopy), {0}, S({2, 2, 0, 0, 2, 2, 0, 2}), dib}),
       kRed, kGreen, kBlue, kYellow},
      // The source y of the device-independent calls counts from the bottom row.
      {"StretchDIB of the top row", wmf::kStretchDib, Cat({Rop(kSrcCopy), {0}, S({1, 2, 1, 0, 2, 2, 0, 2}), dib}),
       kRed, kGreen, kRed, kGreen},
      {"SetDIBitsToDevice", wmf::kSetDibToDev, Cat({{0, 2, 0}, S({0, 0, 2, 2, 0, 2}), dib}),
       kRed, kGreen, kBlue, kYellow},
      {"DIBBitBlt", wmf::kDibBitBlt, Cat({Rop(kSrcCopy), S({0, 0, 2, 2, 0, 2}), dib}), kRed, kGreen, kBlue, kYellow},
      {"DIBStretchBlt of the left column", wmf::kDibStretchBlt,
       Cat({Rop(kSrcCopy), S({2, 1, 0, 0, 2, 2, 0, 2}), dib}), kRed, kRed, kBlue, kBlue},
      // Without a bitmap the blit records fill with the brush.
      {"DIBStretchBlt without bitmap", wmf::kDibStretchBlt, Cat({Rop(kPatCopy), S({2, 2, 0, 0, 0, 2, 2, 0, 2})}),
       kRed, kRed, kRed, kRed},
      {"DIBBitBlt without bitmap", wmf::kDibBitBlt, Cat({Rop(kPatCopy), S({0, 0, 0, 2, 2, 0, 2})}),
       kRed, kRed, kRed, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wmf w = RedNoPen();
    w.right = w.bottom = 4;
    w.Add(c.function, c.params);
    ASSERT_EQ(Play(w.Build(), 40, 40), TMetafilePlay::Played);
    ExpectPixels({{21, 1, c.topLeft}, {38, 1, c.topRight}, {21, 18, c.bottomLeft}, {38, 18, c.bottomRight},
                  {10, 10, kWhite}, {30, 30, kWhite}});
  }
}

TEST_F(WmfPlayer, PatternBrushFromADib) {
  Wmf w;
  NullPen(w);
  w.Add(wmf::kDibCreatePatternBrush, Cat({{kBsPattern, 0}, Packed(QuadrantDib())}));
  Select(w, 0);
  Select(w, 1);
  Fill(w, 0, 0, 20, 20);
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  // The 2x2 pattern repeats across the picture; no pixel is left white.
  int colours[4] = {};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const TBGR c = At(x, y);
      colours[0] += c == kRed, colours[1] += c == kGreen, colours[2] += c == kBlue, colours[3] += c == kYellow;
    }
  for (int n : colours) EXPECT_GT(n, 50);
}

TEST_F(WmfPlayer, ExtTextOutFillsItsOpaqueRectangle) {
  Wmf w;
  w.right = w.bottom = 40;
  w.Add(wmf::kCreateFontIndirect, Cat({S({-20, 0, 0, 0, 700}), {0, 0, 0, 0}, Text("DejaVu Sans")}));
  Select(w, 0);
  w.Add(wmf::kSetBkColor, Color(kGreen));
  w.Add(wmf::kSetTextColor, Color(kBlue));
  w.Add(wmf::kSetBkMode, {kTransparent});  // the opaque rectangle does not depend on it
  // y, x, length, options, rectangle (left, top, right, bottom), string, advances.
  w.Add(wmf::kExtTextOut, Cat({S({8, 6, 3, 2}), S({2, 2, 38, 30}), Text("H\tI"), S({10, 10, 10})}));
  ASSERT_EQ(Play(w.Build(), 40, 40), TMetafilePlay::Played);
  ExpectPixels({{3, 3, kGreen}, {36, 28, kGreen}, {36, 3, kGreen}, {1, 1, kWhite}, {39, 35, kWhite}});
  int ink = 0;
  for (int y = 2; y < 30; ++y)
    for (int x = 2; x < 38; ++x) ink += At(x, y).b > 200 && At(x, y).g < 100;
  EXPECT_GT(ink, 10) << "the text is drawn on the rectangle";
}

TEST_F(WmfPlayer, TextOutDrawsInTheTextColour) {
  Wmf w;
  w.right = w.bottom = 40;
  w.Add(wmf::kCreateFontIndirect, Cat({S({-24, 0, 0, 0, 700}), {0, 0, 0, 0}, Text("DejaVu Sans")}));
  Select(w, 0);
  w.Add(wmf::kSetTextColor, Color(kRed));
  w.Add(wmf::kTextOut, Cat({S({3}), Text("WMF"), S({8, 2})}));  // length, string, y, x
  ASSERT_EQ(Play(w.Build(), 40, 40), TMetafilePlay::Played);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ink += At(x, y).r > 200 && At(x, y).g < 100;
  EXPECT_GT(ink, 20);
}

TEST_F(WmfPlayer, MalformedRecordsStopPlaybackAndKeepTheDrawing) {
  struct Case {
    const char* name;
    std::function<void(Wmf&)> add;
  };
  const Case cases[] = {
      {"size 0", [](Wmf& w) { w.AddSized(0, wmf::kRectangle, {}); }},
      {"size 2", [](Wmf& w) { w.AddSized(2, wmf::kRectangle, {}); }},
      {"size beyond the data", [](Wmf& w) { w.AddSized(100, wmf::kRectangle, S({1, 2, 3, 4})); }},
      {"size beyond 32 bits of bytes", [](Wmf& w) { w.AddSized(0xFFFFFFFFu, wmf::kRectangle, S({1, 2, 3, 4})); }},
      {"rectangle short of a parameter", [](Wmf& w) { w.Add(wmf::kRectangle, S({1, 2, 3})); }},
      {"polygon count beyond the record", [](Wmf& w) { w.Add(wmf::kPolygon, S({50, 1, 1, 2, 2})); }},
      {"negative polygon count", [](Wmf& w) { w.Add(wmf::kPolyline, S({-1, 1, 1})); }},
      {"polypolygon counts beyond the record", [](Wmf& w) { w.Add(wmf::kPolyPolygon, {9, 1}); }},
      {"polypolygon points beyond the record", [](Wmf& w) { w.Add(wmf::kPolyPolygon, Cat({{2, 3, 65535}, S({0, 0, 5, 5, 0, 5})})); }},
      {"text longer than the record", [](Wmf& w) { w.Add(wmf::kTextOut, Cat({S({30}), Text("ab"), S({5, 5})})); }},
      {"font without its fields", [](Wmf& w) { w.Add(wmf::kCreateFontIndirect, S({-12, 0})); }},
      {"DIB blit without coordinates", [](Wmf& w) { w.Add(wmf::kStretchDib, Rop(kSrcCopy)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wmf w = RedNoPen();
    Fill(w, 0, 0, 10, 10);
    c.add(w);
    Fill(w, 10, 10, 10, 10);  // never reached
    ASSERT_EQ(Play(w.Build()), TMetafilePlay::Truncated);
    ExpectPixels({{5, 5, kRed}, {15, 15, kWhite}});
  }
  // A record prefix cut short.
  Bytes cut = RedNoPen().Build(false);
  cut.insert(cut.end(), {8, 0, 0, 0});
  EXPECT_EQ(Play(cut), TMetafilePlay::Truncated);
}

TEST_F(WmfPlayer, StopsWhenTheWorkBudgetIsSpent) {
  Wmf w = RedNoPen();
  for (int i = 0; i < 1000; ++i) Fill(w, 0, 0, 20, 20);
  const Bytes bytes = w.Build();
  TMetaCanvas canvas(20, 20, kWhite);
  canvas.SetWorkLimit(5000);
  EXPECT_EQ(PlayWmf(bytes.data(), bytes.size(), canvas), TMetafilePlay::Truncated);
  EXPECT_TRUE(canvas.BudgetExhausted());
}

TEST_F(WmfPlayer, ToleratedOddities) {
  // Records drawing nothing we keep, extra parameters, an ExtTextOut string longer than its
  // record and unknown functions play on.
  Wmf w = RedNoPen();
  w.Add(wmf::kEscape, {15, 4, 1, 2});
  w.Add(wmf::kCreateRegion, Words(20, 0));  // slot 2
  w.Add(wmf::kSelectClipRegion, {2});       // a real region: the clip stays as it was
  w.Add(wmf::kFillRegion, {2, 0});
  w.Add(0x7777, {1, 2, 3});
  w.Add(wmf::kSetBkMode, {kOpaque, 0});
  w.Add(wmf::kExtTextOut, Cat({S({5, 5, 200, 0}), Text("abc")}));
  w.Add(wmf::kCreatePatternBrush, Words(12, 0));  // slot 3: a device-dependent bitmap
  w.Add(wmf::kBitBlt, Cat({Rop(kSrcCopy), S({0, 0, 2, 2, 0, 0}), Words(10, 0)}));  // skipped
  Fill(w, 10, 10, 10, 10);
  ASSERT_EQ(Play(w.Build()), TMetafilePlay::Played);
  ExpectPixels({{15, 15, kRed}, {2, 18, kWhite}});
}

TEST(WmfPlayerLoad, LoadFromFileDrawsAtThePlaceableSize) {
  TempDir dir;
  Wmf w = RedNoPen();
  w.right = 1440, w.bottom = 720, w.unitsPerInch = 1440;  // one inch by half an inch: 96 x 48
  Fill(w, 0, 0, 720, 720);
  const auto path = dir / "drawing.wmf";
  WriteFileBytes(path, w.Build());

  for (bool transparency : {false, true}) {
    SCOPED_TRACE(transparency ? "with transparency" : "opaque");
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.MetafileTransparency = transparency;
    io.LoadFromFile(path);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileFormat, fmtWMF);
    ASSERT_EQ(bitmap.Width(), 96);
    ASSERT_EQ(bitmap.Height(), 48);
    EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
    EXPECT_TRUE(Near(bitmap.BGRAt(10, 10), kRed));
    EXPECT_TRUE(Near(bitmap.BGRAt(80, 40), kWhite));
    EXPECT_EQ(bitmap.HasAlphaPlane(), transparency);
    if (transparency) {
      EXPECT_EQ(bitmap.AlphaAt(10, 10), 255);
      EXPECT_EQ(bitmap.AlphaAt(80, 40), 0);
    }
  }
}

// Seeds of the WMF fuzz target, written only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder.
TEST(WmfPlayerFuzzSeeds, Write) {
  const char* root = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  if (!root) GTEST_SKIP() << "VANTREL_WRITE_FUZZ_SEEDS not set";
  const std::filesystem::path folder = std::filesystem::path(root) / "wmf";
  std::filesystem::create_directories(folder);

  Wmf shapes = RedNoPen();
  shapes.Add(wmf::kCreatePenIndirect, Cat({{2, 2, 0}, Color(kBlue)}));
  Select(shapes, 2);
  shapes.Add(wmf::kRectangle, S({14, 8, 3, 2}));
  shapes.Add(wmf::kRoundRect, S({4, 4, 19, 19, 10, 10}));
  shapes.Add(wmf::kEllipse, S({10, 19, 0, 10}));
  shapes.Add(wmf::kPie, S({0, 20, 20, 0, 20, 20, 0, 0}));
  shapes.Add(wmf::kArc, S({0, 20, 20, 0, 20, 20, 0, 0}));
  shapes.Add(wmf::kChord, S({10, 0, 0, 10, 20, 20, 0, 0}));
  shapes.Add(wmf::kPolyPolygon, Cat({{2, 4, 3}, S({0, 0, 8, 0, 8, 8, 0, 8}), S({12, 12, 20, 12, 20, 20})}));
  shapes.Add(wmf::kPolyline, Cat({{3}, S({1, 1, 19, 5, 1, 19})}));
  shapes.Add(wmf::kMoveTo, S({17, 2}));
  shapes.Add(wmf::kLineTo, S({17, 18}));

  Wmf plain = RedNoPen();
  plain.placeable = false;
  plain.Add(wmf::kSetMapMode, {kMmAnisotropic});
  plain.Add(wmf::kSetWindowOrg, S({100, 100}));
  plain.Add(wmf::kSetWindowExt, S({-200, 200}));
  plain.Add(wmf::kSaveDc, {});
  plain.Add(wmf::kIntersectClipRect, S({250, 250, 120, 120}));
  plain.Add(wmf::kExcludeClipRect, S({180, 180, 150, 150}));
  Fill(plain, 100, 100, 200, 200);
  plain.Add(wmf::kRestoreDc, S({-1}));
  plain.Add(wmf::kSetPolyFillMode, {kWinding});
  plain.Add(wmf::kPolygon, Cat({{5}, S({100, 100, 300, 300, 300, 100, 100, 300, 200, 50})}));

  Wmf text;
  text.right = text.bottom = 40;
  text.Add(wmf::kCreateFontIndirect, Cat({S({-12, 0, 450, 450, 400}), {1 | (1 << 8), 1, 0, 0}, Text("DejaVu Serif")}));
  Select(text, 0);
  text.Add(wmf::kSetTextAlign, {kTaCenter | kTaBaseline});
  text.Add(wmf::kSetBkMode, {kOpaque});
  text.Add(wmf::kSetBkColor, Color(kGreen));
  text.Add(wmf::kTextOut, Cat({S({5}), Text("Hello"), S({20, 20})}));
  text.Add(wmf::kExtTextOut, Cat({S({30, 4, 4, 6}), S({2, 22, 38, 38}), Text("\x80\x93z\x9f"), S({5, 5, 5, 5})}));

  Wmf bitmaps = RedNoPen();
  bitmaps.right = bitmaps.bottom = 4;
  const Words dib = Packed(QuadrantDib());
  bitmaps.Add(wmf::kStretchDib, Cat({Rop(kSrcCopy), {0}, S({2, 2, 0, 0, 2, 2, 0, 2}), dib}));
  bitmaps.Add(wmf::kSetDibToDev, Cat({{0, 2, 0}, S({0, 0, 2, 2, 2, 0}), dib}));
  bitmaps.Add(wmf::kDibBitBlt, Cat({Rop(kSrcCopy), S({0, 0, 2, 2, 2, 2}), dib}));
  bitmaps.Add(wmf::kDibStretchBlt, Cat({Rop(kPatCopy), S({2, 2, 0, 0, 0, 1, 1, 0, 0})}));
  bitmaps.Add(wmf::kDibCreatePatternBrush, Cat({{kBsPattern, 0}, dib}));
  Select(bitmaps, 2);
  Fill(bitmaps, 0, 2, 2, 2);

  const std::pair<const char*, Bytes> seeds[] = {
      {"shapes.wmf", shapes.Build()}, {"plain.wmf", plain.Build()},
      {"text.wmf", text.Build()},     {"bitmaps.wmf", bitmaps.Build()}};
  for (const auto& [name, bytes] : seeds) {
    WriteFileBytes(folder / name, bytes);
    TMetaCanvas canvas(40, 40, kWhite);
    EXPECT_EQ(PlayWmf(bytes.data(), bytes.size(), canvas), TMetafilePlay::Played) << name;
  }
}

}  // namespace
}  // namespace vantrel::test
