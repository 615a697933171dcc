/*
 * Builds small WMF and EMF byte sequences by hand and checks the size they declare, the raster
 * size worked out from given dimensions, and the outcome of a load. The size tests call the
 * functions directly on numbers or bytes. The last test goes through TImageIO and files on disk,
 * where a failure must raise the abort state and give a reason.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/imageio.h"
#include "imaging/core/metafile.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

TEST(Metafile, RasterSizeRules) {
  struct Case { int64_t mw, mh; int reqW, reqH; int w, h; };
  // A side of -1 is free. With one side given the other follows the ratio, 120 x 480 / 640 = 90;
  // with both given the ratio is ignored. Sides are capped at 8000 and fractions dropped, so 100 x
  // 30000 gives a width of 100 x 8000 / 30000 = 26.
  const Case cases[] = {
      {20000, 10000, -1, -1, 8000, 4000}, {640, 480, -1, -1, 640, 480},  {640, 480, 120, -1, 120, 90},
      {640, 480, -1, 120, 160, 120},      {640, 480, 50, 70, 50, 70},    {100, 30000, -1, -1, 26, 8000},
      {640, 480, 9000, 9000, 8000, 8000}, {1000, 10, 120, -1, 120, 1},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ASSERT_TRUE(MetafileRasterSize(c.mw, c.mh, c.reqW, c.reqH, w, h));
    EXPECT_EQ(w, c.w) << c.mw << "x" << c.mh << " at " << c.reqW << "x" << c.reqH;
    EXPECT_EQ(h, c.h) << c.mw << "x" << c.mh << " at " << c.reqW << "x" << c.reqH;
  }
  int w, h;
  EXPECT_FALSE(MetafileRasterSize(0, 100, -1, -1, w, h));
}

// A plain WMF header (type 1, 9 words) followed by records of (size in words, function, params).
std::vector<uint8_t> PlainWmf(std::initializer_list<std::vector<uint16_t>> records) {
  std::vector<uint8_t> out = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& r : records) {
    // The size counts its own two words, so {0x020B, 0, 0} makes a record of 5 words.
    const uint32_t words = uint32_t(2 + r.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(words >> (8 * i)));
    for (uint16_t w : r) {
      out.push_back(uint8_t(w));
      out.push_back(uint8_t(w >> 8));
    }
  }
  return out;
}

TEST(Metafile, DeclaredSizes) {
  // Placeable WMF: box 0,0 - 1440,720 at 1440 units per inch -> 96 x 48 pixels.
  std::vector<uint8_t> wmf(40, 0);
  // Words are stored low byte first: 0xA0, 0x05 is 1440 and 0xD0, 0x02 is 720. The last word is
  // the units per inch, so the height is 720 / 1440 x 96 = 48 pixels.
  const uint8_t head[16] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0xA0, 0x05, 0xD0, 0x02, 0xA0, 0x05};
  std::memcpy(wmf.data(), head, sizeof head);
  std::vector<uint8_t> emf(88, 0);
  emf[0] = 1;
  const int32_t frame[4] = {0, 0, 5080, 2540};  // 0.01 mm: 50.8 x 25.4 mm -> 192 x 96 pixels
  std::memcpy(emf.data() + 24, frame, sizeof frame);
  emf[40] = 0x20; emf[41] = 0x45; emf[42] = 0x4D; emf[43] = 0x46;
  // Without a placeable header the first window extent (y, x) is the size: 300 x 200.
  const auto plain = PlainWmf({{0x020B, 0, 0}, {0x020C, uint16_t(-200), 300}, {0x0000}});
  struct Case { std::vector<uint8_t> bytes; int w, h; bool enhanced; };
  // The extent height in the plain file is -200, and only its magnitude counts.
  for (const Case& c : {Case{wmf, 96, 48, false}, Case{emf, 192, 96, true}, Case{plain, 300, 200, false}}) {
    int w = 0, h = 0;
    bool enhanced = false;
    ASSERT_TRUE(MetafileSizeOfBytes(c.bytes.data(), c.bytes.size(), w, h, enhanced));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(enhanced, c.enhanced);
  }
  // No window extent before the end, or a record running past the data: no size.
  for (const auto& bytes : {PlainWmf({{0x020B, 0, 0}, {0x0000}}), PlainWmf({{0x0000}, {0x020C, 10, 10}})}) {
    int w = 0, h = 0;
    bool enhanced = false;
    // In the second sequence the extent follows the end record, so it is not reached.
    EXPECT_FALSE(MetafileSizeOfBytes(bytes.data(), bytes.size(), w, h, enhanced));
  }
}

TEST(Metafile, ParametersOnlyFillTheRecordAtTheRequestedSize) {
  const auto plain = PlainWmf({{0x020C, 400, 800}, {0x0000}});
  TIOParamsVals params;
  TMetafileRequest request;
  request.Width = 120;
  // The null argument leaves only the parameters to fill. The extent is 800 wide and 400 high, so
  // width 120 gives height 60.
  ASSERT_EQ(RasterizeMetafile(plain, request, nullptr, params), TLoadOutcome::Done);
  EXPECT_EQ(params.FileFormat, fmtWMF);
  EXPECT_EQ(params.ImageWidth, 120);
  EXPECT_EQ(params.ImageHeight, 60);
  EXPECT_EQ(params.StoredWidth, 120);
  EXPECT_EQ(params.SampleBits, 8);
  EXPECT_EQ(params.ChannelCount, 3);
  EXPECT_EQ(params.ResolutionX, 300);
}

TEST(Metafile, SizelessOrBrokenMetafilesFailTheLoad) {
  TempDir tmp;
  std::vector<uint8_t> placeableWithoutHeader(40, 0);
  const uint8_t key[4] = {0xD7, 0xCD, 0xC6, 0x9A};
  // Only the key is filled in, so the box and the units per inch are zero and give no size.
  std::memcpy(placeableWithoutHeader.data(), key, 4);
  for (const auto& bytes : {PlainWmf({{0x020B, 0, 0}, {0x0000}}), placeableWithoutHeader}) {
    WriteFileBytes(tmp / "a.wmf", bytes);
    TIEBitmap bmp;
    TImageIO io(&bmp);
    io.LoadMetaFile(tmp / "a.wmf");
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::NotFormat) << io.LoadDetail();
  }
  TIEBitmap bmp;
  TImageIO io(&bmp);
  io.LoadMetaFile(tmp / "missing.wmf");
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::IoError);
}

}  // namespace
}  // namespace vantrel::test
