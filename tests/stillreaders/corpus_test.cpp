// Real files of the shared corpus: every PCX, DCX, TGA, PNM and WBMP file loads without crash or
// hang, the bad ones fail cleanly or load what they can, and the decodable ones give the right
// pixels. Expected hashes were checked against an independent decode of each file; where that
// decoder differs by convention (5-bit colours widened by x 8, rows of bottom-up files, 1-bit PCX
// polarity) the difference was checked to be exactly that convention, and the 1-bit pictures
// were looked at (white background).
#include <gtest/gtest.h>

#include <map>

#include "still_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// The names are the top folders of the corpus. Anything that matches none of the four tests falls
// through to the WBMP reader, so a new format needs its own line before the last return.
TReadProc ReaderFor(const std::string& format) {
  if (format == "pcx") return ReadPcxStream;
  if (format == "dcx") return ReadDcxStream;
  if (format == "tga") return ReadTgaStream;
  if (format == "pnm") return ReadPnmStream;
  return ReadWbmpStream;
}

// A single pixel compared by value. A wrong hash only says that something differs, while a wrong
// spot gives the position and both colours. The colour is written 0xRRGGBB.
struct Spot {
  int x, y;
  uint32_t rgb;
};

// One page of one corpus file with the result it must give. The table fills it by position, so the
// field order matters; maskHash stays last with a default so that rows without a mask can leave it
// out.
struct Expectation {
  const char* path;  // relative to the corpus root
  // Counted from 0 and handed to the reader as the frame index. Only the two-page DCX files use
  // page 1.
  int page;
  int width, height;
  uint64_t hash;  // PixelHash; 0 = not checked
  std::vector<Spot> spots;
  uint64_t maskHash = 0;  // MaskHash; 0 = no mask expected
};

const std::vector<Expectation>& Expectations() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Expectation> e = {
      {"dcx/generated/im_2pages_24bit.dcx", 0, 120, 90, 0x125b7737482ccbbe, {{60, 45, 0x223f94}}},
      {"dcx/generated/im_2pages_24bit.dcx", 1, 70, 46, 0x3f4c4d30d2a85c02, {{35, 23, 0xf62f37}, {0, 0, 0x302f2d}}},
      {"dcx/generated/im_2pages_8bit.dcx", 0, 90, 60, 0x34ece374c6b5abb9, {{45, 30, 0xbe7dbe}, {0, 59, 0x800080}}},
      {"dcx/generated/im_2pages_8bit.dcx", 1, 70, 46, 0xe898d7daeaa956af, {{35, 23, 0xe83837}}},
      {"pcx/generated/im_logo_8bit_palette.pcx", 0, 120, 90, 0x73f0e92b11b08221, {{60, 45, 0x223e92}}},
      {"pcx/generated/im_rose_24bit.pcx", 0, 70, 46, 0x2118fa91addd0f94, {{35, 23, 0xfb6167}, {0, 45, 0x344231}}},
      {"pcx/generated/netpbm_grad_3plane_8col.pcx", 0, 100, 80, 0x190c3c10b4d0357d, {{0, 0, 0xe0001f}, {50, 40, 0x5f00a0}}},
      {"pcx/generated/netpbm_logo_1bit_oddwidth.pcx", 0, 99, 77, 0x13840e0c512a58a3, {{0, 0, 0xffffff}, {49, 38, 0}}},
      {"pcx/twelvemonkeys/pcx/CGA_FSD.PCX", 0, 320, 200, 0xc3d62ba8928505a7, {{160, 100, 0xff00ff}, {319, 199, 0x00ffff}}},
      {"pcx/twelvemonkeys/pcx/CGA_RGBI.PCX", 0, 320, 200, 0x8bf693a6c3ea7519, {{0, 0, 0}}},
      {"pcx/twelvemonkeys/pcx/DARKSTAR.PCX", 0, 88, 52, 0x75443e09947c9505, {{0, 0, 0xffffff}, {44, 26, 0}}},
      {"pcx/twelvemonkeys/pcx/animals.pcx", 0, 239, 157, 0x85af1d8619dc454b, {{0, 0, 0x260000}}},
      {"pcx/twelvemonkeys/pcx/rose.pcx", 0, 38, 48, 0x4e6b8f8dc70f6c91, {{19, 24, 0xfc5454}, {0, 0, 0xfcfcfc}}},
      {"pnm/generated/p5_16bit_logo.pgm", 0, 64, 48, 0x1f46f73cc1d5d584, {{32, 24, 0x3d3d3d}}},
      {"pnm/image-rs/pbm/images/issue-794.pbm", 0, 10, 10, 0x4e079394509d9f19, {{0, 0, 0}, {9, 0, 0xffffff}}},
      {"pnm/libtiff/minisblack-1c-8b.pgm", 0, 157, 151, 0xc9b908db012f9e4e, {{0, 0, 0x555555}, {78, 75, 0x202020}}},
      {"pnm/libtiff/miniswhite-1c-1b.pbm", 0, 157, 151, 0x33cb0802ac96bbce, {{0, 0, 0}, {156, 0, 0xffffff}}},
      {"pnm/libtiff/rgb-3c-8b.ppm", 0, 157, 151, 0x0b299ee566860693, {{0, 0, 0xa23435}, {78, 75, 0x490f0d}}},
      {"pnm/pillow/hopper.pnm", 0, 128, 128, 0xd9a3c4dd5d90fa06, {{0, 0, 0x141446}, {64, 64, 0xad4637}}},
      {"pnm/twelvemonkeys/pbm/j.pbm", 0, 6, 10, 0x4bcdd21b995405dc, {{0, 0, 0xffffff}}},
      {"pnm/twelvemonkeys/pgm/feep.pgm", 0, 24, 7, 0x4e1d7fbf997b6859, {{0, 0, 0}}},
      {"pnm/twelvemonkeys/ppm/Matisse-Small.ppm", 0, 227, 237, 0x68e2a60877ef7ad1, {{113, 118, 0xedba07}}},
      {"pnm/twelvemonkeys/ppm/colors.ppm", 0, 3, 2, 0x1c75f78a784e9b2d,
       {{0, 0, 0xff0000}, {2, 0, 0x0000ff}, {0, 1, 0xffff00}, {1, 1, 0xffffff}, {2, 1, 0}}},
      {"tga/image-rs/tga/testsuite/cmap_offset.tga", 0, 12, 6, 0xdb26351ae1e22ea7, {{0, 0, 0x0339fa}, {11, 5, 0xfc2f03}}},
      {"tga/pillow/p_16.tga", 0, 128, 128, 0x42bea277e4730b25, {{0, 0, 0xff0000}, {127, 0, 0xffffff}}},
      {"tga/pillow/tga/common/1x1_l_tl_raw.tga", 0, 1, 1, 0x2fbd121ae17f4037, {{0, 0, 0x808080}}},
      {"tga/pillow/tga/common/200x32_l_bl_rle.tga", 0, 200, 32, 0xe0e7fe935a53317c, {{0, 31, 0x020202}, {100, 16, 0xe3e3e3}}},
      // Grey with alpha: the same grey picture as the file above, first stored alpha 0xFD.
      {"tga/pillow/tga/common/200x32_la_bl_raw.tga", 0, 200, 32, 0xe0e7fe935a53317c, {{0, 31, 0x020202}}, 0xefab7c5ceeb94d5a},
      {"tga/pillow/tga_id_field.tga", 0, 100, 100, 0x552142f90a80856b, {{0, 0, 0xffffff}}},
      {"tga/twelvemonkeys/tga/692c33d1-d0c3-4fe2-a059-f199d063bc7a.tga", 0, 256, 256, 0xa6efdd31b6d589fb, {{128, 128, 0xadb5a6}}},
      {"tga/twelvemonkeys/tga/CBW8.TGA", 0, 128, 128, 0xc84e5105e5bcd325, {{0, 0, 0x4c4c4c}, {127, 0, 0xfefefe}}},
      {"tga/twelvemonkeys/tga/UTC16.TGA", 0, 128, 128, 0x42bea277e4730b25, {{0, 0, 0xff0000}}},
      // The same picture stored bottom-up and top-down.
      {"tga/twelvemonkeys/tga/XING_B16.TGA", 0, 240, 164, 0xdddbd36c57844c67, {{0, 0, 0x29633a}, {120, 82, 0xff426b}}},
      {"tga/twelvemonkeys/tga/XING_T16.TGA", 0, 240, 164, 0xdddbd36c57844c67, {{0, 0, 0x29633a}, {120, 82, 0xff426b}}},
      {"tga/twelvemonkeys/tga/alpha-no-extension.tga", 0, 167, 64, 0x7978241ba90336e5, {{0, 0, 0xffffff}}, 0xb8f42ccaf2139c0e},
      {"tga/twelvemonkeys/tga/autodesk-3dsmax-extsize494.tga", 0, 440, 200, 0x08330cd9892c23c8, {{220, 100, 0x96cd74}},
       0x1dd428e758c9ea5},
      {"wbmp/generated/129x65_threshold.wbmp", 0, 129, 65, 0xa44fd3ef49ffbd2e, {{0, 64, 0xffffff}, {0, 0, 0}}},
      {"wbmp/generated/8x8_checker.wbmp", 0, 8, 8, 0xfaf02f7ca7dbd965, {{0, 0, 0xffffff}}},
      {"wbmp/generated/rose_140x92.wbmp", 0, 140, 92, 0xd4390b9958bfa092, {{0, 0, 0}}},
  };
  return e;
}

std::unique_ptr<Decoded> LoadCorpusFile(const ManifestRow& row, int page) {
  // The reader is chosen by the first folder of the path, not by the extension:
  // "pnm/pillow/hopper.pnm" gives "pnm". Paths in the manifest must therefore start with one of
  // the names ReaderFor knows.
  const std::string format = row.relativePath.substr(0, row.relativePath.find('/'));
  return RunReader(ReaderFor(format), ReadFileBytes(row.fullPath), {.frameIndex = page});
}

// The parameter is a format name and serves three times: as corpus folder, as manifest name and as
// the key for ReaderFor.
class StillCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(StillCorpus, EveryFileLoadsOrFailsCleanly) {
  VANTREL_REQUIRE_CORPUS(GetParam(), dir);
  const auto rows = ManifestRows(GetParam());
  // With no rows the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(rows.empty());
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.relativePath);
    // Page 1 is asked of single-picture files as well. For them an index past the end must not
    // turn a good file into a failed load.
    for (int page : {0, 1}) {
      auto d = LoadCorpusFile(row, page);
      const bool bad = row.relativePath.find("/bad/") != std::string::npos;
      // Success is demanded only from files outside a "bad" folder whose manifest note says "IM:
      // ok". The others may abort or load, but they have to return, and whatever they load is held
      // to the checks below.
      if (!bad && row.note.find("IM: ok") != std::string::npos) {
        EXPECT_FALSE(d->aborted);
      }
      // A damaged file that does load must still leave a raster whose size agrees with the record.
      if (!d->aborted) {
        ASSERT_TRUE(d->bitmap.HasPixels());
        EXPECT_EQ(d->bitmap.Width(), d->params.ImageWidth);
        EXPECT_EQ(d->bitmap.Height(), d->params.ImageHeight);
      }
      // Parameters only agree with the full load.
      auto p = RunReader(ReaderFor(GetParam()), ReadFileBytes(row.fullPath), {.paramsOnly = true, .frameIndex = page});
      // The sizes are compared only after a successful full load, since an aborted one gives no
      // result to compare with.
      if (!d->aborted) {
        EXPECT_EQ(p->params.ImageWidth, d->params.ImageWidth);
        EXPECT_EQ(p->params.ImageHeight, d->params.ImageHeight);
      }
    }
  }
}

// These names are listed again in the pixel test below; a new format has to be added to both lists
// and to ReaderFor.
INSTANTIATE_TEST_SUITE_P(Formats, StillCorpus, ::testing::Values("pcx", "dcx", "tga", "pnm", "wbmp"));

TEST(StillCorpusPixels, DecodableFilesGiveTheVerifiedPixels) {
  VANTREL_REQUIRE_CORPUS("pcx", dir);
  // The rows of all five manifests go into one map keyed by relative path. The paths begin with
  // the format folder, so equal file names in two formats do not collide.
  std::map<std::string, ManifestRow> byPath;
  for (const char* f : {"pcx", "dcx", "tga", "pnm", "wbmp"})
    for (ManifestRow& r : ManifestRows(f)) byPath[r.relativePath] = r;
  for (const Expectation& e : Expectations()) {
    SCOPED_TRACE(testing::Message() << e.path << " page " << e.page);
    auto it = byPath.find(e.path);
    // ASSERT here and on the sizes ends the whole test at the first failure, because the lines
    // after it would use an invalid iterator or read spots outside the picture.
    ASSERT_NE(it, byPath.end()) << "not in the manifest";
    auto d = LoadCorpusFile(it->second, e.page);
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.Width(), e.width);
    ASSERT_EQ(d->bitmap.Height(), e.height);
    for (const Spot& s : e.spots) EXPECT_EQ(Rgb(d->bitmap, s.x, s.y), s.rgb) << s.x << "," << s.y;
    if (e.hash) {
      EXPECT_EQ(PixelHash(d->bitmap), e.hash);
    }
    // Works in both directions: a missing mask fails, and so does a mask on a file whose row
    // expects none. Passing it also means that maskHash holds a real value inside the if below.
    ASSERT_EQ(d->mask != nullptr, e.maskHash != 0);
    if (d->mask) {
      EXPECT_EQ(MaskHash(*d->mask), e.maskHash);
    }
  }
}

TEST(StillCorpusPixels, GreyWithAlphaTakesTheGreyByteThenTheAlphaByte) {
  VANTREL_REQUIRE_CORPUS("tga", dir);
  // la.tga, top-down: a run of 10 x (0, 255), then raw (2, 255), (4, 255) ...
  auto la = RunReader(ReadTgaStream, ReadFileBytes(dir / "pillow/la.tga"));
  ASSERT_FALSE(la->aborted);
  ASSERT_NE(la->mask, nullptr);
  // Columns 0 to 9 come from the run, so column 9 is its last pixel and column 10 the first raw
  // one. With the two bytes swapped, column 9 would read white (255) instead of black.
  EXPECT_EQ(Rgb(la->bitmap, 9, 0), 0u);
  EXPECT_EQ(Rgb(la->bitmap, 10, 0), 0x020202u);
  EXPECT_EQ(Rgb(la->bitmap, 11, 0), 0x040404u);
  // Grey 2 and alpha 255 belong to the same stored pixel, so column 10 is checked in both the
  // bitmap and the mask.
  EXPECT_EQ(la->mask->RowPointer(0)[10], 255);
  // Bottom-up file: its first stored pixel (2, 0xFD) is the bottom-left one.
  auto raw = RunReader(ReadTgaStream, ReadFileBytes(dir / "pillow/tga/common/200x32_la_bl_raw.tga"));
  ASSERT_NE(raw->mask, nullptr);
  // The picture is 32 rows high, so the row stored first ends up as row 31. The mask has to be
  // turned over together with the pixels.
  EXPECT_EQ(raw->mask->RowPointer(31)[0], 0xFD);
  // monochrome16: raw packet of 9 starting (0x00, 0xBA).
  auto mono = RunReader(ReadTgaStream, ReadFileBytes(dir / "twelvemonkeys/tga/monochrome16_top_left_rle.tga"));
  ASSERT_FALSE(mono->aborted);
  ASSERT_NE(mono->mask, nullptr);
  // The first byte of the pair is the grey value and the second the alpha, so 0xBA belongs in the
  // mask. This file is run-length coded, unlike the one before.
  EXPECT_EQ(mono->mask->RowPointer(0)[0], 0xBA);
}

}  // namespace
}  // namespace vantrel::test
