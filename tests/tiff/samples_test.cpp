// Samples of any depth and sample format: integer depths, floats, signed values, 16-bit
// palettes, L*a*b*, YCbCr without subsampling, associated alpha, planes and tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tiff/tiff_fixtures.h"

namespace vantrel::test {
namespace {

// Turns values into the bytes of a little-endian file. Callers name T explicitly, because it sets
// the stored width: plain integer literals would otherwise come out as ints of four bytes instead
// of two.
template <typename T>
std::vector<uint8_t> LittleBytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out;
  for (T v : values) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // the test machine is little-endian, as the files below
    out.insert(out.end(), b, b + sizeof(T));
  }
  return out;
}

// A missing mask means every pixel is opaque, hence 255.
uint8_t AlphaAt(const TiffLoad& l, int x, int y = 0) { return l.mask ? l.mask->RowPointer(y)[x] : 255; }

// Checks the second pixel of a 2 x 1 page for each depth and sample format. Native mode is not
// requested, so all the cases must arrive as 24-bit colour, whatever their depth.
TEST(TiffSamples, EveryDepthAndFormatOnOneRow) {
  struct Case {
    const char* name;
    int photometric, spp, bps;
    std::vector<uint8_t> row;  // two pixels
    std::function<void(TiffPage&)> edit;
    TBGR pixel1;  // colour of the second pixel
    uint8_t alpha1;
    // Last in the struct so that cases can leave it out; the big-endian case sets it to false.
    bool little = true;
  };
  // Makes an edit that sets the sample format tag: 2 for signed integers, 3 for floats. The value
  // is captured by copy because the returned function outlives this call.
  auto format = [](uint32_t f) { return [f](TiffPage& p) { p.Short(339, {f}); }; };
  std::vector<uint32_t> map16(3 * 65536, 0);
  // Entry 40000 of a 65536-entry map, at the same place in the red, green and blue runs. The high
  // bytes 0x10, 0x20 and 0x30 give red 16, green 32 and blue 48.
  map16[40000] = 0x1000, map16[65536 + 40000] = 0x2000, map16[2 * 65536 + 40000] = 0x3000;
  // Samples are packed from the top bit down without gaps. The 10-bit row 00 20 00 holds 0 and
  // 512, and 512 * 255 / 1023 rounds to 128. The 24-bit float 0x3E0000 has exponent 62 against a
  // bias of 63, so it is 0.5. Undoing associated alpha truncates instead: 0x4000 over 0x8000 is
  // half of 255, stored as 127. In the fill order case the bytes 01 00 are bit-reversed to 80 00
  // and then read big-endian as 0x8000.
  const Case cases[] = {
      {"grey 10-bit", 1, 1, 10, {0x00, 0x20, 0x00}, nullptr, {128, 128, 128}, 255},
      {"grey 12-bit", 1, 1, 12, {0x00, 0x08, 0x00}, nullptr, {128, 128, 128}, 255},
      {"grey 14-bit, white is zero", 0, 1, 14, {0x00, 0x00, 0x00, 0x00}, nullptr, {255, 255, 255}, 255},
      {"grey 24-bit", 1, 1, 24, {0, 0, 0, 0, 0, 0x80}, nullptr, {128, 128, 128}, 255},
      {"grey 32-bit", 1, 1, 32, {0, 0, 0, 0, 0, 0, 0, 0xC0}, nullptr, {192, 192, 192}, 255},
      {"grey 6-bit, white is zero", 0, 1, 6, {0x00, 0x00}, nullptr, {255, 255, 255}, 255},
      {"RGB 12-bit", 2, 3, 12, {0, 0, 0, 0, 0x0F, 0xFF, 0x80, 0, 0}, nullptr, {0, 128, 255}, 255},
      {"RGBA 4444", 2, 4, 4, {0x00, 0x00, 0xF8, 0x08}, [](TiffPage& p) { p.Short(338, {2}); }, {0, 136, 255}, 136},
      {"RGBA 16-bit", 2, 4, 16, LittleBytes<uint16_t>({0, 0, 0, 0, 0xFF00, 0x8000, 0, 0x8000}),
       [](TiffPage& p) { p.Short(338, {2}); }, {0, 128, 255}, 128},
      {"RGBA 16-bit, associated alpha undone", 2, 4, 16, LittleBytes<uint16_t>({0, 0, 0, 0, 0x4000, 0x2000, 0, 0x8000}),
       [](TiffPage& p) { p.Short(338, {1}); }, {0, 63, 127}, 128},
      {"grey and associated alpha, 8-bit", 1, 2, 8, {0, 0, 100, 128}, [](TiffPage& p) { p.Short(338, {1}); },
       {199, 199, 199}, 128},
      {"CMYK 16-bit and alpha", 5, 5, 16, LittleBytes<uint16_t>({0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0x8000}),
       [](TiffPage& p) { p.Short(338, {2}); }, {255, 255, 0}, 128},
      {"palette 16-bit", 3, 1, 16, LittleBytes<uint16_t>({0, 40000}), [&](TiffPage& p) { p.Short(320, map16); },
       {48, 32, 16}, 255},
      {"float 16", 1, 1, 16, LittleBytes<uint16_t>({0, 0x3800}), format(3), {128, 128, 128}, 255},
      {"float 24", 1, 1, 24, {0, 0, 0, 0, 0, 0x3E}, format(3), {128, 128, 128}, 255},
      {"float 32 RGB, clamped to 0..1", 2, 3, 32, LittleBytes<float>({0, 0, 0, 3.0f, -1.0f, 0.5f}), format(3),
       {128, 0, 255}, 255},
      {"float 64", 1, 1, 64, LittleBytes<double>({0, 0.25}), format(3), {64, 64, 64}, 255},
      {"signed 8-bit: 127 is the top", 1, 1, 8, {0x80, 0x7F}, format(2), {255, 255, 255}, 255},
      {"signed 16-bit: 0 is the middle", 1, 1, 16, LittleBytes<int16_t>({-32768, 0}), format(2), {128, 128, 128}, 255},
      {"YCbCr 1 x 1", 6, 3, 8, {0, 128, 128, 100, 128, 228}, [](TiffPage& p) { p.Short(530, {1, 1}); },
       {100, 28, 240}, 255},
      {"L*a*b* 16-bit white", 8, 3, 16, LittleBytes<uint16_t>({0, 0, 0, 0xFFFF, 0, 0}), nullptr, {255, 255, 255}, 255},
      {"L*a*b* and alpha", 8, 4, 8, {0, 0, 0, 0, 255, 0, 0, 77}, [](TiffPage& p) { p.Short(338, {2}); },
       {255, 255, 255}, 77},
      {"grey 16-bit, big-endian, fill order 2", 1, 1, 16, {0, 0, 0x01, 0x00}, [](TiffPage& p) { p.Short(266, {2}); },
       {128, 128, 128}, 255, false},
  };
  for (const Case& c : cases) {
    TiffBuilder b(c.little);
    // Page wants bits before samples and photometric, the reverse of the order in Case.
    TiffPage& p = b.Page(2, 1, c.bps, c.spp, c.photometric).Strips({c.row});
    // Adds the case's tags while the page can still change, before Build. Cases with a null edit
    // skip it.
    if (c.edit) c.edit(p);
    TiffLoad l(b.Build());
    ASSERT_FALSE(l.Aborted()) << c.name;
    EXPECT_EQ(l.bitmap.PixelFormat(), ie24RGB) << c.name;
    EXPECT_EQ(l.Color(1, 0), c.pixel1) << c.name;
    EXPECT_EQ(AlphaAt(l, 1), c.alpha1) << c.name;
  }
}

// The most samples per pixel a page may have: the colours come from the first three, whether
// the row conversions (8-bit) or the sample path (16-bit) read them.
TEST(TiffSamples, SixtyFourSamplesPerPixelStillDecode) {
  for (int bps : {8, 16}) {
    const int bytes = bps / 8;
    std::vector<uint8_t> row(size_t(2 * 64 * bytes), 0);
    // Sets the most significant byte of the first three samples of the second pixel, which is the
    // last byte of a little-endian sample. Sample 1 lands at byte 65 for 8 bits and at (64 + 1) *
    // 2 + 1 = 131 for 16 bits. The other 61 samples stay 0.
    for (int s = 0; s < 3; ++s) row[size_t((64 + s) * bytes + bytes - 1)] = uint8_t(50 * (s + 1));  // second pixel
    TiffBuilder b;
    b.Page(2, 1, bps, 64, 2).Strips({row});
    TiffLoad l(b.Build());
    ASSERT_FALSE(l.Aborted()) << bps;
    EXPECT_EQ(l.Color(1, 0), (TBGR{150, 100, 50})) << bps;
  }
}

TEST(TiffSamples, PredictorsOnWideIntegersAndFloats) {
  // Horizontal differencing of 32-bit integers: 0x10000000 then +0x10000000.
  TiffBuilder i32;
  // The second sample is the sum 0x20000000, whose top byte is the 0x20 checked below.
  i32.Page(2, 1, 32, 1, 1, 5).Short(317, {2}).Strips({LzwEncode(LittleBytes<uint32_t>({0x10000000, 0x10000000}))});
  TiffLoad a(i32.Build());
  ASSERT_FALSE(a.Aborted());
  EXPECT_EQ(a.Color(1, 0).r, 0x20);

  // Floating-point predictor: 0.5 and 0.25 as byte planes, most significant first, differenced.
  TiffBuilder fp(false);
  // 0.5 is 3F000000 and 0.25 is 3E800000, so the planes are 3F 3E, 00 80, 00 00, 00 00.
  // Differences run across plane borders: 3E - 3F = FF, 00 - 3E = C2, 80 - 00 = 80 and 00 - 80 =
  // 80.
  fp.Page(2, 1, 32, 1, 1, 8).Short(317, {3}).Short(339, {3}).Strips(
      {DeflateEncode({0x3F, 0xFF, 0xC2, 0x80, 0x80, 0x00, 0x00, 0x00})});
  TiffLoad f(fp.Build());
  ASSERT_FALSE(f.Aborted());
  EXPECT_EQ(f.Color(0, 0).r, 128);
  EXPECT_EQ(f.Color(1, 0).r, 64);
}

TEST(TiffSamples, PlanesOfAnyDepthInStripsAndTiles) {
  // 3 x 2 RGB of 16-bit samples, one plane per sample; pixel (x, y) is red 20x, green 40y, blue 99.
  auto plane = [](int sample, int x0, int y0, int w, int h) {
    // The values are shifted into the high byte, the one that survives conversion to 8 bits.
    std::vector<uint16_t> v;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) v.push_back(uint16_t((sample == 0 ? 20 * x : sample == 1 ? 40 * y : 99) << 8));
    std::vector<uint8_t> out(v.size() * 2);
    std::memcpy(out.data(), v.data(), out.size());
    return out;
  };
  auto check = [](const TiffLoad& l, const char* name) {
    // A failed ASSERT leaves only this lambda, so the other layout is still tested.
    ASSERT_FALSE(l.Aborted()) << name;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(l.Color(x, y), (TBGR{99, uint8_t(40 * y), uint8_t(20 * x)})) << name << " at " << x << "," << y;
  };
  TiffBuilder strips;
  // All strips of one plane come before those of the next: two one-row strips for each of red,
  // green and blue. Pixel (2, 1) takes red 40 from strip 1, green 40 from strip 3 and blue 99 from
  // strip 5.
  strips.Page(3, 2, 16, 3, 2).Short(284, {2}).Long(278, {1}).Strips(
      {plane(0, 0, 0, 3, 1), plane(0, 0, 1, 3, 1), plane(1, 0, 0, 3, 1), plane(1, 0, 1, 3, 1), plane(2, 0, 0, 3, 1),
       plane(2, 0, 1, 3, 1)});
  check(TiffLoad(strips.Build()), "strips");

  // Tiles of 2 x 2: two tiles across, one down, per plane; the right tile is cut to one column.
  std::vector<std::vector<uint8_t>> tiles;
  // The sample is the outer loop because the tiles of a plane are stored together. The right tile
  // starts at column 2, and its column 3, with red 60, lies outside the picture.
  for (int s = 0; s < 3; ++s)
    for (int tx = 0; tx < 2; ++tx) tiles.push_back(plane(s, 2 * tx, 0, 2, 2));
  TiffBuilder tiled;
  tiled.Page(3, 2, 16, 3, 2).Short(284, {2}).Long(322, {2}).Long(323, {2}).Remove(278).Tiles(tiles);
  check(TiffLoad(tiled.Build()), "tiles");
}

}  // namespace
}  // namespace vantrel::test
