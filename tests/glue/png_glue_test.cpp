/*
 * Encodes small PNGs in memory, decodes them and checks pixels, alpha plane, parameter record and
 * load outcome. The tests load through TImageIO, where the native-format switch, set before the
 * load, decides whether samples such as palette indices and 16-bit greys keep their file layout or
 * become 24-bit colour. The last test also calls the stream reader directly, with its own bitmap,
 * record and abort flag.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "glue_fixtures.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

// io is given the address of bmp, so bmp has to be declared first.
struct PngIo {
  TIEBitmap bmp;
  TImageIO io{&bmp};
};

// 8 x 4 palette picture, index = (x + y) % 4, entry 2 half transparent, entry 3 clear.
PngSpec PalettePng(bool interlaced = false) {
  PngSpec s;
  s.width = 8;
  s.height = 4;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.interlaced = interlaced;
  // TBGR lists blue, green, red, so entry 0 is red and entry 2 is blue.
  s.palette = {TBGR{0, 0, 255}, TBGR{0, 255, 0}, TBGR{255, 0, 0}, TBGR{10, 20, 30}};
  s.trnsAlpha = {255, 255, 128, 0};
  for (int y = 0; y < s.height; ++y) {
    Bytes row;
    for (int x = 0; x < s.width; ++x) row.push_back(uint8_t((x + y) % 4));
    s.rows.push_back(row);
  }
  return s;
}

TEST(PngGlue, PaletteWithTransparencyBecomesColourPlusAlpha) {
  PngIo t;
  ASSERT_FALSE(LoadPng(t.io, EncodePng(PalettePng())).aborting);
  ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
  ASSERT_TRUE(t.bmp.HasAlphaPlane());
  EXPECT_FALSE(t.bmp.AlphaPlane().AllOpaque());
  const TIOParamsVals& p = t.io.Params();
  // The record describes the file, one 8-bit index per pixel, and not the 24-bit bitmap built from
  // it.
  EXPECT_EQ(p.ChannelCount, 1);
  EXPECT_EQ(p.SampleBits, 8);
  ASSERT_EQ(p.PaletteSize(), 4);
  EXPECT_EQ(p.Palette[2], (TBGR{255, 0, 0}));
  const uint8_t alphaOf[4] = {255, 255, 128, 0};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const int i = (x + y) % 4;
      EXPECT_EQ(t.bmp.BGRAt(x, y), p.Palette[size_t(i)]) << x << "," << y;
      EXPECT_EQ(t.bmp.AlphaPlane().ByteAt(x, y), alphaOf[i]) << x << "," << y;
    }
}

TEST(PngGlue, NativePaletteStaysIndexedAndIgnoresTransparency) {
  PngIo t;
  t.io.SetNativePixelFormat(true);
  ASSERT_FALSE(LoadPng(t.io, EncodePng(PalettePng())).aborting);
  ASSERT_EQ(t.bmp.PixelFormat(), ie8p);
  EXPECT_FALSE(t.bmp.HasAlphaPlane());
  EXPECT_EQ(t.bmp.ByteAt(3, 2), 1);
  EXPECT_EQ(t.bmp.GetPaletteEntry(3), (TBGR{10, 20, 30}));
  EXPECT_EQ(t.bmp.GetPaletteEntry(0), (TBGR{0, 0, 255}));
}

TEST(PngGlue, SixteenBitGreyNativeIsLittleEndianElseHighBytes) {
  PngSpec s;
  s.width = 4;
  s.height = 2;
  s.bitDepth = 16;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  // Each value has two different bytes, so a swap or a wrong choice of byte shows up. 0x00FF must
  // turn into 0 when reduced to 8 bits: the high byte is taken without rounding.
  const uint16_t values[4] = {0x0102, 0xABCD, 0xFF00, 0x00FF};
  for (int y = 0; y < 2; ++y) {
    Bytes row;
    for (uint16_t v : values) {
      row.push_back(uint8_t(v >> 8));  // PNG stores big-endian
      row.push_back(uint8_t(v));
    }
    s.rows.push_back(row);
  }
  const Bytes png = EncodePng(s);
  {
    PngIo t;
    t.io.SetNativePixelFormat(true);
    ASSERT_FALSE(LoadPng(t.io, png).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie16gray);
    const uint8_t* row = t.bmp.RowPointer(1);
    EXPECT_EQ(row[2], 0xCD);
    EXPECT_EQ(row[3], 0xAB);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.bmp.WordAt(x, 0), values[x]);
    EXPECT_EQ(t.io.Params().SampleBits, 16);
  }
  {
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, png).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.bmp.BGRAt(x, 1), (TBGR{uint8_t(values[x] >> 8), uint8_t(values[x] >> 8), uint8_t(values[x] >> 8)}));
  }
}

TEST(PngGlue, InterlacedAlphaImageIsCompleteAndProgressCoversAllPasses) {
  PngSpec s;
  // Neither side is a multiple of 8, so the interlace passes end in partial blocks. The largest
  // colour samples, 12 x 19 = 228 and 10 x 23 = 230, still fit a byte.
  s.width = 13;
  s.height = 11;
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < s.height; ++y) {
    Bytes row;
    for (int x = 0; x < s.width; ++x) {
      row.push_back(uint8_t(x * 19));
      row.push_back(uint8_t(y * 23));
      row.push_back(uint8_t(x * y));
      row.push_back(uint8_t(255 - x - y));
    }
    s.rows.push_back(row);
  }
  // Copied before the interlace flag is set, so both files hold the same picture and differ only
  // in storage order.
  PngSpec plain = s;
  s.interlaced = true;
  PngIo t, ref;
  std::vector<int> seen;
  t.io.OnProgress = [&](void*, int pct) { seen.push_back(pct); };
  ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
  ASSERT_FALSE(LoadPng(ref.io, EncodePng(plain)).aborting);
  EXPECT_TRUE(t.io.Params().PngInterlaced);
  EXPECT_FALSE(ref.io.Params().PngInterlaced);
  ASSERT_TRUE(t.bmp.HasAlphaPlane());
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      ASSERT_EQ(t.bmp.BGRAt(x, y), (TBGR{uint8_t(x * y), uint8_t(y * 23), uint8_t(x * 19)})) << x << "," << y;
      ASSERT_EQ(t.bmp.AlphaPlane().ByteAt(x, y), uint8_t(255 - x - y));
      ASSERT_EQ(ref.bmp.AlphaPlane().ByteAt(x, y), uint8_t(255 - x - y));
    }
  // 7 passes x 11 rows: the reader's own reports climb steadily, well past one pass's share.
  ASSERT_GE(seen.size(), 30u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  // With one report a row, twelve reports are 12 of 77 rows, about 16 percent. Progress counted
  // over a single pass would already have reached 100.
  EXPECT_LT(seen[size_t(11)], 20);
  EXPECT_EQ(seen.back(), 100);
}

TEST(PngGlue, OneBitImages) {
  PngSpec s;
  s.width = 10;
  s.height = 3;
  s.bitDepth = 1;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  // Ten pixels take two bytes, the leftmost pixel in the top bit. 0xA5 is 10100101, so pixel 0 is
  // set and pixel 1 clear; 0xC0 sets pixels 8 and 9 in row 1 only.
  for (int y = 0; y < 3; ++y) s.rows.push_back(Bytes{0xA5, uint8_t(y == 1 ? 0xC0 : 0x00)});
  {
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie1g);
    EXPECT_TRUE(t.bmp.BitAt(0, 0));
    EXPECT_FALSE(t.bmp.BitAt(1, 0));
    EXPECT_TRUE(t.bmp.BitAt(9, 1));
    EXPECT_FALSE(t.bmp.BitAt(9, 2));
  }
  // The same bits now serve as palette indices, 0 for {1, 2, 3} and 1 for {200, 100, 50}.
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.palette = {TBGR{1, 2, 3}, TBGR{200, 100, 50}};
  for (bool interlaced : {false, true}) {
    s.interlaced = interlaced;
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
    EXPECT_EQ(t.bmp.BGRAt(0, 0), (TBGR{200, 100, 50})) << interlaced;
    EXPECT_EQ(t.bmp.BGRAt(1, 0), (TBGR{1, 2, 3})) << interlaced;
    EXPECT_EQ(t.bmp.BGRAt(8, 1), (TBGR{200, 100, 50})) << interlaced;
    EXPECT_EQ(t.bmp.BGRAt(8, 2), (TBGR{1, 2, 3})) << interlaced;
  }
}

TEST(PngGlue, OneBitImagesHonourTheirTransparency) {
  // Left half 0, right half 1; 0 is transparent through tRNS.
  PngSpec s;
  s.width = 16;
  s.height = 2;
  s.bitDepth = 1;
  for (int y = 0; y < 2; ++y) s.rows.push_back(Bytes{0x00, 0xFF});
  struct Case {
    const char* name;
    int colorType;
    TBGR one;
  } cases[] = {{"palette", PNG_COLOR_TYPE_PALETTE, TBGR{0x8F, 0xBC, 0x8F}}, {"grey", PNG_COLOR_TYPE_GRAY, TBGR{255, 255, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool palette = c.colorType == PNG_COLOR_TYPE_PALETTE;
    s.colorType = c.colorType;
    s.palette = palette ? std::vector<TBGR>{TBGR{0, 0, 0}, c.one} : std::vector<TBGR>{};
    // One alpha value covers entry 0 only. PNG treats palette entries beyond the tRNS list as
    // opaque, so entry 1 must read 255.
    s.trnsAlpha = palette ? Bytes{0} : Bytes{};
    s.trnsGrey = palette ? -1 : 0;
    for (bool interlaced : {false, true}) {
      s.interlaced = interlaced;
      PngIo t;
      ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
      ASSERT_TRUE(t.bmp.HasAlphaPlane()) << interlaced;
      EXPECT_EQ(t.bmp.AlphaPlane().ByteAt(0, 1), 0) << interlaced;
      EXPECT_EQ(t.bmp.AlphaPlane().ByteAt(15, 1), 255) << interlaced;
      EXPECT_EQ(t.bmp.BGRAt(15, 1), c.one) << interlaced;
    }
  }
}

TEST(PngGlue, GreyDepthsAndTransparentGrey) {
  PngSpec s;
  s.width = 2;
  s.height = 1;
  s.bitDepth = 4;
  s.colorType = PNG_COLOR_TYPE_GRAY;
  // Two 4-bit samples, 15 and 3. Widening multiplies by 17, so they become 255 and 51.
  s.rows = {Bytes{0xF3}};
  {
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    EXPECT_EQ(t.bmp.BGRAt(0, 0), (TBGR{255, 255, 255}));
    EXPECT_EQ(t.bmp.BGRAt(1, 0), (TBGR{51, 51, 51}));
    EXPECT_FALSE(t.bmp.HasAlphaPlane());
  }
  // The transparent grey is given at the file's depth, so 3 and not the widened 51 matches the
  // second pixel.
  s.trnsGrey = 3;
  {
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    ASSERT_TRUE(t.bmp.HasAlphaPlane());
    EXPECT_EQ(t.bmp.AlphaPlane().ByteAt(0, 0), 255);
    EXPECT_EQ(t.bmp.AlphaPlane().ByteAt(1, 0), 0);
  }
  s.bitDepth = 8;
  s.trnsGrey = -1;
  s.rows = {Bytes{7, 250}};
  {
    PngIo t;
    t.io.SetNativePixelFormat(true);
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ie8g);
    EXPECT_EQ(t.bmp.ByteAt(1, 0), 250);
  }
}

TEST(PngGlue, TextBackgroundAndResolution) {
  struct Case { int depth, type; uint16_t r, g, b, grey; uint8_t index; TBGR expect; };
  // The background is brought to 8 bits whatever the file's depth: 16-bit values keep the high
  // byte (0x8000 gives 128), 2-bit grey is scaled by 85 (2 gives 170), and a palette index is
  // looked up.
  const Case cases[] = {
      {8, PNG_COLOR_TYPE_RGB, 255, 128, 1, 0, 0, TBGR{1, 128, 255}},
      {16, PNG_COLOR_TYPE_RGB, 0xFF00, 0x8000, 0x0100, 0, 0, TBGR{1, 128, 255}},
      {8, PNG_COLOR_TYPE_GRAY, 0, 0, 0, 200, 0, TBGR{200, 200, 200}},
      {2, PNG_COLOR_TYPE_GRAY, 0, 0, 0, 2, 0, TBGR{170, 170, 170}},
      {8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0, 0, 1, TBGR{5, 6, 7}},
  };
  for (const Case& c : cases) {
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.bitDepth = c.depth;
    s.colorType = c.type;
    const int channels = c.type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Row length is rounded up to whole bytes: 4 pixels of 3 x 8 bits take 12 bytes, and 4 pixels
    // of 2 bits take 1.
    s.rows = {Bytes(size_t((4 * channels * c.depth + 7) / 8), 0)};
    if (c.type == PNG_COLOR_TYPE_PALETTE) s.palette = {TBGR{1, 1, 1}, TBGR{5, 6, 7}};
    s.hasBackground = true;
    s.bkR = c.r;
    s.bkG = c.g;
    s.bkB = c.b;
    s.bkGrey = c.grey;
    s.bkIndex = c.index;
    s.texts = {{"Title", "Hello"}, {"Author", "Someone"}};
    s.hasPhys = true;
    // PNG counts pixels per metre, and the result has to be rounded: 11811 x 0.0254 = 299.9994
    // must give 300.
    s.physX = 11811;  // 300 dpi
    s.physY = 2835;   // 72 dpi
    PngIo t;
    ASSERT_FALSE(LoadPng(t.io, EncodePng(s)).aborting);
    const TIOParamsVals& p = t.io.Params();
    EXPECT_EQ(p.PngBackground, c.expect) << c.depth << "/" << c.type;
    EXPECT_EQ(p.PngTextKeys, (std::vector<std::string>{"Title", "Author"}));
    EXPECT_EQ(p.PngTextValues, (std::vector<std::string>{"Hello", "Someone"}));
    EXPECT_EQ(p.ResolutionX, 300);
    EXPECT_EQ(p.ResolutionY, 72);
  }
}

TEST(PngGlue, BrokenFilesAbort) {
  const Bytes good = EncodePng(PalettePng());
  // The closing IEND chunk takes 12 bytes, so dropping 30 also cuts into the chunk before it.
  Bytes truncated(good.begin(), good.end() - 30);
  Bytes badCrc = good;
  // Signature 8, length 4, type 4 and IHDR data 13 add up to 29, the offset of the first CRC byte.
  badCrc[29] ^= 0xFF;  // IHDR CRC
  Bytes notPng = good;
  notPng[1] = 'X';
  const std::pair<Bytes, TLoadOutcome> cases[] = {{truncated, TLoadOutcome::Truncated},
                                                   {badCrc, TLoadOutcome::BadData},
                                                   {notPng, TLoadOutcome::NotFormat},
                                                   {Bytes(good.begin(), good.begin() + 8), TLoadOutcome::Truncated},
                                                   {Bytes{}, TLoadOutcome::Truncated}};
  // A bare signature and empty data both count as Truncated, while a wrong signature byte gives
  // NotFormat.
  for (const auto& [data, why] : cases) {
    PngIo t;
    const Loaded r = LoadPng(t.io, data);
    EXPECT_TRUE(r.aborting) << data.size() << " bytes";
    EXPECT_EQ(r.outcome, why) << data.size() << " bytes: " << r.detail;
  }
  PngIo crc;
  EXPECT_EQ(LoadPng(crc.io, badCrc).detail, "PNG: IHDR: CRC error");
  // Parameters only stop after the header, before any row.
  TIEBitmap bmp;
  TIOParamsVals params;
  std::atomic<bool> abort{false};
  ProgressRecord pr;
  pr.aborting = &abort;
  // The truncated file is used on purpose: a full load of it aborts, so success here shows that
  // reading stopped before the missing part.
  TIEMemoryStream ms(truncated.data(), truncated.size());
  ReadPngStream(ms, bmp, params, true, pr, nullptr);
  EXPECT_FALSE(abort.load());
  EXPECT_EQ(params.ImageWidth, 8);
  EXPECT_FALSE(bmp.HasPixels());
}

}  // namespace
}  // namespace vantrel::test
