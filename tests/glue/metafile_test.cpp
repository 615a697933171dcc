#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/imageio.h"
#include "imaging/core/metafile.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

TEST(Metafile, RasterSizeRules) {
  struct Case { int64_t mw, mh; int reqW, reqH; int w, h; };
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

TEST(Metafile, DeclaredSizesAndTheLoaderFailsCleanly) {
  // Placeable WMF: box 0,0 - 1440,720 at 1440 units per inch -> 96 x 48 pixels.
  std::vector<uint8_t> wmf(40, 0);
  const uint8_t head[16] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0xA0, 0x05, 0xD0, 0x02, 0xA0, 0x05};
  std::memcpy(wmf.data(), head, sizeof head);
  std::vector<uint8_t> emf(88, 0);
  emf[0] = 1;
  const int32_t frame[4] = {0, 0, 5080, 2540};  // 0.01 mm: 50.8 x 25.4 mm -> 192 x 96 pixels
  std::memcpy(emf.data() + 24, frame, sizeof frame);
  emf[40] = 0x20; emf[41] = 0x45; emf[42] = 0x4D; emf[43] = 0x46;
  struct Case { std::vector<uint8_t> bytes; int w, h; bool enhanced; };
  for (const Case& c : {Case{wmf, 96, 48, false}, Case{emf, 192, 96, true}}) {
    TIEMemoryStream s(c.bytes.data(), c.bytes.size());
    int w = 0, h = 0;
    bool enhanced = false;
    ASSERT_TRUE(MetafileSize(s, w, h, enhanced));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(enhanced, c.enhanced);
  }
  TempDir tmp;
  WriteFileBytes(tmp / "a.wmf", wmf);
  TIEBitmap bmp;
  TImageIO io(&bmp);
  io.LoadMetaFile(tmp / "a.wmf");
  EXPECT_TRUE(io.Aborting());
}

}  // namespace
}  // namespace vantrel::test
