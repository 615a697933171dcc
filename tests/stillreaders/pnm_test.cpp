// PNM reader: the six variants, scaling by maxval, 16-bit samples, header comments, and bad or
// short files.
#include <gtest/gtest.h>

#include "still_fixtures.h"

namespace vantrel::test {
namespace {

// Runs the PNM reader on small files held in strings and checks the bitmap, the parameter record
// and the outcome against values worked out by hand. Files go through FromString into RunReader,
// and Rgb reads the pixels back as 0xRRGGBB whatever the bitmap format. Well-formed files come
// from this table, while the tests for clamping, bad headers, short data and huge sizes build
// their own.
struct VariantCase {
  const char* name;
  std::string file;
  bool native;
  TPixelFormatId format;
  int sampleBits, channelCount;
  std::vector<uint32_t> pixels;  // row-major 0xRRGGBB (for 16-bit rasters: the high bytes)
};

// Takes ints so that bytes above 127 can be listed without narrowing errors, and builds a
// std::string because its stored length keeps zero bytes that a C string would end at.
std::string Binary(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

// Expected values follow sample * 255 / maxval: with maxval 15, sample 5 gives 85 (0x55) and 3
// gives 51 (0x33). In the P4 case a row of 10 pixels fills two bytes and the last six bits are
// padding, so 0x80 0x40 makes only pixels 0 and 9 black.
std::vector<VariantCase> Variants() {
  return {
      {"P1", "P1\n# tiny\n3 2\n0 1 0\n1 1 0\n", false, ie1g, 1, 1,
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF}},
      {"P1 without separators", "P1 3 2 010110", false, ie1g, 1, 1, {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF}},
      {"P2 maxval 15", "P2 2 2 15\n0 15\n5 10\n", false, ie24RGB, 8, 1, {0, 0xFFFFFF, 0x555555, 0xAAAAAA}},
      {"P3", "P3\n2 1\n255\n255 0 0  1 2 3\n", false, ie24RGB, 8, 3, {0xFF0000, 0x010203}},
      {"P4 bit 1 is black", "P4\n10 2\n" + Binary({0x80, 0x40, 0x00, 0xFF}), false, ie1g, 1, 1,
       {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0,
        0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0}},
      {"P5 maxval 255", "P5 3 1 255\n" + Binary({0, 128, 255}), false, ie24RGB, 8, 1, {0, 0x808080, 0xFFFFFF}},
      {"P5 maxval 15", "P5 2 1 15\n" + Binary({15, 3}), false, ie24RGB, 8, 1, {0xFFFFFF, 0x333333}},
      {"P6 copied with red and blue exchanged", "P6 2 1 255\n" + Binary({10, 20, 30, 200, 100, 50}), false, ie24RGB, 8, 3,
       {0x0A141E, 0xC86432}},
      {"P5 16-bit to 24-bit", "P5 2 1 1000\n" + Binary({0x03, 0xE8, 0x01, 0xF4}), false, ie24RGB, 16, 1,
       {0xFFFFFF, 0x7F7F7F}},
      {"P5 16-bit native", "P5 2 1 1000\n" + Binary({0x03, 0xE8, 0x01, 0xF4}), true, ie16gray, 16, 1,
       {0xFFFFFF, 0x7F7F7F}},
      {"P6 16-bit native", "P6 1 1 65535\n" + Binary({0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}), true, ieRGB48, 16, 3,
       {0x12ABFF}},
      {"P6 16-bit to 24-bit", "P6 1 1 65535\n" + Binary({0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}), false, ie24RGB, 16, 3,
       {0x12ABFF}},
  };
}

TEST(PnmReader, VariantsDecode) {
  for (const VariantCase& c : Variants()) {
    SCOPED_TRACE(c.name);
    auto d = RunReader(ReadPnmStream, FromString(c.file), {.native = c.native});
    ASSERT_FALSE(d->aborted);
    // Asserted before any pixel is read, because Rgb picks the byte layout from this format and
    // returns 0 for one it does not know.
    ASSERT_EQ(d->bitmap.PixelFormat(), c.format);
    EXPECT_EQ(d->params.SampleBits, c.sampleBits);
    EXPECT_EQ(d->params.ChannelCount, c.channelCount);
    EXPECT_EQ(d->params.ResolutionX, 300);
    const int w = d->bitmap.Width();
    // Guards the loop below, which turns the flat index into x = i % w and y = i / w.
    ASSERT_EQ(size_t(w * d->bitmap.Height()), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); ++i)
      EXPECT_EQ(Rgb(d->bitmap, int(i) % w, int(i) / w), c.pixels[i]) << "pixel " << i;
  }
}

TEST(PnmReader, SixteenBitSamplesScaleToFullRange) {
  auto g = RunReader(ReadPnmStream, FromString("P5 2 1 1000\n" + Binary({0x03, 0xE8, 0x01, 0xF4})), {.native = true});
  ASSERT_EQ(g->bitmap.PixelFormat(), ie16gray);
  EXPECT_EQ(g->bitmap.WordAt(0, 0), 65535);
  // The division truncates: 500 * 65535 / 1000 is 32767.5 and must come out as 32767, so a reader
  // that rounds would fail here.
  EXPECT_EQ(g->bitmap.WordAt(1, 0), 500 * 65535 / 1000);
  auto c = RunReader(ReadPnmStream, FromString("P6 1 1 4095\n" + Binary({0x0F, 0xFF, 0x08, 0x00, 0x00, 0x01})),
                     {.native = true});
  ASSERT_EQ(c->bitmap.PixelFormat(), ieRGB48);
  uint16_t rgb[3];
  c->bitmap.RGB48At(0, 0, rgb);
  EXPECT_EQ(rgb[0], 65535);
  EXPECT_EQ(rgb[1], 2048 * 65535 / 4095);
  EXPECT_EQ(rgb[2], 65535 / 4095);
}

TEST(PnmReader, HeaderCommentsAreKeptTrimmed) {
  // The second comment ends at a lone carriage return. If only a newline ended it, the height 1
  // would be swallowed as comment text.
  auto d = RunReader(ReadPnmStream, FromString("P2\n#   made by hand  \n2 # between\r1\n#last\n9\n9 0\n"));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.PnmComments, (std::vector<std::string>{"made by hand", "between", "last"}));
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0xFFFFFFu);
  // Each read starts a fresh list.
  TIEMemoryStream again(reinterpret_cast<const uint8_t*>("P5 1 1 255\n\x07"), 12);
  // The reader is called directly here because RunReader makes a new record each time, and this
  // check needs the one that already holds three comments.
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  ReadPnmStream(again, d->bitmap, d->params, false, progress, nullptr);
  EXPECT_TRUE(d->params.PnmComments.empty());
}

TEST(PnmReader, AsciiSamplesOutOfRangeAreClamped) {
  // Above maxval, a stray comment among the samples (0) and a token that is no number (0).
  auto d = RunReader(ReadPnmStream, FromString("P2 4 1 100\n250 50 #c\nabc\n"));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(d->bitmap, 1, 0), 0x7F7F7Fu);
  EXPECT_EQ(Rgb(d->bitmap, 2, 0), 0u);
  EXPECT_EQ(Rgb(d->bitmap, 3, 0), 0u);
  // Binary samples are clamped too: unclamped, 200 * 255 / 100 is 510, which would wrap to 254 in
  // a byte.
  auto b = RunReader(ReadPnmStream, FromString("P5 2 1 100\n" + Binary({200, 100})));
  EXPECT_EQ(Rgb(b->bitmap, 0, 0), 0xFFFFFFu);
}

TEST(PnmReader, BadHeadersAbort) {
  struct Case {
    const char* file;
    TLoadOutcome reason;
  };
  // A maxval of 0 would be a zero divisor when scaling, and 70000 does not fit a 16-bit sample. An
  // empty file has no signature at all, hence the different reason.
  const Case cases[] = {
      {"P5 2 2 0\n\x01\x02\x03\x04", TLoadOutcome::BadHeader},
      {"P5 2 2 70000\n", TLoadOutcome::BadHeader},
      {"P5 0 2 255\n", TLoadOutcome::BadHeader},
      {"P5 2 x 255\n", TLoadOutcome::BadHeader},
      {"P6 2", TLoadOutcome::BadHeader},
      {"", TLoadOutcome::NotFormat},
      {"P5 99999999999 2 255\n", TLoadOutcome::BadHeader},
      {"P2 2 2 abc 1 2 3 4", TLoadOutcome::BadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto d = RunReader(ReadPnmStream, FromString(c.file));
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, c.reason);
    // Header faults must also show when only the parameters are read.
    EXPECT_TRUE(RunReader(ReadPnmStream, FromString(c.file), {.paramsOnly = true})->aborted);
  }
}

TEST(PnmReader, ShortDataLeavesTheRestBlack) {
  struct Case {
    const char* name;
    std::string file;
  };
  // Each file stops so that pixel (2, 1) and the whole of row 2 are missing. P6 has 13 bytes, four
  // pixels and a third of the fifth. In P1 and P4 a 0 means white, so padding missing input with
  // zeros would wrongly give white.
  const Case cases[] = {
      {"P1", "P1 3 3 010 10"},
      {"P2", "P2 3 3 255 255 255 255 255 255"},
      {"P4", "P4 3 3 " + Binary({0x00})},
      {"P5", "P5 3 3 255 " + Binary({255, 255, 255, 255})},
      {"P6", "P6 3 3 255 " + Binary({255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = RunReader(ReadPnmStream, FromString(c.file));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.Height(), 3);
    EXPECT_NE(Rgb(d->bitmap, 0, 0), 0u);
    EXPECT_EQ(Rgb(d->bitmap, 2, 1), 0u);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Rgb(d->bitmap, x, 2), 0u);
  }
}

TEST(PnmReader, HugeDimensionsInATinyFileAreRefused) {
  // These sizes parse as numbers, so the expected reason is OverLimits rather than BadHeader: 8000
  // x 8000 asks for 64 million samples and one byte follows.
  for (const char* file : {"P6\n99999999 99999999\n255\n\x01\x02\x03", "P5 8000 8000 255 \x01", "P1 30000 30000 0101"}) {
    SCOPED_TRACE(file);
    auto d = RunReader(ReadPnmStream, FromString(file));
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, TLoadOutcome::OverLimits);
    EXPECT_FALSE(d->bitmap.HasPixels());
  }
  // The record is still filled in parameters-only mode.
  auto p = RunReader(ReadPnmStream, FromString("P5 8000 8000 255 \x01"), {.paramsOnly = true});
  EXPECT_FALSE(p->aborted);
  EXPECT_EQ(p->params.ImageWidth, 8000);
}

}  // namespace
}  // namespace vantrel::test
