// WBMP reader: multi-byte header integers, bit convention, bad headers, short data.
#include <gtest/gtest.h>

#include "still_fixtures.h"

namespace vantrel::test {
namespace {

TEST(WbmpReader, TwoByteWidthAndBitsCopiedAsIs) {
  // 300 x 200: the width is encoded as 0x82 0x2C.
  Bytes rows(38 * 200, 0x00);
  rows[0] = 0x80;             // top-left pixel white
  rows[38 * 199 + 37] = 0x10;  // pixel 299 of the last row white (299 = 37 x 8 + 3)
  const Bytes file = MakeWbmp(300, 200, rows);
  ASSERT_EQ(file[2], 0x82);
  ASSERT_EQ(file[3], 0x2C);
  auto d = RunReader(ReadWbmpStream, file);
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->bitmap.Width(), 300);
  EXPECT_EQ(d->bitmap.Height(), 200);
  EXPECT_EQ(d->bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(d->params.SampleBits, 1);
  EXPECT_EQ(d->params.ChannelCount, 1);
  EXPECT_EQ(d->params.ImageWidth, 300);
  EXPECT_EQ(d->params.ResolutionY, 300);
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(d->bitmap, 1, 0), 0u);
  EXPECT_EQ(Rgb(d->bitmap, 299, 199), 0xFFFFFFu);
  EXPECT_EQ(Rgb(d->bitmap, 298, 199), 0u);
}

TEST(WbmpReader, MultiByteIntegersStopAfterFourBytes) {
  // A width of four continuation bytes ends there; the next byte is the height.
  Bytes b = {0, 0, 0x80, 0x80, 0x80, 0x81, 0x02};
  auto d = RunReader(ReadWbmpStream, b, {.paramsOnly = true});
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.ImageWidth, 1);
  EXPECT_EQ(d->params.ImageHeight, 2);
}

TEST(WbmpReader, BadHeadersAbort) {
  const std::pair<Bytes, TLoadOutcome> cases[] = {
      {{1, 0, 8, 8}, TLoadOutcome::Unsupported},      // type 1
      {{0, 1, 8, 8}, TLoadOutcome::BadHeader},        // fixed header not 0
      {{0, 0, 0, 8}, TLoadOutcome::BadHeader},        // width 0
      {{0, 0, 8, 0}, TLoadOutcome::BadHeader},        // height 0
      {{0, 0, 8}, TLoadOutcome::Truncated},           // no height
      {{0, 0, 0x88, 0x80}, TLoadOutcome::Truncated},  // the stream ends inside a number
      {{}, TLoadOutcome::Truncated},
  };
  for (const auto& [b, reason] : cases) {
    auto d = RunReader(ReadWbmpStream, b);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, reason);
    EXPECT_TRUE(RunReader(ReadWbmpStream, b, {.paramsOnly = true})->aborted);
  }
}

TEST(WbmpReader, ShortDataLeavesTheRestBlack) {
  auto d = RunReader(ReadWbmpStream, MakeWbmp(9, 3, {0xFF, 0x80, 0xFF}));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 8, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(d->bitmap, 7, 1), 0xFFFFFFu);
  EXPECT_EQ(Rgb(d->bitmap, 8, 1), 0u);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Rgb(d->bitmap, x, 2), 0u);
}

TEST(WbmpReader, HugeDimensionsInATinyFileAreRefused) {
  Bytes b = MakeWbmp((1 << 28) - 1, (1 << 28) - 1, {0xFF});
  auto d = RunReader(ReadWbmpStream, b);
  EXPECT_EQ(d->outcome, TLoadOutcome::OverLimits);
  EXPECT_FALSE(d->bitmap.HasPixels());
  b = MakeWbmp(20000, 20000, {0xFF});
  EXPECT_EQ(RunReader(ReadWbmpStream, b)->outcome, TLoadOutcome::OverLimits);
}

}  // namespace
}  // namespace vantrel::test
