/*
 * Checks that camera data held in memory is recognised and decoded. Every test builds its bytes,
 * wraps them in a memory stream and loads them through a TImageIO bound to a bitmap. Failure shows
 * in Aborting, the picture in the bitmap, and the facts about the file in Params.
 */
#include <gtest/gtest.h>

#include "glue_fixtures.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

TEST(RawGlue, HandMadeDngIsIdentifiedAndDecoded) {
  const Bytes dng = MakeDng(64, 48, 0, 0, TBGR{});
  TIEMemoryStream s(dng.data(), dng.size());
  s.SetPosition(0);
  EXPECT_TRUE(RawIdentifyStream(s));
  // Identifying has to put the position back, because the same stream is loaded next.
  EXPECT_EQ(s.Position(), 0);
  TIEBitmap bmp;
  TImageIO io(&bmp);
  io.LoadRAWStream(s);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(bmp.PixelFormat(), ie24RGB);
  EXPECT_EQ(bmp.Width(), 64);
  EXPECT_EQ(bmp.Height(), 48);
  EXPECT_EQ(io.Params().RawMake, "Vantrel");
  EXPECT_EQ(io.Params().FileFormat, fmtRAW);
}

TEST(RawGlue, EmbeddedPreviewIsReturnedOnlyWhenAsked) {
  const Bytes dng = MakeDng(64, 48, 20, 10, TBGR{30, 60, 90});
  for (bool ask : {false, true}) {
    TIEMemoryStream s(dng.data(), dng.size());
    TIEBitmap bmp;
    TImageIO io(&bmp);
    io.Params().RawUseEmbeddedThumbnail = ask;
    io.LoadRAWStream(s);
    ASSERT_FALSE(io.Aborting()) << ask;
    EXPECT_EQ(io.Params().RawLoadedEmbeddedThumbnail, ask);
    EXPECT_EQ(bmp.Width(), ask ? 20 : 64);
    if (ask) {
      EXPECT_EQ(bmp.BGRAt(5, 5), (TBGR{30, 60, 90}));
    }
    // The preview's width is reported for both settings, even when the full picture was loaded.
    EXPECT_EQ(io.Params().RawThumbnailWidth, 20);
  }
}

TEST(RawGlue, OtherDataIsNotACameraFile) {
  const Bytes jpeg = SolidJpeg(8, 8, 1, 2, 3);
  Bytes dng = MakeDng(64, 48, 0, 0, TBGR{});
  // The first 60 bytes of a good DNG: a valid beginning alone must not pass.
  const Bytes cut(dng.begin(), dng.begin() + 60);
  for (const Bytes& data : {jpeg, cut, Bytes(300, 0xAB), Bytes{}}) {
    TIEMemoryStream s(data.data(), data.size());
    EXPECT_FALSE(RawIdentifyStream(s)) << data.size();
    TIEBitmap bmp;
    TImageIO io(&bmp);
    io.LoadRAWStream(s);
    EXPECT_TRUE(io.Aborting()) << data.size();
  }
}

}  // namespace
}  // namespace vantrel::test
