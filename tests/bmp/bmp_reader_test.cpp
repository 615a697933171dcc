/*
 * Builds small BMP files in memory, decodes them and compares raster, record fields and load
 * outcome with values worked out in the test, then turns to files from a corpus on disk. Load
 * sends a byte vector through TImageIO and LoadFile sends a path; both return a Loaded, which
 * keeps bitmap and reader alive for the expectations. Many pictures come from Colour(x, y): the
 * test names the colour of a picture position and PackRows lays it out in stored rows, bottom row
 * first unless the height is negative. ReferenceBmp decodes uncompressed corpus files a second
 * time with its own code, and the two results are compared pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "bmp/bmp_fixture.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using test::PackRows;

// Result of one load. The bitmap is declared before io because io is constructed with its address;
// members are destroyed in reverse order, so the bitmap also outlives io.
struct Loaded {
  TIEBitmap bitmap;
  TImageIO io{&bitmap};
  bool aborted = false;
  // Filled in by Load; LoadFile leaves it at Done, so tests that use LoadFile must judge by
  // `aborted`.
  TLoadOutcome outcome = TLoadOutcome::Done;
};

// Loads through the shared load protocol, as the file and stream loaders do.
std::unique_ptr<Loaded> Load(const std::vector<uint8_t>& bytes,
                             const std::function<void(TIOParamsVals&)>& setup = nullptr) {
  // Held on the heap so that returning the result does not move the bitmap whose address io was
  // given.
  auto l = std::make_unique<Loaded>();
  // Options go into the parameter record before the load starts, since settings such as
  // NativePixelFormat or BmpHeaderless decide how the stream is decoded.
  if (setup) setup(l->io.Params());
  TIEMemoryStream stream(bytes.data(), bytes.size());
  l->io.LoadBMPStream(stream);
  l->aborted = l->io.Aborting();
  l->outcome = l->io.LoadOutcome();
  return l;
}

// TBGR lists blue, green, red, so {0, 0, 255} in the expectations below is pure red.
constexpr TBGR kWhite{255, 255, 255};
constexpr TBGR kBlack{0, 0, 0};

// A colour per picture position, distinct enough to catch swapped rows and channels.
TBGR Colour(int x, int y) { return TBGR{uint8_t(10 + x * 40), uint8_t(20 + y * 50), uint8_t(200 - x * 7 - y * 3)}; }
// Blue goes into the low byte because PackRows writes the low byte first, which gives the blue,
// green, red order of a BMP pixel. Colour(1, 0) is {50, 20, 193}, packs to 0xC11432 and is stored
// as 32 14 C1.
uint32_t Packed(TBGR c) { return c.b | (c.g << 8) | (c.r << 16); }

// ---------------------------------------------------------------- header stage and record

TEST(BmpReader, RecordFieldsFromInformationHeader) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  // 3937 pixels per metre x 0.0254 is 99.9998, so the expected 100 also checks that the conversion
  // rounds rather than truncates.
  s.ppm = 3937;  // 100 dpi
  // A positive height stores the bottom row first, so stored row r of this two-row picture holds
  // picture row 1 - r.
  s.pixels = PackRows(3, 2, 24, [](int x, int r) { return Packed(Colour(x, 1 - r)); });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  const TIOParamsVals& p = l->io.Params();
  EXPECT_EQ(p.ImageWidth, 3);
  EXPECT_EQ(p.ImageHeight, 2);
  EXPECT_EQ(p.StoredWidth, 3);
  EXPECT_EQ(p.StoredHeight, 2);
  EXPECT_EQ(p.ResolutionX, 100);
  EXPECT_EQ(p.ResolutionY, 100);
  EXPECT_EQ(p.SampleBits, 8);
  EXPECT_EQ(p.ChannelCount, 3);
  EXPECT_EQ(p.FrameCount, 1);
  EXPECT_EQ(p.BmpVersion, 1);
  EXPECT_FALSE(p.BmpCompressed);
  EXPECT_EQ(p.FileFormat, fmtBMP);
}

// Pins how the record describes a file: BmpVersion follows the header size (12 gives 2, 40 gives
// 1, 64 gives 3, the two long headers give 0), while SampleBits and ChannelCount follow the bit
// count, with 16 bits reported as 3 channels of 5 bits.
TEST(BmpReader, VersionAndDepthFieldsPerHeaderAndBitCount) {
  struct Case {
    uint32_t headerSize;
    int bits;
    int version, sampleBits, channels;
  } cases[] = {
      {12, 24, 2, 8, 3}, {40, 1, 1, 1, 1}, {64, 4, 3, 4, 1}, {108, 8, 0, 8, 1}, {124, 16, 0, 5, 3}, {40, 32, 1, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "header " << c.headerSize << " bits " << c.bits);
    BmpSpec s;
    s.headerSize = c.headerSize;
    s.bits = c.bits;
    // Indexed depths get a full table, for example 16 entries at 4 bits. A core header has no
    // field for the number of colours, so a shorter table could not be announced there.
    if (c.bits <= 8) s.palette.assign(size_t(1) << c.bits, kBlack);
    s.pixels = PackRows(2, 2, c.bits, [](int, int) { return 0u; });
    auto l = Load(BuildBmp(s));
    EXPECT_FALSE(l->aborted);
    EXPECT_EQ(l->io.Params().BmpVersion, c.version);
    EXPECT_EQ(l->io.Params().SampleBits, c.sampleBits);
    EXPECT_EQ(l->io.Params().ChannelCount, c.channels);
    // The 12-byte header has no resolution fields, so the record must show the same default of 300
    // that a stored resolution of zero gives.
    if (c.headerSize == 12) {
      EXPECT_EQ(l->io.Params().ResolutionX, 300);
    }
  }
}

TEST(BmpReader, ZeroResolutionBecomesDefault) {
  BmpSpec s;
  s.ppm = 0;
  s.pixels = PackRows(2, 2, 24, [](int, int) { return 0u; });
  auto l = Load(BuildBmp(s));
  EXPECT_EQ(l->io.Params().ResolutionX, 300);
  EXPECT_EQ(l->io.Params().ResolutionY, 300);
}

TEST(BmpReader, NotBmSetsAbortAndLeavesRaster) {
  BmpSpec s;
  s.pixels = PackRows(2, 2, 24, [](int, int) { return 0u; });
  auto bytes = BuildBmp(s);
  // Spoils the signature after building, so the rest of the file is still well formed and the
  // refusal can come from these two letters alone.
  bytes[0] = 'X';
  auto l = Load(bytes);
  EXPECT_TRUE(l->aborted);
  EXPECT_EQ(l->outcome, TLoadOutcome::NotFormat);
  EXPECT_FALSE(l->bitmap.HasPixels());
}

// ---------------------------------------------------------------- row order and direct depths

TEST(BmpReader, TwentyFourBitBottomUpAndTopDownLoadUpright) {
  // Both row orders must give the same upright picture. Five 24-bit pixels take 15 bytes, padded
  // to 16, so a reader that ignored row padding would shift the later rows.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const int w = 5, h = 3;
    BmpSpec s;
    s.width = w;
    s.height = topDown ? -h : h;
    // Top-down files store picture row r at position r; bottom-up ones store row h - 1 - r, so
    // with h = 3 the first stored row is picture row 2.
    s.pixels = PackRows(w, h, 24, [&](int x, int r) { return Packed(Colour(x, topDown ? r : h - 1 - r)); });
    auto l = Load(BuildBmp(s));
    ASSERT_FALSE(l->aborted);
    ASSERT_EQ(l->bitmap.PixelFormat(), ie24RGB);
    ASSERT_EQ(l->bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, y), Colour(x, y)) << x << "," << y;
  }
}

// A palette of exactly black and white, in either order, gives a 1-bit raster in which a set bit
// means white. With white first, index 0 is white, so the stored bits have to be flipped: pixel
// (0, 0) is stored as 0 and must read back as 1.
TEST(BmpReader, OneBitPaletteRules) {
  // Picture: pixel (x, y) is bit 1 when x + y is odd.
  struct Case {
    const char* name;
    std::vector<TBGR> palette;
    bool inverted;
  } cases[] = {
      {"white,black is inverted", {kWhite, kBlack}, true},
      {"black,white unchanged", {kBlack, kWhite}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    // Ten pixels use one whole byte and two bits of the next, so the check crosses a byte boundary
    // within the row.
    s.width = 10;
    s.height = 2;
    s.bits = 1;
    s.palette = c.palette;
    s.pixels = PackRows(10, 2, 1, [](int x, int r) { return uint32_t((x + (1 - r)) & 1); });
    auto l = Load(BuildBmp(s));
    ASSERT_FALSE(l->aborted);
    ASSERT_EQ(l->bitmap.PixelFormat(), ie1g);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(l->bitmap.BitAt(x, y), bool((x + y) & 1) != c.inverted) << x << "," << y;
  }
}

// Two colours other than black and white cannot be held as ie1g. The load must expand them to 24
// bits or, with NativePixelFormat, keep them as indices in an 8-bit palette raster, with the same
// colours seen through ColorAt.
TEST(BmpReader, OneBitFilesKeepTheirTwoPaletteColours) {
  const std::vector<TBGR> palette = {TBGR{200, 40, 0}, TBGR{0, 180, 250}};
  BmpSpec s;
  s.width = 10;
  s.height = 2;
  s.bits = 1;
  s.palette = palette;
  s.pixels = PackRows(10, 2, 1, [](int x, int r) { return uint32_t((x + (1 - r)) & 1); });
  for (bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "24-bit");
    auto l = Load(BuildBmp(s), [&](TIOParamsVals& p) { p.NativePixelFormat = native; });
    ASSERT_FALSE(l->aborted);
    EXPECT_EQ(l->bitmap.PixelFormat(), native ? ie8p : ie24RGB);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, y), palette[size_t((x + y) & 1)]) << x << "," << y;
  }
}

TEST(BmpReader, FourAndEightBitThroughPaletteOrNative) {
  std::vector<TBGR> palette(256);
  // Blue and green alone make each entry unique; i * 3 wraps around above 85, which does no harm
  // here.
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = TBGR{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  for (int bits : {4, 8}) {
    for (bool native : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, native " << native);
      // An odd width makes a 4-bit row end in a half-used byte: 17 pixels fill 8 bytes and one
      // nibble, padded to 12 bytes.
      const int w = 17, h = 2, n = 1 << bits;
      BmpSpec s;
      s.width = w;
      s.height = h;
      s.bits = bits;
      s.palette.assign(palette.begin(), palette.begin() + n);
      auto index = [&](int x, int y) { return uint32_t((x * 3 + y * 5) % n); };
      s.pixels = PackRows(w, h, bits, [&](int x, int r) { return index(x, h - 1 - r); });
      auto l = Load(BuildBmp(s), [&](TIOParamsVals& p) { p.NativePixelFormat = native; });
      ASSERT_FALSE(l->aborted);
      ASSERT_EQ(l->bitmap.PixelFormat(), native ? ie8p : ie24RGB);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Raw indices exist only in the palette raster; in 24-bit mode the index can be checked
          // only through the colour it selects.
          if (native) {
            EXPECT_EQ(l->bitmap.ByteAt(x, y), index(x, y));
          }
          EXPECT_EQ(l->bitmap.ColorAt(x, y), palette[index(x, y)]) << x << "," << y;
        }
      // The record keeps the file's palette size in both modes, even when the raster itself no
      // longer needs a palette.
      EXPECT_EQ(l->io.Params().PaletteSize(), n);
    }
  }
}

TEST(BmpReader, IndexBeyondAShortPaletteIsBlack) {
  BmpSpec s;
  s.width = 4;
  s.height = 1;
  s.bits = 8;
  // Both entries are white, so the black expected for index 200 cannot have come from the table;
  // it has to be the rule for an index without an entry.
  s.palette = {kWhite, kWhite};
  s.pixels = PackRows(4, 1, 8, [](int x, int) { return uint32_t(x == 3 ? 200 : 1); });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), kWhite);
  EXPECT_EQ(l->bitmap.ColorAt(3, 0), kBlack);
}

TEST(BmpReader, ColoursUsedAbove256CountsAsZero) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 8;
  s.palette.assign(256, kBlack);
  s.palette[7] = TBGR{1, 2, 3};
  // The file still holds 256 entries while its header claims 300. A count above 256 is treated as
  // 0, which at 8 bits means the full table of 256, so index 7 must still find its colour.
  s.colorsUsed = 300;
  s.pixels = PackRows(2, 1, 8, [](int, int) { return 7u; });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->io.Params().PaletteSize(), 256);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), (TBGR{1, 2, 3}));
}

// The table starts at 14 + headerSize, that is at byte 122 or 138. BuildBmp fills the unused part
// of the header with zeros, so a reader that looked for the table at byte 54, as after a 40-byte
// header, would get black entries.
TEST(BmpReader, LongHeadersReadThePaletteAfterTheHeader) {
  for (uint32_t headerSize : {108u, 124u}) {
    SCOPED_TRACE(headerSize);
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = 3;
    s.height = 1;
    s.bits = 8;
    s.palette = {TBGR{9, 8, 7}, TBGR{6, 5, 4}, TBGR{3, 2, 1}};
    // Indices run 2, 1, 0 from left to right, so the expected colours appear in reverse table
    // order.
    s.pixels = PackRows(3, 1, 8, [](int x, int) { return uint32_t(2 - x); });
    auto l = Load(BuildBmp(s));
    ASSERT_FALSE(l->aborted);
    EXPECT_EQ(l->bitmap.ColorAt(0, 0), (TBGR{3, 2, 1}));
    EXPECT_EQ(l->bitmap.ColorAt(2, 0), (TBGR{9, 8, 7}));
  }
}

// Core headers use 3-byte palette entries. Read in steps of 4, entry 1 would start one byte late
// and come out as {22, 33, 44} instead of {11, 22, 33}.
TEST(BmpReader, CoreHeaderWithThreeBytePalette) {
  BmpSpec s;
  s.headerSize = 12;
  s.width = 3;
  s.height = 2;
  s.bits = 8;
  s.palette.assign(256, kBlack);
  s.palette[1] = TBGR{11, 22, 33};
  s.palette[2] = TBGR{44, 55, 66};
  s.pixels = PackRows(3, 2, 8, [](int x, int r) { return uint32_t(r == 0 ? 1 : (x == 1 ? 2 : 1)); });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), (TBGR{44, 55, 66}));  // stored row 1 is the top row
  EXPECT_EQ(l->bitmap.ColorAt(1, 1), (TBGR{11, 22, 33}));
}

// ---------------------------------------------------------------- bit fields

TEST(BmpReader, SixteenBitLayouts) {
  struct Case {
    const char* name;
    uint32_t compression;
    // Red, green, blue and, for the longer headers, alpha. BuildBmp puts them inside the header
    // when it has room for them and directly behind it otherwise, so the cases cover both places.
    std::vector<uint32_t> masks;
    uint32_t headerSize;
    uint16_t pixel;
    TBGR expected;
  } cases[] = {
      {"5-5-5 default, white", 0, {}, 40, 0x7FFF, TBGR{255, 255, 255}},
      {"5-5-5 default, pure red", 0, {}, 40, 0x7C00, TBGR{0, 0, 255}},
      {"5-5-5 default, mid grey", 0, {}, 40, 0x4210, TBGR{132, 132, 132}},
      {"5-6-5 white", 3, {0xF800, 0x07E0, 0x001F}, 40, 0xFFFF, TBGR{255, 255, 255}},
      {"5-6-5 pure green", 3, {0xF800, 0x07E0, 0x001F}, 40, 0x07E0, TBGR{0, 255, 0}},
      {"4-4-4 masks inside a 56-byte header", 3, {0x0F00, 0x00F0, 0x000F, 0}, 56, 0x0A5F, TBGR{0xFF, 0x55, 0xAA}},
      {"masks inside a 124-byte header", 3, {0xF800, 0x07E0, 0x001F, 0}, 124, 0x001F, TBGR{255, 0, 0}},
  };
  // Each field is scaled to the full 0..255 range with rounding, not just shifted. 0x4210 holds 16
  // in each 5-bit field, and 16 x 255 / 31 = 131.6 gives 132; in 0x0A5F the 4-bit values A, 5 and
  // F become 0xAA, 0x55 and 0xFF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bits = 16;
    s.compression = c.compression;
    s.masks = c.masks;
    s.headerSize = c.headerSize;
    s.pixels = PackRows(3, 1, 16, [&](int, int) { return uint32_t(c.pixel); });
    auto l = Load(BuildBmp(s));
    ASSERT_FALSE(l->aborted);
    // The last of three pixels is checked, so a wrong pixel step would show as well as a wrong
    // mask.
    EXPECT_EQ(l->bitmap.ColorAt(2, 0), c.expected);
  }
}

TEST(BmpReader, BitFieldMasksComeBeforeAColourTable) {
  // A 40-byte header, 5-6-5 masks, then a 256-entry colour table the pixels do not use.
  BmpSpec s;
  s.width = 4;
  s.height = 1;
  s.bits = 16;
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  // This colour differs from both expected ones, so it would stand out if the table were used for
  // the pixels. The layout is masks at byte 54, table at 66 and pixels at 1090.
  s.palette.assign(256, TBGR{1, 2, 3});
  s.pixels = PackRows(4, 1, 16, [](int x, int) { return x < 2 ? 0xF800u : 0x001Fu; });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), (TBGR{0, 0, 255}));
  EXPECT_EQ(l->bitmap.ColorAt(3, 0), (TBGR{255, 0, 0}));
}

TEST(BmpReader, ThirtyTwoBitMasksInAnyOrder) {
  // Red in the top byte, green below it, blue below that (alpha in the low byte).
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 32;
  s.compression = 3;
  s.masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
  // Each byte has its own value so that a swapped channel shows: 0xA0B0C0FF has red A0, green B0
  // and blue C0. The low byte belongs to no mask and must not reach the colour.
  s.pixels = PackRows(2, 1, 32, [](int x, int) { return x ? 0x11223344u : 0xA0B0C0FFu; });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), (TBGR{0xC0, 0xB0, 0xA0}));
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), (TBGR{0x33, 0x22, 0x11}));
}

// ---------------------------------------------------------------- 32-bit alpha

TEST(BmpReader, ThirtyTwoBitAlphaLinesUpWithTopDownRows) {
  const int w = 3, h = 2;
  BmpSpec s;
  s.width = w;
  s.height = -h;
  s.bits = 32;
  // Values differ at each position and stay within a byte (the largest is 2 x 60 + 100 = 220). An
  // alpha plane filled bottom-up would put 100 instead of 0 at the top left.
  auto alphaOf = [](int x, int y) { return uint32_t(x * 60 + y * 100); };
  s.pixels = PackRows(w, h, 32, [&](int x, int r) { return Packed(Colour(x, r)) | (alphaOf(x, r) << 24); });
  // The 40-byte header without bit fields does not declare an alpha field, so the fourth byte
  // counts as alpha only when BmpAlpha asks for it.
  auto l = Load(BuildBmp(s), [](TIOParamsVals& p) { p.BmpAlpha = true; });
  ASSERT_FALSE(l->aborted);
  ASSERT_TRUE(l->bitmap.HasAlphaPlane());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(l->bitmap.ColorAt(x, y), Colour(x, y));
      EXPECT_EQ(l->bitmap.AlphaAt(x, y), alphaOf(x, y)) << x << "," << y;
    }
}

// A fourth byte that is 0 throughout or 255 throughout tells nothing about transparency, so no
// alpha plane is kept even with BmpAlpha on. With BmpAlpha off, the value 77 is ignored as well.
// The colours must survive in each case.
TEST(BmpReader, ThirtyTwoBitAlphaDroppedWhenItCarriesNothing) {
  struct Case {
    const char* name;
    bool bmpAlpha;
    uint32_t fourth;
  } cases[] = {{"all fourth bytes 0", true, 0}, {"all fourth bytes 255", true, 255}, {"BmpAlpha off", false, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.bits = 32;
    s.pixels = PackRows(2, 2, 32, [&](int x, int r) { return Packed(Colour(x, r)) | (c.fourth << 24); });
    auto l = Load(BuildBmp(s), [&](TIOParamsVals& p) { p.BmpAlpha = c.bmpAlpha; });
    ASSERT_FALSE(l->aborted);
    EXPECT_FALSE(l->bitmap.HasAlphaPlane());
    // These rows are stored bottom-up with Colour(x, r), so picture row 1 shows the colours of
    // stored row 0.
    EXPECT_EQ(l->bitmap.ColorAt(1, 1), Colour(1, 0));
  }
}

// A declared alpha mask is enough to get an alpha plane; no option is set here. Compression 6
// places four masks behind the 40-byte header, whereas the other cases carry theirs inside a
// longer one.
TEST(BmpReader, AlphaFieldsAreReadWithoutBeingAskedFor) {
  struct Case {
    const char* name;
    int bits;
    uint32_t compression;
    uint32_t headerSize;
    std::vector<uint32_t> masks;
    uint32_t transparentPixel, halfPixel;  // left and right pixel
    // Alpha is scaled like a colour field: the single bit in 0x801F becomes 255, and the 5 in
    // 0x500F becomes 5 x 255 / 15 = 85, which is 0x55.
    uint8_t halfAlpha;
  } cases[] = {
      {"32-bit, V5 header", 32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00FF0000, 0x800000FF, 0x80},
      {"32-bit, V4 header", 32, 3, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00FF0000, 0x800000FF, 0x80},
      {"32-bit alpha bit fields after a 40-byte header", 32, 6, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00FF0000,
       0x800000FF, 0x80},
      {"16-bit 1-5-5-5", 16, 3, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x7C00, 0x801F, 255},
      {"16-bit 4-4-4-4", 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x0F00, 0x500F, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bits = c.bits;
    s.compression = c.compression;
    s.headerSize = c.headerSize;
    s.masks = c.masks;
    s.pixels = PackRows(2, 1, c.bits, [&](int x, int) { return x ? c.halfPixel : c.transparentPixel; });
    auto l = Load(BuildBmp(s));
    ASSERT_FALSE(l->aborted);
    ASSERT_TRUE(l->bitmap.HasAlphaPlane());
    EXPECT_EQ(l->bitmap.AlphaAt(0, 0), 0);
    EXPECT_EQ(l->bitmap.AlphaAt(1, 0), c.halfAlpha);
    // The left pixel has alpha 0 and must still keep its red; transparency does not blank the
    // colour.
    EXPECT_EQ(l->bitmap.ColorAt(0, 0), (TBGR{0, 0, 255}));
    EXPECT_EQ(l->bitmap.ColorAt(1, 0), (TBGR{255, 0, 0}));
  }
}

TEST(BmpReader, AnAllZeroAlphaFieldMeansOpaque) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bits = 32;
  s.compression = 3;
  s.headerSize = 124;
  s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  // Packed leaves the top byte at 0, so the declared alpha field is zero in all four pixels. Taken
  // literally the picture would be invisible; the expected result is an opaque one without an
  // alpha plane.
  s.pixels = PackRows(2, 2, 32, [](int x, int r) { return Packed(Colour(x, r)); });
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_FALSE(l->bitmap.HasAlphaPlane());
  EXPECT_EQ(l->bitmap.ColorAt(1, 1), Colour(1, 0));
}

// ---------------------------------------------------------------- RLE

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

TEST(BmpReader, Rle8RunsAbsoluteDeltaAndEndOfLine) {
  std::vector<TBGR> palette(256, kBlack);
  // Starts at 1 so that index 0 stays black, the colour expected wherever the stream skips pixels.
  for (int i = 1; i < 8; ++i) palette[size_t(i)] = TBGR{uint8_t(i * 30), uint8_t(i), uint8_t(255 - i)};
  BmpSpec s;
  s.width = 6;
  s.height = 3;
  s.bits = 8;
  s.compression = 1;
  s.palette = palette;
  // Bottom row: run of 3 x index 1, absolute 2,3,4 (padded), EOL.
  // Middle row: delta (2, 1) from column 0 to column 2 of the top row, run 2 x index 5, EOB.
  s.pixels = Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 1});
  auto l = Load(BuildBmp(s));
  ASSERT_FALSE(l->aborted);
  EXPECT_TRUE(l->io.Params().BmpCompressed);
  // In picture terms the bottom row is y = 2: three pixels from the run and three from the
  // absolute block, whose odd length needs one filler byte before the next code.
  const int expectBottom[6] = {1, 1, 1, 2, 3, 4};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, 2), palette[size_t(expectBottom[x])]) << x;
  // The end of line moves to column 0 of this row, and the delta leaves it before a pixel is
  // written, so it stays at index 0.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, 1), kBlack) << "skipped row " << x;
  const int expectTop[6] = {0, 0, 5, 5, 0, 0};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, 0), palette[size_t(expectTop[x])]) << x;
}

TEST(BmpReader, Rle8NativeKeepsIndicesAndDropsPixelsBeyondTheRow) {
  BmpSpec s;
  s.width = 4;
  s.height = 1;
  s.bits = 8;
  s.compression = 1;
  s.palette.assign(256, kBlack);
  s.pixels = Bytes({3, 9, 3, 7, 0, 1});  // 3 x 9, then 3 x 7 of which 2 fall beyond the row
  // The palette is black throughout, so colours could not tell index 9 from index 7. Keeping the
  // native raster lets ByteAt check the indices themselves.
  auto l = Load(BuildBmp(s), [](TIOParamsVals& p) { p.NativePixelFormat = true; });
  ASSERT_FALSE(l->aborted);
  ASSERT_EQ(l->bitmap.PixelFormat(), ie8p);
  const int expected[4] = {9, 9, 9, 7};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(l->bitmap.ByteAt(x, 0), expected[x]) << x;
}

TEST(BmpReader, Rle4NibblesAndDroppedOverflow) {
  std::vector<TBGR> palette(16);
  for (int i = 0; i < 16; ++i) palette[size_t(i)] = TBGR{uint8_t(i * 16), 0, uint8_t(i)};
  BmpSpec s;
  s.width = 5;
  s.height = 2;
  s.bits = 4;
  s.compression = 2;
  s.palette = palette;
  // Bottom row: run 3 of (1,2) nibbles, absolute 3 pixels 0x45 0x60 (padded to 2 bytes), EOL;
  // top row: run 7 of (7,8): pixels past column 4 are dropped; EOB.
  s.pixels = Bytes({3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 7, 0x78, 0, 1});
  auto l = Load(BuildBmp(s), [](TIOParamsVals& p) { p.NativePixelFormat = true; });
  ASSERT_FALSE(l->aborted);
  // A run alternates its two nibbles, starting with the high one, so 3 x 0x12 gives 1, 2, 1. The
  // absolute block adds 4, 5, 6, of which the 6 falls on column 5 and is dropped.
  const int bottom[5] = {1, 2, 1, 4, 5};
  const int top[5] = {7, 8, 7, 8, 7};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(l->bitmap.ByteAt(x, 1), bottom[x]) << x;
    EXPECT_EQ(l->bitmap.ByteAt(x, 0), top[x]) << x;
  }
  // Index 7 is {112, 0, 7}; this checks that the palette came along with the native raster.
  EXPECT_EQ(l->bitmap.ColorAt(0, 0), palette[7]);
}

TEST(BmpReader, PixelsTheRleStreamSkipsArePaletteIndexZero) {
  // Index 0 white, 1 red: rows end early (end of line, a delta, no end code at all), as
  // encoders write an index-0 background.
  const TBGR red{0, 0, 255};
  std::vector<TBGR> palette(256, kBlack);
  // White at index 0 separates two results that look alike with a black background: pixels filled
  // with index 0 and pixels left as zero bytes in a 24-bit raster.
  palette[0] = kWhite;
  palette[1] = red;
  BmpSpec s;
  s.width = 6;
  s.height = 4;
  s.bits = 8;
  s.compression = 1;
  s.palette = palette;
  // Bottom row: 2 red, EOL; next: delta (3, 0), 1 red, EOL; next: 1 red; data ends.
  s.pixels = Bytes({2, 1, 0, 0, 0, 2, 3, 0, 1, 1, 0, 0, 1, 1});
  for (bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "24-bit");
    auto l = Load(BuildBmp(s), [&](TIOParamsVals& p) { p.NativePixelFormat = native; });
    // The data stops without an end-of-bitmap code, and that alone must not fail the load.
    ASSERT_FALSE(l->aborted);
    // The top row is never reached by the stream, so it is background throughout. Below it, from
    // the bottom up, are the two red pixels, the one moved to column 3 by the delta, and the last
    // single one.
    const char* expected[4] = {"......", "x.....", "...x..", "xx...."};  // top row first
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, y), expected[y][x] == 'x' ? red : kWhite) << x << "," << y;
  }
}

TEST(BmpReader, RleHostileCodesStayInBounds) {
  // Deltas far past the picture, absolute runs longer than the data, runs past the row.
  const std::vector<std::vector<uint8_t>> streams = {
      Bytes({0, 2, 255, 255, 5, 1}),
      Bytes({0, 2, 200, 0, 255, 3, 255, 3}),
      Bytes({0, 255, 1, 2, 3}),
      Bytes({0, 2}),
      Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9}),
  };
  // The same bytes run through both decoders, because counts and padding differ: an absolute block
  // of 255 pixels needs 255 data bytes in RLE8 but 128 in RLE4, and three are present.
  for (int compression : {1, 2}) {
    for (const auto& data : streams) {
      BmpSpec s;
      s.width = 3;
      s.height = 2;
      s.bits = compression == 1 ? 8 : 4;
      s.compression = uint32_t(compression);
      s.palette.assign(size_t(1) << s.bits, kWhite);
      s.pixels = data;
      auto l = Load(BuildBmp(s));
      // Bad codes do not refuse the file; the load has to finish with the size from the header.
      // Pixel values are left unchecked.
      EXPECT_FALSE(l->aborted);
      EXPECT_EQ(l->bitmap.Width(), 3);
    }
  }
}

// ---------------------------------------------------------------- malformed files

TEST(BmpReader, MalformedHeadersFailCleanly) {
  struct Case {
    const char* name;
    TLoadOutcome reason;
    std::function<void(BmpSpec&)> edit;
  } cases[] = {
      {"width 0", TLoadOutcome::BadHeader, [](BmpSpec& s) { s.width = 0; }},
      {"negative width", TLoadOutcome::BadHeader, [](BmpSpec& s) { s.width = -5; }},
      {"height INT_MIN", TLoadOutcome::BadHeader, [](BmpSpec& s) { s.height = INT32_MIN; }},
      {"huge size in a tiny file", TLoadOutcome::OverLimits, [](BmpSpec& s) { s.width = 30000; s.height = 30000; }},
      {"height 2^31-1, 8 bits", TLoadOutcome::OverLimits, [](BmpSpec& s) { s.bits = 8; s.height = INT32_MAX; s.palette.assign(256, kBlack); }},
      {"unknown bit count", TLoadOutcome::Unsupported, [](BmpSpec& s) { s.bits = 7; }},
      {"JPEG compression", TLoadOutcome::Unsupported, [](BmpSpec& s) { s.compression = 4; }},
      {"RLE8 on a 4-bit file", TLoadOutcome::Unsupported, [](BmpSpec& s) { s.bits = 4; s.compression = 1; s.palette.assign(16, kBlack); }},
      {"compressed 1-bit", TLoadOutcome::Unsupported, [](BmpSpec& s) { s.bits = 1; s.compression = 1; }},
      {"header size past the end", TLoadOutcome::Truncated, [](BmpSpec& s) { s.headerSize = 0x7FFFFFF0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    // 16 bytes are exactly the two padded 8-byte rows of the default 2 x 2 picture at 24 bits, so
    // without the edit the file would be complete and the refusal traces back to the edited field.
    s.pixels.assign(16, 0x55);
    c.edit(s);
    std::vector<uint8_t> bytes;
    if (s.headerSize > 4096) {  // built by hand: BuildBmp would pad such a header
      BmpSpec plain;
      plain.pixels.assign(16, 0);
      bytes = BuildBmp(plain);
      // Byte 14 is where the header size sits, right after the 14-byte file header.
      test::SetLe32(bytes, 14, s.headerSize);
    } else {
      bytes = BuildBmp(s);
    }
    auto l = Load(bytes);
    EXPECT_TRUE(l->aborted);
    // The abort flag says only that the load failed; the outcome must also tell a bad header, a
    // size over the limits, an unsupported kind and a file that ends too early apart.
    EXPECT_EQ(l->outcome, c.reason);
    EXPECT_FALSE(l->bitmap.HasPixels());
  }
  // The detail names what was refused.
  BmpSpec jpeg;
  jpeg.pixels.assign(16, 0x55);
  jpeg.compression = 4;
  EXPECT_EQ(Load(BuildBmp(jpeg))->io.LoadDetail(), "BMP compression 4 at 24 bits");
}

TEST(BmpReader, TruncatedPixelDataLoadsWhatIsThereAndZeroFillsTheRest) {
  const int w = 4, h = 4;
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.pixels = PackRows(w, h, 24, [&](int x, int r) { return Packed(Colour(x, h - 1 - r)); });
  auto bytes = BuildBmp(s);
  // Rows are 12 bytes, so 29 of the 48 pixel bytes go and 19 remain: the bottom row and 7 bytes of
  // the next, enough for its first two pixels. That is why (0, 2) keeps its colour while (3, 2) is
  // black.
  bytes.resize(bytes.size() - size_t(test::StoredRowBytes(w, 24)) * 2 - 5);  // last two rows and a bit
  auto l = Load(bytes);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(1, 3), Colour(1, 3));
  EXPECT_EQ(l->bitmap.ColorAt(0, 2), Colour(0, 2));
  EXPECT_EQ(l->bitmap.ColorAt(3, 2), kBlack);
  for (int x = 0; x < w; ++x) EXPECT_EQ(l->bitmap.ColorAt(x, 0), kBlack);
}

// Calls ReadBmpStream directly with the params-only argument set. The record must be filled from
// header and palette count alone, and the negative height must be reported as 9.
TEST(BmpReader, ParamsOnlyFillsRecordWithoutTouchingTheRaster) {
  BmpSpec s;
  s.width = 7;
  s.height = -9;
  s.bits = 8;
  s.compression = 1;
  s.palette.assign(4, kWhite);
  s.pixels = Bytes({0, 1});
  auto bytes = BuildBmp(s);
  TIEBitmap bitmap;
  TIOParamsVals params;
  ProgressRecord progress;
  std::atomic<bool> abort{false};
  // The reader signals failure through this pointer, so the flag has to outlive the progress
  // record.
  progress.aborting = &abort;
  TIEMemoryStream stream(bytes.data(), bytes.size());
  ReadBmpStream(stream, bitmap, params, true, progress, nullptr);
  EXPECT_FALSE(abort);
  EXPECT_EQ(params.ImageWidth, 7);
  EXPECT_EQ(params.ImageHeight, 9);
  EXPECT_EQ(params.PaletteSize(), 4);
  EXPECT_TRUE(params.BmpCompressed);
  EXPECT_FALSE(bitmap.HasPixels());
}

TEST(BmpReader, HeaderlessStreamStartsAtTheInformationHeader) {
  BmpSpec s;
  // Drops the 14-byte file header, so there is neither a signature nor a pixel offset.
  // BmpHeaderless has to be set for such a stream, and the pixels are expected right after the
  // header and its tables.
  s.fileHeader = false;
  s.width = 2;
  s.height = 2;
  s.pixels = PackRows(2, 2, 24, [](int x, int r) { return Packed(Colour(x, 1 - r)); });
  auto l = Load(BuildBmp(s), [](TIOParamsVals& p) { p.BmpHeaderless = true; });
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->bitmap.ColorAt(1, 0), Colour(1, 0));
}

TEST(BmpReader, AbortFlagStopsDecodingBetweenRows) {
  const int w = 2, h = 50;
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.pixels = PackRows(w, h, 24, [](int, int) { return 0xFFFFFFu; });
  auto bytes = BuildBmp(s);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  int calls = 0;
  // The handler must be in place before the load. It raises the flag from 10 percent on, so that
  // some rows are already decoded, and not at 100, so that the stop falls within the decoding.
  io.OnProgress = [&](void*, int percent) {
    if (percent >= 10 && percent < 100) io.SetAborting(true);
    ++calls;
  };
  TIEMemoryStream stream(bytes.data(), bytes.size());
  io.LoadBMPStream(stream);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Cancelled);
  // Bottom-up storage makes picture row 49 the first one decoded, and a cancelled load keeps what
  // it had written so far.
  EXPECT_EQ(bitmap.ColorAt(0, h - 1), kWhite);  // the first stored rows were decoded
  EXPECT_GT(calls, 1);
}

// ---------------------------------------------------------------- real files

// An independent per-pixel decode of an uncompressed BMP, following the same conventions as
// the reader (16/32-bit fields scaled to 8 bits; 1-bit data through its two palette colours).
struct ReferenceBmp {
  int width = 0, height = 0, bits = 0;
  bool topDown = false;
  // Must be checked before At is used: it is false for RLE data and for files whose pixel rows do
  // not fit in the bytes present.
  bool supported = false;
  std::vector<TBGR> palette;
  uint32_t masks[3] = {};
  // Points into the vector given to the constructor, which therefore has to outlive this object.
  const uint8_t* pixels = nullptr;
  int rowBytes = 0;

  explicit ReferenceBmp(const std::vector<uint8_t>& f) {
    // Both helpers read little-endian values at absolute file offsets, so the header fields below
    // are counted from the start of the file: 14 is the header size, 18 the width, 28 the bit
    // count.
    auto u16 = [&](size_t o) { return uint32_t(f[o] | (f[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    uint32_t offset = u32(10), hs = u32(14);
    uint32_t compression = 0;
    // The same rule as in BuildBmp: headers from 52 bytes on hold the masks themselves, except the
    // 64-byte one, which uses those bytes for other fields.
    const bool masksInHeader = hs >= 52 && hs != 64;
    size_t tableAt = 14 + hs;
    int entryBytes = 4;
    uint32_t used = 0;
    if (hs == 12) {
      width = int(u16(18));
      height = int(u16(20));
      bits = int(u16(24));
      entryBytes = 3;
      // There is no count in a core header, so an indexed file has the full table of 2^bits
      // entries.
      used = bits <= 8 ? 1u << bits : 0;
    } else {
      width = int32_t(u32(18));
      int32_t hh = int32_t(u32(22));
      topDown = hh < 0;
      height = topDown ? -hh : hh;
      bits = int(u16(28));
      compression = u32(30);
      used = u32(46);
      // Follows the rule tested above: 300 becomes 0 and then, at 8 bits, 256. At 16 bits and more
      // it stays 0 and no table is read.
      if (used > 256) used = 0;
      if (!used && bits <= 8) used = 1u << bits;
      if (compression == 3 && !masksInHeader) tableAt += 12;  // the masks come before the table
    }
    for (uint32_t i = 0; i < used; ++i) {
      size_t at = tableAt + i * size_t(entryBytes);
      palette.push_back(TBGR{f[at], f[at + 1], f[at + 2]});
    }
    if (compression == 3) {
      // Inside a longer header the masks start at 14 + 40 = 54, whatever its full length;
      // otherwise they follow the header.
      size_t at = masksInHeader ? 54 : 14 + hs;
      for (int i = 0; i < 3; ++i) masks[i] = u32(at + 4 * size_t(i));
    } else if (bits == 16) {
      // Without bit fields, 16-bit pixels are 5-5-5 with the top bit unused, and 32-bit ones have
      // red in the third byte.
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x1F;
    } else if (bits == 32) {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    rowBytes = ((width * bits + 31) / 32) * 4;
    // The row product is taken in size_t so that a large height cannot overflow int and pass the
    // size check.
    supported = (compression == 0 || compression == 3) && bits != 0 &&
                size_t(offset) + size_t(rowBytes) * size_t(height) <= f.size();
    pixels = f.data() + offset;
  }

  // Extracts the field under the mask and brings it to 8 bits. Wider fields keep their top 8 bits;
  // narrower ones are scaled with rounding: 16 in 5 bits gives (16 x 255 + 15) / 31 = 132, as the
  // mid grey case above expects. A zero mask returns first, because the shift loop needs a set bit
  // to stop at.
  static uint8_t Scale(uint32_t p, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0, width = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
    uint32_t v = (p & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    const uint32_t max = (1u << width) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }

  // Takes picture coordinates with y = 0 at the top. In a bottom-up file of height 3 that row is
  // stored last, at index 2. An index past the end of the palette gives black, as the reader does.
  TBGR At(int x, int y) const {
    const uint8_t* row = pixels + size_t(topDown ? y : height - 1 - y) * rowBytes;
    switch (bits) {
      case 1: {
        // The leftmost pixel is the highest bit: x = 9 lies in byte 1 and is shifted down by 6.
        size_t index = (row[x / 8] >> (7 - x % 8)) & 1;
        return index < palette.size() ? palette[index] : kBlack;
      }
      case 4: {
        // Even columns sit in the high nibble, odd ones in the low nibble.
        size_t index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        return index < palette.size() ? palette[index] : kBlack;
      }
      case 8: return row[x] < palette.size() ? palette[row[x]] : kBlack;
      case 24: return TBGR{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
      case 16:
      case 32: {
        uint32_t p = 0;
        // Goes from the last byte to the first, so the first stored byte ends up lowest, as
        // little-endian order requires.
        for (int b = bits / 8 - 1; b >= 0; --b) p = (p << 8) | row[x * (bits / 8) + b];
        return TBGR{Scale(p, masks[2]), Scale(p, masks[1]), Scale(p, masks[0])};
      }
    }
    return kBlack;
  }
};

std::unique_ptr<Loaded> LoadFile(const std::filesystem::path& path) {
  auto l = std::make_unique<Loaded>();
  l->io.LoadBMPFile(path);
  l->aborted = l->io.Aborting();
  return l;
}

TEST(BmpCorpus, EveryFileLoadsOrFailsCleanly) {
  VANTREL_REQUIRE_CORPUS("bmp", dir);
  auto rows = test::ManifestRows("bmp");
  ASSERT_FALSE(rows.empty());
  int decodable = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.relativePath);
    auto l = LoadFile(row.fullPath);
    // The manifest decides what is expected: a note with "IM: ok" outside a /bad/ folder must
    // load. Other files may load or abort, but if they load, the raster size has to agree with the
    // record.
    const bool bad = row.relativePath.find("/bad/") != std::string::npos;
    const bool ok = row.note.find("IM: ok") != std::string::npos;
    if (!l->aborted) {
      EXPECT_TRUE(l->bitmap.HasPixels());
      EXPECT_EQ(l->bitmap.Width(), l->io.Params().ImageWidth);
      EXPECT_EQ(l->bitmap.Height(), l->io.Params().ImageHeight);
    }
    if (ok && !bad) {
      EXPECT_FALSE(l->aborted) << "a decodable file failed";
      ++decodable;
    }
  }
  // A lower bound, so that the test cannot pass quietly when the manifest notes stop matching and
  // no file is held to the stricter check.
  EXPECT_GE(decodable, 30);
}

TEST(BmpCorpus, UncompressedFilesMatchAnIndependentDecode) {
  VANTREL_REQUIRE_CORPUS("bmp", dir);
  int compared = 0;
  for (const auto& row : test::ManifestRows("bmp")) {
    if (row.note.find("IM: ok") == std::string::npos || row.relativePath.find("/bad/") != std::string::npos) continue;
    auto bytes = test::ReadFileBytes(row.fullPath);
    ReferenceBmp ref(bytes);
    // RLE files drop out here; KnownPixelsAndCompressedSiblings covers some of them by comparing
    // pairs of files.
    if (!ref.supported) continue;
    SCOPED_TRACE(row.relativePath);
    auto l = LoadFile(row.fullPath);
    ASSERT_FALSE(l->aborted);
    ASSERT_EQ(l->bitmap.Width(), ref.width);
    ASSERT_EQ(l->bitmap.Height(), ref.height);
    int mismatches = 0;
    // Stops after three wrong pixels in a file, which is enough to show a pattern without flooding
    // the log.
    for (int y = 0; y < ref.height && mismatches < 3; ++y)
      for (int x = 0; x < ref.width && mismatches < 3; ++x)
        if (!(l->bitmap.ColorAt(x, y) == ref.At(x, y))) {
          ++mismatches;
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
    ++compared;
  }
  EXPECT_GE(compared, 25);
}

TEST(BmpCorpus, KnownPixelsAndCompressedSiblings) {
  VANTREL_REQUIRE_CORPUS("bmp", dir);
  // A failed ASSERT returns from this lambda only, so the remaining pairs are still compared.
  auto same = [&](const char* a, const char* b) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    auto la = LoadFile(dir / a), lb = LoadFile(dir / b);
    ASSERT_FALSE(la->aborted);
    ASSERT_FALSE(lb->aborted);
    ASSERT_EQ(la->bitmap.Width(), lb->bitmap.Width());
    ASSERT_EQ(la->bitmap.Height(), lb->bitmap.Height());
    int diff = 0;
    for (int y = 0; y < la->bitmap.Height(); ++y)
      for (int x = 0; x < la->bitmap.Width(); ++x) diff += !(la->bitmap.ColorAt(x, y) == lb->bitmap.ColorAt(x, y));
    EXPECT_EQ(diff, 0);
  };
  // The suite's RLE files hold the same picture as their uncompressed versions.
  same("bmpsuite/g/pal4rle.bmp", "bmpsuite/g/pal4.bmp");
  same("bmpsuite/g/pal8rle.bmp", "bmpsuite/g/pal8topdown.bmp");
  same("bmpsuite/g/pal8os2.bmp", "bmpsuite/g/pal8v5.bmp");
  same("bmpsuite/g/rgb32bf.bmp", "bmpsuite/g/rgb32bfdef.bmp");
  same("twelvemonkeys/bmp/blauesglas_4-IM.bmp", "twelvemonkeys/bmp/blauesglas_4.bmp");

  // Pixels checked by hand in the files' bytes: the 6x6 top-down 24-bit file has red in its
  // top-left pixel; the 5-5-5 file's top-left is (0x7C00 red) scaled to 248.
  auto topDown = LoadFile(dir / "image-rs/bmp/images/Info_R8_G8_B8_Top_Down.bmp");
  ASSERT_FALSE(topDown->aborted);
  // The expected colours are taken from the file's own bytes. As it is stored top-down, the first
  // pixel data belongs to the top left, in the same blue, green, red order as TBGR.
  auto bytes = test::ReadFileBytes(dir / "image-rs/bmp/images/Info_R8_G8_B8_Top_Down.bmp");
  // Uses the low two bytes of the 4-byte pixel offset, which suffices while the offset is below
  // 65536.
  const size_t off = bytes[10] | (bytes[11] << 8);
  EXPECT_EQ(topDown->bitmap.ColorAt(0, 0), (TBGR{bytes[off], bytes[off + 1], bytes[off + 2]}));
  EXPECT_EQ(topDown->bitmap.ColorAt(1, 0), (TBGR{bytes[off + 3], bytes[off + 4], bytes[off + 5]}));
}

TEST(BmpCorpus, HostileDimensionsAreRefusedWithoutHugeAllocations) {
  VANTREL_REQUIRE_CORPUS("bmp", dir);
  for (const char* name : {"bad/image-rs/bad/bmp/Bad_height.bmp", "pillow/l2rgb_read.bmp"}) {
    SCOPED_TRACE(name);
    auto l = LoadFile(dir / name);
    // Both files must be refused, and the bitmap must be left without a raster.
    EXPECT_TRUE(l->aborted);
    EXPECT_FALSE(l->bitmap.HasPixels());
  }
}

}  // namespace
}  // namespace vantrel
