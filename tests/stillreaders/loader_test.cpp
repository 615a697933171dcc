// The still readers behind TImageIO's load protocol: the TGA mask becomes the alpha plane, DCX
// pages follow the frame index, failures set Aborting and parameters-only reads fill the record.
#include <gtest/gtest.h>

#include "imaging/core/imageio.h"
#include "still_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

TEST(StillLoaders, TgaAlphaBecomesTheAlphaPlane) {
  TgaSpec s;
  s.depth = 32;
  s.width = 2;
  s.height = 1;
  // TGA stores blue, green, red, alpha, so the second pixel is red 6, green 5, blue 4 with alpha
  // 200. The first has alpha 0, and the plane must keep that value as it is.
  const Bytes file = MakeTga(s, {1, 2, 3, 0, 4, 5, 6, 200});
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  TIEMemoryStream stream(file.data(), file.size());
  io.LoadTGAStream(stream);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtTGA);
  ASSERT_TRUE(bitmap.HasAlphaPlane());
  EXPECT_EQ(bitmap.AlphaAt(0, 0), 0);
  EXPECT_EQ(bitmap.AlphaAt(1, 0), 200);
  EXPECT_EQ(Rgb(bitmap, 1, 0), RgbOf(6, 5, 4));

  // A later load of an opaque file leaves no alpha plane behind.
  s.depth = 24;
  // Same io and same bitmap as before: the alpha plane of the first load would still be there if
  // the second did not remove it.
  const Bytes opaque = MakeTga(s, {1, 2, 3, 4, 5, 6});
  TIEMemoryStream again(opaque.data(), opaque.size());
  io.LoadTGAStream(again);
  ASSERT_FALSE(io.Aborting());
  EXPECT_FALSE(bitmap.HasAlphaPlane());
}

TEST(StillLoaders, DcxPagesFilesAndFailures) {
  TempDir dir;
  PcxSpec page;
  page.width = 2;
  page.height = 1;
  page.planes = 3;
  // Each row lists its planes in turn: two reds, two greens, two blues. The first page is
  // therefore RGB 1, 2, 3 throughout and the second 9, 8, 7.
  const Bytes dcx = MakeDcx({MakePcx(page, {1, 1, 2, 2, 3, 3}), MakePcx(page, {9, 9, 8, 8, 7, 7})});
  WriteFileBytes(dir / "pages.dcx", dcx);
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  // Past the end of a two-page file. The load takes the last page and writes its index, 1, back to
  // the record.
  io.Params().SetFrameIndex(5);
  io.LoadDCXFile(dir / "pages.dcx");
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FrameIndex, 1);
  EXPECT_EQ(Rgb(bitmap, 0, 0), RgbOf(9, 8, 7));
  EXPECT_EQ(io.Params().LastFileName, (dir / "pages.dcx").string());
  EXPECT_EQ(io.Params().ResolutionX, 300);

  // The call does not name a format, so fmtDCX has to be found from the file itself.
  io.ParamsFromFile(dir / "pages.dcx");
  EXPECT_EQ(io.Params().FileFormat, fmtDCX);
  EXPECT_EQ(io.Params().ImageWidth, 2);

  // The first byte is the valid PCX mark, but three bytes cannot hold the 128-byte header, so the
  // outcome is Truncated and not a wrong format.
  WriteFileBytes(dir / "broken.pcx", Bytes{10, 5, 7});
  io.LoadPCXFile(dir / "broken.pcx");
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Truncated);

  // The comment is kept without its # sign and the space after it. This load also follows a failed
  // one on the same io, so it must clear the abort state.
  WriteFileBytes(dir / "image.pgm", FromString("P5 # grey\n2 1 255\n\x10\x20"));
  io.LoadPXMFile(dir / "image.pgm");
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().PnmComments, std::vector<std::string>{"grey"});
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0x202020u);

  // 0x40 is binary 01000000. The second pixel has the set bit, and in WBMP a 1 is white.
  WriteFileBytes(dir / "image.wbmp", MakeWbmp(3, 1, {0x40}));
  io.LoadWBMPFile(dir / "image.wbmp");
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(Rgb(bitmap, 1, 0), 0xFFFFFFu);
}

// Each reader reports rising percentages and stops at the abort flag; rows it never reached are black.
TEST(StillLoaders, ProgressIsReportedAndAbortStopsDecoding) {
  PcxSpec pcx;
  pcx.width = 2;
  pcx.height = 8;
  pcx.planes = 3;
  TgaSpec tga;
  tga.width = 2;
  tga.height = 8;
  tga.descriptor = 0x20;
  struct Case {
    const char* name;
    TReadProc reader;
    Bytes file;
  };
  // Every file is 2 x 8 and white throughout, so a black pixel can only be a row that was never
  // decoded. In the WBMP, 0xC0 sets the top two bits, which are the two pixels of a row.
  const Case cases[] = {
      {"pcx", ReadPcxStream, MakePcx(pcx, Bytes(2 * 3 * 8, 0xFF))},
      {"tga", ReadTgaStream, MakeTga(tga, Bytes(2 * 3 * 8, 0xFF))},
      {"pnm", ReadPnmStream, FromString("P5 2 8 255\n" + std::string(16, '\xFF'))},
      {"wbmp", ReadWbmpStream, MakeWbmp(2, 8, Bytes(8, 0xC0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool abortHalfway : {false, true}) {
      TIEMemoryStream stream(c.file.data(), c.file.size());
      TIEBitmap bitmap;
      TIOParamsVals params;
      std::atomic<bool> aborting{false};
      std::vector<int> seen;
      ProgressRecord progress;
      progress.aborting = &aborting;
      // The handler plays the part of a user who cancels: it sets the flag from inside the report,
      // at the first value of 50 or more. The reader has to notice the flag before it reports
      // again.
      progress.handler = [&](void*, int percent) {
        EXPECT_FALSE(aborting.load()) << "reported after the abort";
        seen.push_back(percent);
        if (abortHalfway && percent >= 50) aborting = true;
      };
      c.reader(stream, bitmap, params, false, progress, nullptr);
      // The bitmap has its full height even after an abort, which is what makes reading row 7
      // below valid.
      ASSERT_EQ(bitmap.Height(), 8);
      // This also holds for the aborted run, so four reports must come up to and including the one
      // that reaches 50 percent.
      ASSERT_GE(seen.size(), 4u);
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
      EXPECT_EQ(Rgb(bitmap, 1, 0), 0xFFFFFFu);
      // Row 0 is decoded in both runs. Row 7, the last, is reached only without the abort.
      EXPECT_EQ(Rgb(bitmap, 1, 7), abortHalfway ? 0u : 0xFFFFFFu);
      EXPECT_EQ(progress.Outcome(), abortHalfway ? TLoadOutcome::Cancelled : TLoadOutcome::Done);
    }
  }
}

}  // namespace
}  // namespace vantrel::test
