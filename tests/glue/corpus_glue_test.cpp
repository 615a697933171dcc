// Real files written by others: every one loads or fails cleanly; the decodable ones give
// the pixels that the libraries' own command-line decoders give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Width and height are read from the bitmap after the load, whether or not it aborted. The time is
// only printed in verbose mode; no test sets a limit on it.
struct Outcome {
  bool aborting = false;
  int width = 0, height = 0;
  double seconds = 0;
};

using LoadFn = void (TImageIO::*)(const std::filesystem::path&);

// Runs one load through a temporary TImageIO bound to the caller's bitmap, so the pixels can still
// be examined after the TImageIO is gone. Taking the loader as a member pointer lets one helper
// serve every format.
Outcome LoadFile(const std::filesystem::path& path, LoadFn load, TIEBitmap& bmp) {
  TImageIO io(&bmp);
  // The steady clock cannot be set back, so the difference is never negative.
  const auto t0 = std::chrono::steady_clock::now();
  (io.*load)(path);
  Outcome o;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.aborting = io.Aborting();
  o.width = bmp.Width();
  o.height = bmp.Height();
  return o;
}

// The slashes on both sides make this match a folder called "bad" below the top level:
// "png/bad/a.png" matches, "png/badge.png" and "bad/a.png" do not.
bool IsBad(const ManifestRow& row) { return row.relativePath.find("/bad/") != std::string::npos; }

// Sorts each manifest row into one of three demands: a row matching expectedFailures must abort, a
// row under a "bad" folder may do either, and the rest must load. The checks are EXPECTs, so one
// wrong file does not hide the results of those after it.
void LoadAll(const std::string& format, LoadFn load, const std::vector<std::string>& expectedFailures) {
  const auto rows = ManifestRows(format);
  // With no rows the loop below would check nothing and the test would pass.
  ASSERT_FALSE(rows.empty());
  for (const ManifestRow& row : rows) {
    // A new bitmap for each row keeps the size and pixels of one file from showing up in the
    // outcome of the next.
    TIEBitmap bmp;
    const Outcome o = LoadFile(row.fullPath, load, bmp);
    if (std::getenv("VANTREL_GLUE_VERBOSE"))
      std::printf("%-90s %s %dx%d %.3fs\n", row.relativePath.c_str(), o.aborting ? "ABORT" : "ok   ", o.width,
                  o.height, o.seconds);
    bool expectFailure = false;
    // Each entry is a plain substring of the relative path, so it can cover a whole folder
    // ("jpeg-lossless/"), a file name prefix ("bugfixes/x_") or a single file.
    for (const std::string& f : expectedFailures)
      if (row.relativePath.find(f) != std::string::npos) expectFailure = true;
    if (!IsBad(row) && !expectFailure) {
      EXPECT_FALSE(o.aborting) << row.relativePath;
    }
    // This check does not consult IsBad, so a listed file that also lies in a "bad" folder still
    // has to abort. A listed file that starts to load fails here, which keeps the lists up to
    // date.
    if (expectFailure) {
      EXPECT_TRUE(o.aborting) << row.relativePath;
    }
  }
}

TEST(GlueCorpus, JpegFilesLoadOrFailCleanly) {
  VANTREL_REQUIRE_CORPUS("jpeg", dir);
  // Lossless (SOF3) JPEG is not decoded by the library build we use.
  LoadAll("jpeg", &TImageIO::LoadJpegFile, {"jpeg-lossless/"});
}

TEST(GlueCorpus, PngFilesLoadOrFailCleanly) {
  VANTREL_REQUIRE_CORPUS("png", dir);
  // The suite's "x_" files are deliberately broken.
  LoadAll("png", &TImageIO::LoadPNGFile, {"bugfixes/x_"});
}

TEST(GlueCorpus, Jpeg2000FilesLoadOrFailCleanly) {
  VANTREL_REQUIRE_CORPUS("jp2", dir);
  LoadAll("jp2", &TImageIO::LoadJ2KFile, {"SIGFPE", "3635.pdf", "edf_c2_"});
}

TEST(GlueCorpus, RawFilesLoad) {
  VANTREL_REQUIRE_CORPUS("raw", dir);
  // With an empty list, every raw file outside a "bad" folder has to load.
  LoadAll("raw", &TImageIO::LoadRAWFile, {});
}

// Pixels checked against djpeg, the raw PNG samples, opj_decompress and dcraw_emu -w.
TEST(GlueCorpus, DecodedPixelsMatchTheLibrariesOwnTools) {
  // One pixel at (x, y) stands for the whole picture. The expected colour is in TBGR order, blue
  // first: {176, 118, 0} means blue 176, green 118, red 0.
  struct Case {
    const char* format;
    const char* path;
    LoadFn load;
    int width, height, x, y;
    TBGR expect;
    // Largest difference allowed in each channel on its own; 0 asks for an exact match.
    int tolerance;
  };
  const Case cases[] = {
      {"jpeg", "jpeg/pillow/hopper.jpg", &TImageIO::LoadJpegFile, 128, 128, 10, 20, {51, 21, 26}, 0},
      {"jpeg", "jpeg/image-rs/jpg/progressive/cat.jpg", &TImageIO::LoadJpegFile, 320, 240, 10, 20, {114, 151, 141}, 0},
      {"jpeg", "jpeg/twelvemonkeys/jpeg/gray-sample.jpg", &TImageIO::LoadJpegFile, 386, 396, 10, 20, {250, 250, 250}, 0},
      // CMYK: djpeg rounds where the CMYK rule truncates.
      {"jpeg", "jpeg/twelvemonkeys/jpeg/cmyk-sample.jpg", &TImageIO::LoadJpegFile, 160, 227, 10, 20, {176, 118, 0}, 1},
      // djpeg on the same stream with its 12 leading bytes cut off.
      {"jpeg", "jpeg/generated/leading_garbage_12bytes.jpg", &TImageIO::LoadJpegFile, 140, 92, 70, 40, {92, 80, 255}, 0},
      {"png", "png/pngsuite/basn2c08.png", &TImageIO::LoadPNGFile, 32, 32, 7, 13, {255, 88, 255}, 0},
      {"png", "png/pngsuite/basn0g16.png", &TImageIO::LoadPNGFile, 32, 32, 7, 13, {89, 89, 89}, 0},
      {"png", "png/pngsuite/f04n2c08.png", &TImageIO::LoadPNGFile, 32, 32, 7, 13, {3, 165, 62}, 0},
      {"jp2", "jp2/openjpeg-data/conformance/p0_04.j2k", &TImageIO::LoadJ2KFile, 640, 480, 17, 9, {249, 223, 233}, 0},
      {"jp2", "jp2/openjpeg-data/conformance/file1.jp2", &TImageIO::LoadJ2KFile, 768, 512, 100, 90, {214, 121, 0}, 0},
      // YCbCr through the fixed tables: within one step of the tool's own conversion.
      {"jp2", "jp2/openjpeg-data/conformance/file2.jp2", &TImageIO::LoadJ2KFile, 480, 640, 20, 20, {195, 169, 142}, 1},
      {"jp2", "jp2/pillow/balloon.jpf", &TImageIO::LoadJ2KFile, 2717, 3701, 100, 90, {202, 212, 222}, 0},
      {"raw", "raw/generated/generated_dng_grbg_160x120_10bit.dng", &TImageIO::LoadRAWFile, 160, 120, 80, 60, {194, 153, 122}, 0},
  };
  for (const Case& c : cases) {
    VANTREL_REQUIRE_CORPUS(c.format, dir);
    TIEBitmap bmp;
    // The paths in the table start with the format's folder, which dir already includes, so they
    // are joined to its parent.
    const Outcome o = LoadFile(dir.parent_path() / c.path, c.load, bmp);
    // An aborted load ends the whole test here, before ColorAt reads a picture that was not
    // decoded.
    ASSERT_FALSE(o.aborting) << c.path;
    EXPECT_EQ(o.width, c.width) << c.path;
    EXPECT_EQ(o.height, c.height) << c.path;
    const TBGR p = bmp.ColorAt(c.x, c.y);
    EXPECT_LE(std::abs(p.b - c.expect.b), c.tolerance) << c.path;
    EXPECT_LE(std::abs(p.g - c.expect.g), c.tolerance) << c.path;
    EXPECT_LE(std::abs(p.r - c.expect.r), c.tolerance) << c.path;
  }
}

TEST(GlueCorpus, RawIdentificationAndParameters) {
  VANTREL_REQUIRE_CORPUS("raw", dir);
  const auto dng = dir / "generated/generated_dng_grbg_160x120_10bit.dng";
  TIEFileStream s(dng, TIEFileStream::Mode::Read);
  EXPECT_TRUE(RawIdentifyStream(s));
  // Identification has to put the stream back at the start, because ReadRawStream below reads from
  // the same stream without seeking first.
  EXPECT_EQ(s.Position(), 0);
  TIEBitmap bmp;
  TIOParamsVals params;
  std::atomic<bool> abort{false};
  ProgressRecord pr;
  pr.aborting = &abort;
  // Called with true, the reader fills in the parameters but leaves the bitmap without pixels, as
  // the checks below require.
  ReadRawStream(s, bmp, params, true, pr, nullptr);
  EXPECT_FALSE(abort.load());
  EXPECT_FALSE(bmp.HasPixels());
  EXPECT_EQ(params.ImageWidth, 160);
  EXPECT_EQ(params.ImageHeight, 120);
  EXPECT_EQ(params.ChannelCount, 3);
  EXPECT_FALSE(params.RawMake.empty());
  // Asking for an embedded preview of a file without one decodes the picture itself.
  TImageIO io(&bmp);
  io.Params().RawUseEmbeddedThumbnail = true;
  io.LoadRAWFile(dng);
  EXPECT_FALSE(io.Aborting());
  // The flag tells which picture was delivered. It must stay false although a preview was
  // requested, and the full width of 160 confirms that the main picture was decoded.
  EXPECT_FALSE(io.Params().RawLoadedEmbeddedThumbnail);
  EXPECT_EQ(bmp.Width(), 160);

  // Other formats' files are not camera files.
  for (const char* other : {"jpeg/pillow/hopper.jpg", "png/pngsuite/basn2c08.png"}) {
    TIEFileStream o(dir.parent_path() / other, TIEFileStream::Mode::Read);
    EXPECT_FALSE(RawIdentifyStream(o)) << other;
  }
}

}  // namespace
}  // namespace vantrel::test
