#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "imaging/core/bitmap.h"
#include "imaging/core/bitmap_internal.h"
#include "imaging/core/platform_bitmap.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

// Module settings and the allocation hook are process-wide; put them back after each test.
class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = BitmapSettings(); }
  void TearDown() override {
    BitmapSettings() = saved_;
    detail::g_memory_request_limit = 0;
  }
  TIEBitmapSettings saved_;
};

// Writes a recognisable byte pattern into every used byte of every row.
void FillPattern(TIEBitmap& b, int seed = 0) {
  const int used = int((int64_t(b.Width()) * b.BitsPerPixel() + 7) / 8);
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* r = b.RowPointer(y);
    for (int i = 0; i < used; ++i) r[i] = uint8_t(y * 31 + i * 7 + seed);
  }
}

void ExpectPattern(TIEBitmap& b, int seed = 0) {
  const int used = int((int64_t(b.Width()) * b.BitsPerPixel() + 7) / 8);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* r = b.RowPointer(y);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < used; ++i) ASSERT_EQ(r[i], uint8_t(y * 31 + i * 7 + seed)) << "row " << y << " byte " << i;
  }
}

TEST(RowBytes, PaddedTo32Bits) {
  struct Case { int width; TPixelFormatId format; int rowBytes; };
  const Case cases[] = {{1, ie24RGB, 4}, {3, ie1g, 4}, {1, ie16gray, 4}, {33, ie1g, 8},
                        {5, ie24RGB, 16}, {2, ieRGB48, 12}, {3, ie8p, 4}, {4, ie32f, 16}};
  for (const Case& c : cases) {
    TIEBitmap b(c.width, 2, c.format);
    EXPECT_EQ(b.RowBytes(), c.rowBytes) << "width " << c.width << " format " << int(c.format);
    EXPECT_EQ(b.BitsPerPixel(), kBitsPerPixelOf[c.format]);
  }
}

TEST_F(BitmapTest, ReallocateKeepsPixelsOnlyForTheSameSizeAndFormat) {
  TIEBitmap b(4, 3, ie24RGB);
  FillPattern(b);
  b.AlphaPlane();
  ASSERT_TRUE(b.Reallocate(4, 3, ie24RGB));
  ExpectPattern(b);
  EXPECT_TRUE(b.HasAlphaPlane());

  ASSERT_TRUE(b.Reallocate(5, 3, ie24RGB));
  EXPECT_FALSE(b.HasAlphaPlane());
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.PaletteCount(), 0);
  ASSERT_TRUE(b.Reallocate(5, 3, ie8p));
  EXPECT_EQ(b.PaletteCount(), 256);
}

TEST_F(BitmapTest, InvalidAndAbsurdSizesFailCleanly) {
  struct Case { int w, h; TPixelFormatId f; };
  const Case cases[] = {
      {0, 5, ie24RGB}, {5, 0, ie24RGB}, {-1, 5, ie8g}, {5, 5, ieNoFormat},
      {INT_MAX, 1, ieRGB48},        // row bytes beyond 32 bits
      {100000, 100000, ie24RGB},    // far beyond the raster limit
      {INT_MAX, INT_MAX, ie1g},     // the product would wrap in 32 bits
      {65536, 65537, ie8g},         // one row past 4 GiB; the size wraps to 64 KiB in 32 bits
  };
  for (const Case& c : cases) {
    TIEBitmap b(2, 2, ie24RGB);
    EXPECT_FALSE(b.Reallocate(c.w, c.h, c.f)) << c.w << " x " << c.h;
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_FALSE(b.HasPixels());
    EXPECT_EQ(b.RowPointer(0), nullptr);
  }
}

TEST_F(BitmapTest, TempFileThresholdBoundary) {
  test::TempDir dir;
  BitmapSettings().TempFolder = dir.path().string();
  const uint64_t size = 32 * 10;  // 10 x 10 ie24RGB: 32 bytes a row
  struct Case { TStorageLocation preferred; uint64_t threshold; TStorageLocation expected; };
  const Case cases[] = {
      {ieInMemory, size, ieInMemory},      // exactly the threshold keeps the kind
      {ieInMemory, size - 1, ieTempFile},  // one byte more goes to a file
      {ieTempFile, size, ieTempFile},
      {ieTempFile, size + 1, ieInMemory},  // "choose by size": below the threshold in memory
  };
  for (const Case& c : cases) {
    TIEBitmap b;
    b.SetLocation(c.preferred);
    b.SetTempFileThreshold(c.threshold);
    ASSERT_TRUE(b.Reallocate(10, 10, ie24RGB));
    EXPECT_EQ(b.Location(), c.expected) << "threshold " << c.threshold;
  }
}

TEST_F(BitmapTest, TempFileRowsRoundTripAndLeaveNoFileBehind) {
  test::TempDir dir;
  BitmapSettings().TempFolder = dir.path().string();
  TIEBitmap b;
  b.SetTempFileThreshold(0);
  ASSERT_TRUE(b.Reallocate(7, 9, ie24RGB));
  ASSERT_EQ(b.Location(), ieTempFile);
  // The file's name is gone from the folder from the start.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  FillPattern(b);  // each RowPointer call writes back the previous row
  ExpectPattern(b);
  b.SetBGRAt(6, 8, TBGR{1, 2, 3});
  EXPECT_EQ(b.ColorAt(6, 8), (TBGR{1, 2, 3}));

  // Several rows at once through AcquireRow.
  uint8_t* r0 = b.AcquireRow(0);
  uint8_t* r5 = b.AcquireRow(5);
  ASSERT_TRUE(r0 && r5);
  r0[0] = 0xAB;
  r5[0] = 0xCD;
  b.ReleaseRow(r0);
  b.ReleaseRow(r5);
  EXPECT_EQ(b.RowPointer(0)[0], 0xAB);
  EXPECT_EQ(b.RowPointer(5)[0], 0xCD);

  // Read-only access does not write the row back.
  b.SetAccessMode(1);
  b.RowPointer(2)[0] = 0x11;
  b.RowPointer(3);
  b.SetAccessMode(3);
  EXPECT_NE(b.RowPointer(2)[0], 0x11);
  EXPECT_EQ(b.RowPointer(9), nullptr);
}

TEST_F(BitmapTest, UnusableTempFolderFallsBackToMemory) {
  BitmapSettings().TempFolder = "/nonexistent/vantrel-no-such-folder";
  TIEBitmap b;
  b.SetTempFileThreshold(0);
  ASSERT_TRUE(b.Reallocate(4, 4, ie8g));
  EXPECT_EQ(b.Location(), ieInMemory);
}

TEST_F(BitmapTest, SegmentedMemoryAndTempFileFallback) {
  test::TempDir dir;
  BitmapSettings().TempFolder = dir.path().string();
  // 8 rows of 16 bytes: the single block (128 + 128 bytes) is refused, four segments of
  // two rows (32 bytes each) are not.
  detail::g_memory_request_limit = 40;
  TIEBitmap b;
  b.SetLocation(ieInMemory);
  ASSERT_TRUE(b.Reallocate(16, 8, ie8g));
  EXPECT_TRUE(b.IsSegmented());
  EXPECT_EQ(b.Location(), ieInMemory);
  FillPattern(b);
  ExpectPattern(b);
  TIEBitmap copy;
  copy.CopyFrom(b);
  ExpectPattern(copy);

  // No segment fits either: a temporary file when allowed, failure otherwise.
  detail::g_memory_request_limit = 8;
  TIEBitmap f;
  f.SetLocation(ieInMemory);
  ASSERT_TRUE(f.Reallocate(16, 8, ie8g));
  EXPECT_EQ(f.Location(), ieTempFile);
  BitmapSettings().AllowTempFileFallback = false;
  TIEBitmap g;
  g.SetLocation(ieInMemory);
  EXPECT_FALSE(g.Reallocate(16, 8, ie8g));
  EXPECT_EQ(g.Width(), 0);
}

TEST(BitmapPixels, OneBitPixelNineIsBitSixOfByteOne) {
  TIEBitmap b(16, 1, ie1g);
  std::memset(b.RowPointer(0), 0, 4);
  b.SetBitAt(9, 0, true);
  EXPECT_EQ(b.RowPointer(0)[1], 0x40);
  EXPECT_EQ(b.RowPointer(0)[0], 0);
  b.RowPointer(0)[1] = 0x40;
  EXPECT_TRUE(b.BitAt(9, 0));
  EXPECT_FALSE(b.BitAt(8, 0));
  EXPECT_EQ(b.ColorAt(9, 0), (TBGR{255, 255, 255}));
}

TEST(BitmapPixels, ColorAtEveryFormat) {
  struct Case { TPixelFormatId f; std::vector<uint8_t> bytes; TBGR expected; };
  float half = 0.5f, big = 7.0f;
  std::vector<uint8_t> halfBytes(4), bigBytes(4);
  std::memcpy(halfBytes.data(), &half, 4);
  std::memcpy(bigBytes.data(), &big, 4);
  const Case cases[] = {
      {ie8g, {77}, {77, 77, 77}},
      {ie16gray, {0x34, 0x12}, {0x12, 0x12, 0x12}},
      {ie24RGB, {1, 2, 3}, {1, 2, 3}},
      {ie32f, halfBytes, {127, 127, 127}},
      {ie32f, bigBytes, {255, 255, 255}},
      {ieCMYK, {255, 127, 63, 200}, {49, 99, 200}},
      // words red 300, green 1000, blue 65535 -> high bytes 1, 3, 255
      {ieRGB48, {0x2C, 0x01, 0xE8, 0x03, 0xFF, 0xFF}, {255, 3, 1}},
      {ieCIELab, {255, 0, 0}, {255, 255, 255}},
      {ieCIELab, {0, 0, 0}, {0, 0, 0}},
      {ie32BGRA, {9, 8, 7, 0}, {9, 8, 7}},
  };
  for (const Case& c : cases) {
    TIEBitmap b(1, 1, c.f);
    std::memcpy(b.RowPointer(0), c.bytes.data(), c.bytes.size());
    EXPECT_EQ(b.ColorAt(0, 0), c.expected) << "format " << int(c.f);
  }
  TIEBitmap p(1, 1, ie8p);
  p.SetPaletteEntry(200, TBGR{5, 6, 7});
  p.SetByteAt(0, 0, 200);
  EXPECT_EQ(p.ColorAt(0, 0), (TBGR{5, 6, 7}));
  EXPECT_EQ(p.ColorAt(1, 0), TBGR{});  // outside the picture
  p.SetPaletteEntry(256, TBGR{1, 1, 1});   // ignored
  EXPECT_EQ(p.GetPaletteEntry(-1), TBGR{});
}

TEST(BitmapPixels, AccessorsStayInsideTheRowAndTrackOpacity) {
  TIEBitmap b(3, 2, ie8g);
  b.FillWith(255);
  EXPECT_TRUE(b.AllOpaque());
  // A 16-bit read of the last 8-bit pixel would leave the row: refused.
  EXPECT_EQ(b.WordAt(3, 0), 0);
  b.SetWordAt(1, 0, 0x1234);  // bytes 2 and 3: still inside the 4-byte row
  EXPECT_EQ(b.ByteAt(2, 0), 0x34);
  EXPECT_FALSE(b.AllOpaque());
  b.SetByteAt(-1, 0, 1);
  b.SetByteAt(0, 2, 1);
  EXPECT_EQ(b.ByteAt(0, 2), 0);

  TIEBitmap w(2, 1, ieRGB48);
  w.SetAllOpaque(true);
  const uint16_t white[3] = {65535, 65535, 65535};
  w.SetRGB48At(0, 0, white);
  EXPECT_TRUE(w.AllOpaque());
  const uint16_t grey[3] = {65535, 65535, 1};
  w.SetRGB48At(1, 0, grey);
  EXPECT_FALSE(w.AllOpaque());
}

TEST(BitmapAlpha, DropAlphaPlaneBlendsTowardsTheColour) {
  struct Case { uint8_t pixel; uint8_t alpha; int32_t colour; uint8_t expected; };
  const Case cases[] = {
      {200, 0, 0x000000, 0},        // transparent: the colour
      {255, 255, 0x000000, 254},    // opaque still loses one step
      {100, 128, 0xC8C8C8, 150},    // 200 + floor(-100 * 128 / 256)
      {101, 128, 0xC8C8C8, 150},    // floor, not truncation, of -49.5
      {0, 255, 0xFFFFFF, 0},        // 255 + floor(-255 * 255 / 256) = 255 - 255
  };
  for (const Case& c : cases) {
    TIEBitmap b(2, 2, ie24RGB);
    b.FillWith(c.pixel * 0x010101);
    b.AlphaPlane().FillWith(c.alpha);
    b.DropAlphaPlane(true, c.colour);
    EXPECT_FALSE(b.HasAlphaPlane());
    EXPECT_EQ(b.ColorAt(1, 1), (TBGR{c.expected, c.expected, c.expected})) << int(c.pixel) << "/" << int(c.alpha);
  }
  // The colour is a platform value: red in the low byte.
  TIEBitmap r(1, 1, ie24RGB);
  r.FillWith(0);
  r.AlphaPlane().FillWith(0);
  r.DropAlphaPlane(true, 0x0000FF);
  EXPECT_EQ(r.ColorAt(0, 0), (TBGR{0, 0, 255}));
}

TEST(BitmapAlpha, PlaneIsCreatedOpaqueAndFollowsTheRaster) {
  TIEBitmap b(5, 4, ie24RGB);
  EXPECT_EQ(b.AlphaAt(4, 3), 255);
  EXPECT_TRUE(b.AlphaPlane().AllOpaque());
  EXPECT_TRUE(b.AlphaPlane().IsAlphaPlane());
  b.SetAlphaAt(1, 1, 10);
  EXPECT_FALSE(b.AlphaPlane().AllOpaque());
  b.ChangeWidth(7);
  EXPECT_EQ(b.AlphaPlane().Width(), 7);
  EXPECT_EQ(b.AlphaAt(1, 1), 10);
  TIEBitmap c;
  c.CopyFrom(b);
  EXPECT_EQ(c.AlphaAt(1, 1), 10);
  b.ReleasePixels(true);
  EXPECT_FALSE(b.HasAlphaPlane());
}

TEST(BitmapAlpha, CheckAllOpaqueIgnoresRowPadding) {
  TIEBitmap b(3, 2, ie8g);
  std::memset(b.RowPointer(0), 0, 4);
  std::memset(b.RowPointer(1), 0, 4);
  b.FillArea(0, 0, 2, 1, 255);
  b.CheckAllOpaque();
  EXPECT_TRUE(b.AllOpaque());
  b.SetByteAt(2, 1, 254);
  b.CheckAllOpaque();
  EXPECT_FALSE(b.AllOpaque());
}

// Columns of a 1-row-per-value ie8g picture: pixel x holds x + 1.
void FillColumns(TIEBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetByteAt(x, y, uint8_t(x + 1));
}

TEST(BitmapCanvas, ResizeCanvasCentredGrowAndShrink) {
  TIEBitmap g(100, 50, ie8g);
  FillColumns(g);
  g.ResizeCanvas(120, 50, 0, 255, 1, 1);
  ASSERT_EQ(g.Width(), 120);
  for (int x = 0; x < 120; ++x) {
    const int expected = x < 10 || x >= 110 ? 0 : x - 10 + 1;
    ASSERT_EQ(g.ByteAt(x, 25), expected) << x;
  }

  TIEBitmap s(120, 50, ie8g);
  FillColumns(s);
  s.ResizeCanvas(100, 50, 0, 255, 1, 1);
  ASSERT_EQ(s.Width(), 100);
  for (int x = 0; x < 100; ++x) ASSERT_EQ(s.ByteAt(x, 49), x + 10 + 1) << x;
}

TEST(BitmapCanvas, ResizeCanvasAlignmentsAndAlphaFill) {
  TIEBitmap b(4, 2, ie24RGB);
  b.FillWith(0x0000FF);  // red
  b.AlphaPlane();
  b.ResizeCanvas(6, 5, 0xFF0000, 0, 2, 2);  // right, bottom; fill blue, transparent
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 5);
  EXPECT_EQ(b.ColorAt(2, 3), (TBGR{0, 0, 255}));
  EXPECT_EQ(b.ColorAt(5, 4), (TBGR{0, 0, 255}));
  EXPECT_EQ(b.ColorAt(1, 4), (TBGR{255, 0, 0}));
  EXPECT_EQ(b.ColorAt(5, 2), (TBGR{255, 0, 0}));
  EXPECT_EQ(b.AlphaAt(2, 3), 255);
  EXPECT_EQ(b.AlphaAt(0, 0), 0);
  EXPECT_EQ(b.AlphaAt(5, 2), 0);

  // Unknown alignment values behave as left/top.
  TIEBitmap l(6, 1, ie8g);
  FillColumns(l);
  l.ResizeCanvas(3, 1, 0, 255, 7, -1);
  EXPECT_EQ(l.ByteAt(0, 0), 1);
  EXPECT_EQ(l.ByteAt(2, 0), 3);
}

TEST(BitmapCanvas, ChangeHeightKeepsTopRowsInEveryStorage) {
  test::TempDir dir;
  const std::string savedFolder = BitmapSettings().TempFolder;
  BitmapSettings().TempFolder = dir.path().string();
  for (uint64_t threshold : {uint64_t(1) << 30, uint64_t(0)}) {
    TIEBitmap b;
    b.SetTempFileThreshold(threshold);
    ASSERT_TRUE(b.Reallocate(5, 6, ie24RGB));
    FillPattern(b);
    b.ChangeHeight(3);
    ASSERT_EQ(b.Height(), 3);
    ExpectPattern(b);
    b.ChangeHeight(0);  // refused: the picture stays
    EXPECT_EQ(b.Height(), 3);
  }
  BitmapSettings().TempFolder = savedFolder;
}

TEST(BitmapRegions, CopyRegionToClipsAndShiftsNegativeDestinations) {
  TIEBitmap src(10, 10, ie8g);
  FillColumns(src);
  TIEBitmap dst(4, 4, ie8g);
  dst.FillWith(0);
  src.CopyRegionTo(dst, 2, 0, 5, 5, -2, 1);  // source start moves to x = 4
  EXPECT_EQ(dst.ByteAt(0, 1), 5);
  EXPECT_EQ(dst.ByteAt(2, 3), 7);
  EXPECT_EQ(dst.ByteAt(3, 1), 0);  // the rectangle was only 3 wide after the shift
  EXPECT_EQ(dst.ByteAt(0, 0), 0);

  // Different formats copy nothing, except ie1g into ie24RGB.
  TIEBitmap rgb(4, 1, ie24RGB);
  rgb.FillWith(0x808080);
  src.CopyRegionTo(rgb, 0, 0, 4, 1, 0, 0);
  EXPECT_EQ(rgb.ColorAt(0, 0), (TBGR{128, 128, 128}));
  TIEBitmap mono(9, 1, ie1g);
  mono.FillWith(0);
  mono.SetBitAt(8, 0, true);
  mono.CopyRegionTo(rgb, 7, 0, 2, 1, 0, 0);
  EXPECT_EQ(rgb.ColorAt(0, 0), TBGR{});
  EXPECT_EQ(rgb.ColorAt(1, 0), (TBGR{255, 255, 255}));
  TIEBitmap mono2(16, 1, ie1g);
  mono2.FillWith(0);
  mono.CopyRegionTo(mono2, 8, 0, 1, 1, 13, 0);
  EXPECT_TRUE(mono2.BitAt(13, 0));
  EXPECT_FALSE(mono2.BitAt(12, 0));
}

TEST(BitmapRegions, MoveRegionClearsTheOldPlace) {
  TIEBitmap b(6, 1, ie8g);
  FillColumns(b);
  b.MoveRegion(0, 0, 2, 0, 2, 0, true, 99);
  const uint8_t expected[6] = {99, 99, 1, 2, 3, 6};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(b.ByteAt(x, 0), expected[x]) << x;
  b.MoveRegion(-100, -100, 100, 100, 1000, 0, true, 7);  // far outside: only the fill
  EXPECT_EQ(b.ByteAt(5, 0), 7);
}

TEST(BitmapFill, FillWithPerFormatAndOpacity) {
  TIEBitmap bgra(2, 1, ie32BGRA);
  std::memset(bgra.RowPointer(0), 0x42, 8);
  bgra.FillWith(0x123456);  // platform colour: red 0x56, green 0x34, blue 0x12
  const uint8_t* p = bgra.RowPointer(0);
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x56);
  EXPECT_EQ(p[3], 0x42);  // the fourth byte keeps its value
  EXPECT_FALSE(bgra.AllOpaque());
  bgra.FillWith(0xFFFFFF);
  EXPECT_TRUE(bgra.AllOpaque());

  TIEBitmap w(1, 1, ieRGB48);
  w.FillWith(0x0000FF);
  uint16_t rgb[3];
  w.RGB48At(0, 0, rgb);
  EXPECT_EQ(rgb[0], 65535);
  EXPECT_EQ(rgb[2], 0);

  TIEBitmap f(1, 1, ie32f);
  f.FillWith(1.0);
  EXPECT_TRUE(f.AllOpaque());
  EXPECT_FLOAT_EQ(f.FloatAt(0, 0), 1.0f);
  TIEBitmap m(10, 1, ie1g);
  m.FillWith(0.5);  // integer part zero: black
  EXPECT_FALSE(m.BitAt(9, 0));
  EXPECT_FALSE(m.AllOpaque());
  m.FillArea(3, 0, 4, 0, 1);
  EXPECT_TRUE(m.BitAt(3, 0) && m.BitAt(4, 0));
  EXPECT_FALSE(m.BitAt(5, 0));
}

TEST(BitmapQueries, IsGrayImage) {
  TIEBitmap rgb(2, 1, ie24RGB);
  rgb.FillWith(0x404040);
  EXPECT_TRUE(rgb.IsGrayImage());
  rgb.SetBGRAt(1, 0, TBGR{1, 1, 2});
  EXPECT_FALSE(rgb.IsGrayImage());
  TIEBitmap pal(1, 1, ie8p);
  EXPECT_TRUE(pal.IsGrayImage());
  pal.SetPaletteEntry(255, TBGR{0, 0, 1});
  EXPECT_FALSE(pal.IsGrayImage());
  TIEBitmap w(1, 1, ieRGB48);
  const uint16_t v[3] = {1000, 1000, 1001};  // equal high bytes, different words
  w.SetRGB48At(0, 0, v);
  EXPECT_FALSE(w.IsGrayImage());
  EXPECT_TRUE(TIEBitmap(1, 1, ieCMYK).IsGrayImage());
}

TEST_F(BitmapTest, CopyFromBetweenStorageKinds) {
  test::TempDir dir;
  BitmapSettings().TempFolder = dir.path().string();
  TIEBitmap mem(9, 7, ie24RGB);
  FillPattern(mem, 3);
  mem.SetMonoConversion(0);

  TIEBitmap file;
  file.SetTempFileThreshold(0);
  file.CopyFrom(mem);
  ASSERT_EQ(file.Location(), ieTempFile);
  EXPECT_EQ(file.MonoConversion(), 0);
  ExpectPattern(file, 3);

  TIEBitmap file2;  // file to file: the chunked copy
  file2.SetTempFileThreshold(0);
  file2.CopyFrom(file);
  ASSERT_EQ(file2.Location(), ieTempFile);
  ExpectPattern(file2, 3);

  file2.MoveToStorage(ieInMemory);
  file2.SetTempFileThreshold(uint64_t(1) << 30);
  file2.MoveToStorage(ieInMemory);
  EXPECT_EQ(file2.Location(), ieInMemory);
  ExpectPattern(file2, 3);

  TIEBitmap target;
  file2.MoveStorageTo(target);
  EXPECT_FALSE(file2.HasPixels());
  EXPECT_TRUE(file2.NeedsAllocation());
  ExpectPattern(target, 3);
}

TEST(BitmapWrap, WrapMemoryRowOrder) {
  alignas(4) uint8_t rows[3][4] = {{1}, {2}, {3}};
  TIEBitmap b;
  b.WrapMemory(rows, 4, 3, ie8g, false);
  EXPECT_EQ(b.ByteAt(0, 0), 3);  // bottom-up: the top row is the last
  b.WrapMemory(rows, 4, 3, ie8g, true);
  EXPECT_EQ(b.ByteAt(0, 0), 1);
  b.ReleasePixels();  // caller memory is only forgotten
  EXPECT_EQ(rows[0][0], 1);
  b.WrapMemory(nullptr, 4, 3, ie8g, false);
  EXPECT_FALSE(b.HasPixels());
}

TEST(BitmapPlatform, AllocationFollowsTheBitmapDepths) {
  TIEBitmap b;
  b.SetLocation(ieTBitmap);
  ASSERT_TRUE(b.Reallocate(5, 2, ie16gray));
  EXPECT_EQ(b.PixelFormat(), ie8g);  // the bitmap holds 16-bit gray as 8-bit
  ASSERT_NE(b.PlatformBitmap(), nullptr);
  EXPECT_EQ(b.PlatformBitmap()->bitsPerPixel, 8);
  ASSERT_TRUE(b.Reallocate(5, 2, ie8p));
  EXPECT_EQ(b.PixelFormat(), ie8p);
  b.SetPaletteEntry(3, TBGR{1, 2, 3});
  EXPECT_EQ(b.PlatformBitmap()->palette[3], (TBGR{1, 2, 3}));

  const TPixelFormatId refused[] = {ie32f, ieCMYK, ieRGB48, ieCIELab};
  for (TPixelFormatId f : refused) {
    EXPECT_FALSE(b.Reallocate(5, 2, f));
    EXPECT_EQ(b.Width(), 0);
  }
  EXPECT_STREQ(PlatformFormatError(ieCMYK),
               "ieCMYK pixel format not allowed when Location=ieTBitmap. Please set TImageView.LegacyBitmap=false.");
  EXPECT_STREQ(PlatformFormatError(ie32f),
               "ie32f pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.");
  EXPECT_STREQ(PlatformFormatError(ieRGB48),
               "ieRGB48 pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.");
  EXPECT_STREQ(PlatformFormatError(ieCIELab),
               "ieCIELab pixel format not allowed when Location=ieTBitmap Please set TImageView.LegacyBitmap=false.");
  EXPECT_EQ(PlatformFormatError(ie24RGB), nullptr);
}

TEST(BitmapPlatform, WrappedBitmapIsTheTruth) {
  TPlatformBitmap pb;
  ASSERT_TRUE(pb.Allocate(3, 2, 24));
  TIEBitmap b;
  b.WrapPlatformBitmap(&pb);
  EXPECT_EQ(b.PixelFormat(), ie24RGB);
  b.SetBGRAt(0, 0, TBGR{1, 2, 3});
  EXPECT_EQ(pb.pixels[size_t(pb.RowBytes())], 1);  // top row stored last of two
  b.AlphaPlane();

  // The view resizes its bitmap: the raster and its alpha plane follow.
  ASSERT_TRUE(pb.SetSize(4, 5));
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.ColorAt(0, 0), (TBGR{1, 2, 3}));
  EXPECT_EQ(b.AlphaPlane().Height(), 5);

  // Re-allocation keeps the wrapped bitmap, so the view sees the new picture.
  ASSERT_TRUE(b.Reallocate(2, 2, ie1g));
  EXPECT_EQ(b.PlatformBitmap(), &pb);
  EXPECT_EQ(pb.bitsPerPixel, 1);
  b.ChangePixelFormat(ie24RGB);
  EXPECT_EQ(pb.bitsPerPixel, 24);
  EXPECT_EQ(b.PixelFormat(), ie24RGB);
  b.ChangePixelFormat(ieCMYK);  // the bitmap cannot hold it: unchanged
  EXPECT_EQ(b.PixelFormat(), ie24RGB);

  // A gray ramp colour table reads as ie8g, any other as ie8p.
  ASSERT_TRUE(pb.Allocate(2, 2, 8, true));
  EXPECT_EQ(b.PixelFormat(), ie8g);
  pb.palette[7] = TBGR{0, 0, 9};
  EXPECT_EQ(b.PixelFormat(), ie8p);
  pb.palette.resize(16);  // a short table is padded so indices stay valid
  b.RowPointer(0)[0] = 200;
  EXPECT_EQ(b.PaletteCount(), 256);
  EXPECT_EQ(b.ColorAt(0, 0), TBGR{});
}

// The view may resize its bitmap between any two calls; every operation must see the new size.
TEST(BitmapPlatform, OperationsRightAfterTheViewResizedItsBitmap) {
  TPlatformBitmap pb;
  ASSERT_TRUE(pb.Allocate(2, 2, 24));
  TIEBitmap b;
  b.WrapPlatformBitmap(&pb);
  b.AlphaPlane();
  ASSERT_TRUE(pb.SetSize(9, 7));
  b.DropAlphaPlane(true, 0);
  EXPECT_FALSE(b.HasAlphaPlane());

  ASSERT_TRUE(pb.SetSize(3, 2));
  b.FillWith(0x010203);
  ASSERT_TRUE(pb.SetSize(20, 9));
  b.MoveToStorage(ieInMemory);
  EXPECT_EQ(b.PlatformBitmap(), nullptr);
  EXPECT_EQ(b.Width(), 20);
  EXPECT_EQ(b.Height(), 9);
  EXPECT_EQ(b.ColorAt(2, 1), (TBGR{1, 2, 3}));  // platform colour: red in the low byte
}

TEST(BitmapPlatform, DrawScaledToNearestPixel) {
  TIEBitmap src(2, 2, ie24RGB);
  src.FillWith(0);
  src.SetBGRAt(1, 1, TBGR{10, 20, 30});
  TPlatformBitmap target;
  ASSERT_TRUE(target.Allocate(6, 6, 32));
  src.DrawScaledTo(target, 1, 1, 4, 4);
  auto at = [&](int x, int y) {
    const uint8_t* p = target.ScanLine(y) + x * 4;
    return TBGR{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(4, 4), (TBGR{10, 20, 30}));
  EXPECT_EQ(at(3, 3), (TBGR{10, 20, 30}));
  EXPECT_EQ(at(2, 2), TBGR{});
  EXPECT_EQ(target.ScanLine(5)[5 * 4 + 3], 0);  // outside the rectangle: untouched
  src.DrawScaledTo(target, -3, -3, 100, 100);   // clipped, no crash
}

TEST(WorkBitmap, SizesAreChecked) {
  TIEWorkBitmap w(3, 24, 2);
  EXPECT_EQ(w.RowBytes(), 12);
  w.RowPointer(0)[11] = 1;
  EXPECT_FALSE(w.Resize(INT_MAX, 64, 1));
  EXPECT_EQ(w.Width(), 0);
  EXPECT_FALSE(w.Resize(100000, 32, 100000));
  EXPECT_TRUE(w.Resize(1, 1, 1));
}

}  // namespace
}  // namespace vantrel
