// PNM reader, P7 (PAM) files: every tuple type, 16-bit samples, alpha into the alpha plane, bad
// headers with their reasons, short data, and loading by content through TImageIO.
#include <gtest/gtest.h>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"
#include "still_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// A P7 file: header lines (keyword lines, comments) between the magic and ENDHDR, then the samples.
Bytes Pam(const std::string& lines, std::initializer_list<int> samples) {
  // ENDHDR is added here, so the lines must end with a newline of their own. Every number becomes
  // one byte; a 16-bit sample has to be given as two, high byte first.
  Bytes b = FromString("P7\n" + lines + "ENDHDR\n");
  for (int s : samples) b.push_back(uint8_t(s));
  return b;
}

// Ends with a newline so that a TUPLTYPE line can be appended directly. The values are not
// checked, which lets the bad-header cases pass a height of 0 or a maxval of 65536.
std::string Dims(int width, int height, int depth, int maxval) {
  return "WIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " + std::to_string(depth) +
         "\nMAXVAL " + std::to_string(maxval) + "\n";
}

TEST(PamReader, TupleTypesDecode) {
  struct Case {
    const char* name;
    Bytes file;
    // Asks the reader to keep deep samples. The same 16-bit RGB_ALPHA file gives ieRGB48 with it
    // and ie24RGB without.
    bool native;
    TPixelFormatId format;
    // Describes the file, not the bitmap: a 16-bit file read into ie24RGB still reports 16. A
    // maxval of 15 counts as 8, since its samples are whole bytes.
    int sampleBits;
    std::vector<uint32_t> pixels;  // 0xRRGGBB (16-bit rasters: the high bytes)
    std::vector<uint8_t> alpha;    // empty: no alpha plane
  };
  // Samples are scaled from the maxval to the full range: 5 of 15 gives 5 x 255 / 15 = 85, or
  // 0x55. The expected values drop the fraction: alpha 0x8000 gives 32768 x 255 / 65535 = 127.5
  // and so 0x7F, and 500 of 1000 gives 0x7F as well. An unknown or absent tuple type is judged by
  // its depth alone, where 2 is grey with alpha and 4 is colour with alpha.
  const Case cases[] = {
      {"BLACKANDWHITE: 1 is white", Pam(Dims(3, 1, 1, 1) + "TUPLTYPE BLACKANDWHITE\n", {1, 0, 1}), false, ie1g, 1,
       {0xFFFFFF, 0, 0xFFFFFF}, {}},
      {"BLACKANDWHITE_ALPHA", Pam(Dims(2, 1, 2, 1) + "TUPLTYPE BLACKANDWHITE_ALPHA\n", {1, 0, 0, 1}), false, ie24RGB, 8,
       {0xFFFFFF, 0}, {0, 255}},
      {"GRAYSCALE, maxval 15", Pam(Dims(2, 1, 1, 15) + "TUPLTYPE GRAYSCALE\n", {15, 5}), false, ie24RGB, 8,
       {0xFFFFFF, 0x555555}, {}},
      {"GRAYSCALE_ALPHA", Pam(Dims(2, 1, 2, 255) + "TUPLTYPE GRAYSCALE_ALPHA\n", {10, 0, 200, 128}), false, ie24RGB, 8,
       {0x0A0A0A, 0xC8C8C8}, {0, 128}},
      {"RGB", Pam(Dims(2, 1, 3, 255) + "TUPLTYPE RGB\n", {10, 20, 30, 200, 100, 50}), false, ie24RGB, 8,
       {0x0A141E, 0xC86432}, {}},
      {"RGB_ALPHA", Pam(Dims(2, 1, 4, 255) + "TUPLTYPE RGB_ALPHA\n", {10, 20, 30, 0, 200, 100, 50, 255}), false, ie24RGB,
       8, {0x0A141E, 0xC86432}, {0, 255}},
      {"RGB_ALPHA, 16-bit", Pam(Dims(1, 1, 4, 65535) + "TUPLTYPE RGB_ALPHA\n", {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x80, 0x00}),
       false, ie24RGB, 16, {0x12ABFF}, {0x7F}},
      {"RGB_ALPHA, 16-bit native", Pam(Dims(1, 1, 4, 65535) + "TUPLTYPE RGB_ALPHA\n", {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x80, 0x00}),
       true, ieRGB48, 16, {0x12ABFF}, {0x7F}},
      {"GRAYSCALE_ALPHA, maxval 1000 native", Pam(Dims(2, 1, 2, 1000) + "TUPLTYPE GRAYSCALE_ALPHA\n", {0x03, 0xE8, 0x01, 0xF4, 0x01, 0xF4, 0x03, 0xE8}),
       true, ie16gray, 16, {0xFFFFFF, 0x7F7F7F}, {0x7F, 255}},
      {"no tuple type, depth 2", Pam(Dims(1, 1, 2, 255), {7, 9}), false, ie24RGB, 8, {0x070707}, {9}},
      {"unknown tuple type, depth 4", Pam(Dims(1, 1, 4, 255) + "TUPLTYPE CMYK_OF_SORTS\n", {1, 2, 3, 4}), false, ie24RGB, 8,
       {0x010203}, {4}},
      {"BLACKANDWHITE with maxval 3 reads as grey", Pam(Dims(2, 1, 1, 3) + "TUPLTYPE BLACKANDWHITE\n", {3, 1}), false,
       ie24RGB, 8, {0xFFFFFF, 0x555555}, {}},
      {"comments, blank lines, TUPLTYPE in two lines", Pam("# made by hand\n\n" + Dims(1, 1, 4, 255) + "TUPLTYPE RGB\nTUPLTYPE _ALPHA\n", {1, 2, 3, 4}),
       false, ie24RGB, 8, {0x010203}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = RunReader(ReadPnmStream, c.file, {.native = c.native});
    // The failure reason is printed as a number, because a good header that is refused would
    // otherwise give no hint why.
    ASSERT_FALSE(d->aborted) << int(d->params.PnmFailure);
    ASSERT_EQ(d->bitmap.PixelFormat(), c.format);
    EXPECT_EQ(d->params.SampleBits, c.sampleBits);
    const int w = d->bitmap.Width();
    // Has to hold before the loop, which turns the list index into a position: with width 2, index
    // 3 is column 1 of row 1.
    ASSERT_EQ(size_t(w * d->bitmap.Height()), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(Rgb(d->bitmap, int(i) % w, int(i) / w), c.pixels[i]) << i;
    // The plane must be there exactly when the case lists alpha values. An alpha plane that
    // appears on an opaque file is a failure too.
    ASSERT_EQ(d->bitmap.HasAlphaPlane(), !c.alpha.empty());
    for (size_t i = 0; i < c.alpha.size(); ++i) EXPECT_EQ(d->bitmap.AlphaAt(int(i) % w, int(i) / w), c.alpha[i]) << i;
  }
}

TEST(PamReader, BadHeadersFailWithTheirReason) {
  struct Case {
    const char* name;
    Bytes file;
    TPnmFailure why;
  };
  // Most cases break one rule and leave the rest of the header valid, so the reason can be told
  // apart. Depth 5 without a type is BadDepth, while a known type with the wrong depth is
  // TupleTypeMismatch. A size of 0 or one that is not a number counts as a missing size. 65536 is
  // one more than the largest maxval, 65535.
  const Case cases[] = {
      {"no WIDTH", Pam("HEIGHT 1\nDEPTH 1\nMAXVAL 255\n", {0}), TPnmFailure::NoSize},
      {"HEIGHT 0", Pam(Dims(1, 0, 1, 255), {}), TPnmFailure::NoSize},
      {"WIDTH not a number", Pam("WIDTH -3\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", {0}), TPnmFailure::NoSize},
      {"no MAXVAL", Pam("WIDTH 1\nHEIGHT 1\nDEPTH 1\n", {0}), TPnmFailure::BadMaxval},
      {"MAXVAL 0", Pam(Dims(1, 1, 1, 0), {0}), TPnmFailure::BadMaxval},
      {"MAXVAL 65536", Pam(Dims(1, 1, 1, 65536), {0, 0}), TPnmFailure::BadMaxval},
      {"no DEPTH", Pam("WIDTH 1\nHEIGHT 1\nMAXVAL 255\n", {0}), TPnmFailure::BadDepth},
      {"DEPTH 5 of no known type", Pam(Dims(1, 1, 5, 255), {0, 0, 0, 0, 0}), TPnmFailure::BadDepth},
      {"RGB with DEPTH 4", Pam(Dims(1, 1, 4, 255) + "TUPLTYPE RGB\n", {0, 0, 0, 0}), TPnmFailure::TupleTypeMismatch},
      {"GRAYSCALE_ALPHA with DEPTH 1", Pam(Dims(1, 1, 1, 255) + "TUPLTYPE GRAYSCALE_ALPHA\n", {0}),
       TPnmFailure::TupleTypeMismatch},
      {"unknown keyword", Pam(Dims(1, 1, 1, 255) + "COLOUR red\n", {0}), TPnmFailure::BadHeader},
      {"a thumbnail of another P7 kind", FromString("P7 332\n#END_OF_COMMENTS\n2 1 255\n\x01\x02"), TPnmFailure::BadHeader},
      {"no ENDHDR", FromString("P7\n" + Dims(1, 1, 1, 255)), TPnmFailure::NoEndOfHeader},
      {"P8", FromString("P8\n1 1 255\n\x01"), TPnmFailure::NotPnm},
      {"P6 without size", FromString("P6 2"), TPnmFailure::NoSize},
      {"P5 maxval 70000", FromString("P5 2 2 70000\n"), TPnmFailure::BadMaxval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is judged the same way when only the parameters are wanted, so both kinds of read
    // must give the same reason.
    for (bool paramsOnly : {false, true}) {
      auto d = RunReader(ReadPnmStream, c.file, {.paramsOnly = paramsOnly});
      EXPECT_TRUE(d->aborted);
      EXPECT_EQ(d->params.PnmFailure, c.why);
      // The detailed reason maps to a general outcome: a wrong magic is NotFormat, a missing
      // ENDHDR is Truncated and the other reasons in this table are BadHeader. A case such as
      // TooLarge, which gives OverLimits, would need another branch here.
      EXPECT_EQ(d->outcome, c.why == TPnmFailure::NotPnm          ? TLoadOutcome::NotFormat
                            : c.why == TPnmFailure::NoEndOfHeader ? TLoadOutcome::Truncated
                                                                  : TLoadOutcome::BadHeader);
      // No raster may be left behind, whichever header line was at fault.
      EXPECT_FALSE(d->bitmap.HasPixels());
    }
  }
  // Sizes that the data present cannot justify.
  auto huge = RunReader(ReadPnmStream, Pam(Dims(60000, 60000, 4, 65535), {1, 2, 3}));
  EXPECT_TRUE(huge->aborted);
  // The header itself is valid, but 60000 x 60000 pixels of 8 bytes are 28.8 GB and three bytes
  // follow. The size must be refused before a raster is made for it.
  EXPECT_EQ(huge->params.PnmFailure, TPnmFailure::TooLarge);
  EXPECT_EQ(huge->outcome, TLoadOutcome::OverLimits);
  EXPECT_FALSE(huge->bitmap.HasPixels());
  // A header that never ends is given up on instead of read to the end of the file.
  std::string endless = "P7\n";
  while (endless.size() < (3u << 20)) endless += "# a comment line that goes on and on\n";
  // The text is 3 MiB of comment lines without ENDHDR. BadHeader instead of NoEndOfHeader shows
  // that the reader stopped at a limit of its own and did not run into the end of the data.
  EXPECT_EQ(RunReader(ReadPnmStream, FromString(endless))->params.PnmFailure, TPnmFailure::BadHeader);
}

TEST(PamReader, ShortDataKeepsTheRowsRead) {
  // Two whole rows and half a pixel of a 2 x 3 RGBA picture.
  auto d = RunReader(ReadPnmStream, Pam(Dims(2, 3, 4, 255), {1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30, 11, 12, 13, 40, 99, 99}));
  // Missing samples are not an error: the load succeeds and no failure reason is set. Compare the
  // header cases above, which abort.
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->params.PnmFailure, TPnmFailure::None);
  ASSERT_TRUE(d->bitmap.HasAlphaPlane());
  EXPECT_EQ(Rgb(d->bitmap, 1, 1), 0x0B0C0Du);
  EXPECT_EQ(d->bitmap.AlphaAt(1, 1), 40);
  // A row of 2 RGBA pixels takes 8 bytes, so the 18 bytes given are two rows and 2 bytes over.
  // Those two values of 99 must not show up: the whole third row is black and opaque.
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(Rgb(d->bitmap, x, 2), 0u);
    EXPECT_EQ(d->bitmap.AlphaAt(x, 2), 255);
  }
}

TEST(PamReader, LoadsByContentWhateverTheName) {
  TempDir dir;
  const Bytes file = Pam(Dims(2, 1, 4, 255) + "TUPLTYPE RGB_ALPHA\n", {10, 20, 30, 0, 200, 100, 50, 255});
  // The second name has an extension that says nothing about the format, so only the P7 at the
  // start of the file can identify it.
  for (const char* name : {"picture.pam", "picture.dat"}) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir.path() / name, file);
    EXPECT_EQ(DetectFileFormat(dir.path() / name, false), fmtPXM);
    // A new bitmap and io for each name, so the second load cannot pass on what the first one
    // left.
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(dir.path() / name);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileFormat, fmtPXM);
    EXPECT_EQ(Rgb(bitmap, 1, 0), 0xC86432u);
    ASSERT_TRUE(bitmap.HasAlphaPlane());
    EXPECT_EQ(bitmap.AlphaAt(0, 0), 0);
    EXPECT_EQ(bitmap.AlphaAt(1, 0), 255);
  }
  // Files are found by content above; this checks the separate lookup by extension, which leads to
  // the same format code.
  EXPECT_EQ(FormatByExtension(".pam")->FormatCode, fmtPXM);
}

}  // namespace
}  // namespace vantrel::test
