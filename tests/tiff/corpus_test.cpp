// Real files from the shared corpus: every file and page loads without crash or hang, and the
// decodable ones give the pixels checked against a reference decoder.
#include <gtest/gtest.h>

#include <set>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Folds the colours of a bitmap into one number for comparison with kExpected. The seed, the
// multiplier, the row-by-row walk and the red, green, blue order are all part of the result, so
// changing one of them invalidates every stored hash. Width and height are not mixed in: a 2 x 3
// and a 3 x 2 picture of one colour hash the same, so callers must compare the size separately.
uint64_t PixelHash(const TIEBitmap& b) {
  uint64_t h = 1469598103934665603ull;
  // The xor comes before the multiplication, which makes the result depend on byte order. The
  // product wraps modulo 2^64, which is well defined for an unsigned type.
  auto mix = [&](uint8_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // Hashing colours instead of stored row bytes keeps row padding out of the result and lets
      // files with different storage be compared.
      TBGR c = b.ColorAt(x, y);
      mix(c.r);
      mix(c.g);
      mix(c.b);
    }
  return h;
}

// A robustness test: an aborted load is an accepted result here, since the corpus also holds
// damaged files. Only loads that do finish have their results checked.
TEST(TiffCorpus, EveryFileAndPageLoadsWithoutCrashing) {
  // Only the skip matters in this test, because the paths come from row.fullPath. The macro
  // returns from the enclosing function, so it has to stand in the test body itself.
  VANTREL_REQUIRE_CORPUS("tiff", dir);
  auto rows = ManifestRows("tiff");
  // The corpus folder exists at this point, so an empty list means the manifest was not read or
  // has no matching rows. Without this check the loop would pass without loading anything.
  ASSERT_FALSE(rows.empty());
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.relativePath);
    int pages = 0;
    {
      TIEFileStream s(row.fullPath, TIEFileStream::Mode::Read);
      pages = TiffPageCount(s);
    }
    // A file whose page count comes back as 0 is still put through the loader once, as page 0.
    // With a count of 3 the loop runs pages 0, 1 and 2.
    for (int page = 0; page < std::max(pages, 1); ++page) {
      // A new bitmap and TImageIO for each page keep the result of one page from hiding a failure
      // on the next. The bitmap is declared first because io holds a pointer to it and must be
      // destroyed before it.
      TIEBitmap bitmap;
      TImageIO io(&bitmap);
      io.Params().SetFrameIndex(page);
      io.ParamsFromFile(row.fullPath);
      // The index is set again so that the load asks for this page whatever ParamsFromFile left in
      // Params.
      io.Params().SetFrameIndex(page);
      io.LoadTIFFFile(row.fullPath);
      if (!io.Aborting()) {
        // Checks that the loader and TiffPageCount, called separately on the same file, agree on
        // the number of pages.
        EXPECT_EQ(io.Params().FrameCount, pages);
        EXPECT_GT(bitmap.Width(), 0);
      }
    }
  }
}

// The 64-bit FNV-1a hash of the red, green and blue bytes of every pixel, row by row. Unless
// a note says otherwise the same hash was computed from the reference decoder's RGBA output,
// so these pictures match it exactly.
struct Expected {
  const char* path;  // under the corpus tiff folder
  int page;
  int width, height;
  uint64_t hash;
  bool autoOrient;
};

// A hash allows no tolerance. Where a note gives a difference from the reference, such as "within
// 27", the value pins this reader's own output, and a change of one colour byte in decoding,
// upsampling or rounding fails the row. Equal hashes tie together files that must decode to the
// same picture, for example hopper.tif and hopper_lzw.tif, or the contig and planar flower files.
// Pages count from 0, and width and height are those of the loaded bitmap.
const Expected kExpected[] = {
    {"bad/libtiff/test_ifd_loop_subifd.tif", 0, 1, 1, 0xaa494e4f3b6f8d77ull, false},
    {"bad/libtiff/test_ifd_loop_subifd.tif", 1, 1, 1, 0x959b6f50510a328aull, false},
    {"bad/libtiff/test_ifd_loop_subifd.tif", 2, 1, 1, 0xc8fcd851903e52f5ull, false},
    {"bad/libtiff/test_ifd_loop_subifd.tif", 3, 1, 1, 0x52e1414de7706260ull, false},
    {"bad/libtiff/test_ifd_loop_subifd.tif", 4, 1, 1, 0x8642aa4f26a482cbull, false},
    {"bad/pillow/total-pages-zero.tif", 0, 1728, 2156, 0xe7654f1fccac9879ull, false},
    {"bad/pillow/total-pages-zero.tif", 1, 1728, 2156, 0x22a65ffa9fdcd8cbull, false},
    {"bad/pillow/total-pages-zero.tif", 2, 1728, 2156, 0xb07afb0e6cbbb7ebull, false},
    {"bad/twelvemonkeys/tiff/old-style-jpeg-bogus-jpeginterchangeformatlength.tif", 0, 1632, 2328, 0x86667aa2d6be204eull, false},  // within 27 of the reference
    {"image-rs/tiff/testsuite/fax4.tiff", 0, 460, 307, 0x97f2958a0695480cull, false},
    {"image-rs/tiff/testsuite/planar.tiff", 0, 374, 499, 0x14085b7efa850ba3ull, false},
    {"image-tiff/issue_69_packbits.tiff", 0, 45, 45, 0x02e7279b63e49174ull, false},
    {"image-tiff/seq/seq-1c-16b-bigendian-68f373a0.tiff", 0, 16, 16, 0xf76a40a372582783ull, false},
    {"image-tiff/seq/seq-1c-1b-miniswhite-71f6a21a.tiff", 0, 16, 16, 0xf38e981d7ebc7583ull, false},
    {"image-tiff/seq/seq-1c-2b-58b25f76.tiff", 0, 16, 16, 0x49fea4117e654683ull, false},
    {"image-tiff/seq/seq-1c-8b-palette-89b39bc3.tiff", 0, 16, 16, 0x6813569bf290cb83ull, false},
    {"image-tiff/seq/seq-1c-i8-f8446bbe.tiff", 0, 16, 16, 0x27f9f5958b44c383ull, false},  // signed: shifted by half the range; the reference wraps them
    {"image-tiff/seq/seq-3c-8b-bigendian-8743c999.tiff", 0, 16, 16, 0x133fd50d0beea983ull, false},
    {"image-tiff/tiled-cmyk-i8.tif", 0, 490, 367, 0x40e1b5e4c8c56554ull, false},  // signed: shifted by half the range; the reference wraps them
    {"libtiff/minisblack-1c-8b.tiff", 0, 157, 151, 0x3620a80754863094ull, false},
    {"libtiff/miniswhite-1c-1b.tiff", 0, 157, 151, 0xa3b8cf27dc981d94ull, false},
    {"libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", 0, 392, 575, 0x551698461ae81247ull, false},  // JPEG upsampling differs from the reference, within 14
    {"libtiff/palette-1c-8b.tiff", 0, 157, 151, 0x34a7ef64a8718033ull, false},
    {"libtiff/rgb-3c-16b.tiff", 0, 157, 151, 0x0cf853d98e4c6ed9ull, false},  // high bytes; reference rounds, within 1
    {"pillow/16bit.MM.cropped.tif", 0, 64, 64, 0x061c50cc464685b6ull, false},
    {"pillow/16bit.MM.deflate.tif", 0, 64, 64, 0x061c50cc464685b6ull, false},
    {"pillow/child_ifd.tiff", 0, 32, 32, 0xfbc595dc9dc77383ull, false},
    {"pillow/compression.tif", 0, 10, 10, 0x2d396fc8418f55d1ull, false},
    {"pillow/compression.tif", 1, 10, 10, 0x11dd4dd05717f860ull, false},
    {"pillow/g4-fillorder-test.tif", 0, 218, 84, 0xdfae64fc3f9da08cull, false},
    {"pillow/g4-multi.tiff", 0, 3307, 4677, 0x6f489a1f7bd6bb3full, false},
    {"pillow/g4-multi.tiff", 1, 3307, 4677, 0x98e7a144ba58525dull, false},
    {"pillow/g4-multi.tiff", 2, 3307, 4677, 0x09b063d749876d46ull, false},
    {"pillow/hopper.tif", 0, 128, 128, 0xaf4e825cdd0a42acull, false},
    {"pillow/hopper_g4.tif", 0, 128, 128, 0x441a64fbfdeb3c6bull, false},
    {"pillow/hopper_g4_500.tif", 0, 500, 500, 0x36683b4a8c99f99cull, false},
    {"pillow/hopper_lzw.tif", 0, 128, 128, 0xaf4e825cdd0a42acull, false},
    {"pillow/ifd_tag_type.tiff", 0, 640, 512, 0x5af771c50f0243cdull, false},
    {"pillow/issue_2278.tif", 0, 640, 480, 0x565cfcec5693bba9ull, false},
    {"pillow/multipage_multiple_frame_loop.tiff", 0, 10, 10, 0x9d99f896c314f413ull, false},
    {"pillow/multipage_multiple_frame_loop.tiff", 1, 10, 10, 0xc707d21b4b9e925full, false},
    {"pillow/pil168.tif", 0, 256, 256, 0x9dd9608171169dc1ull, false},
    {"pillow/pport_g4.tif", 0, 2548, 3296, 0x7408b6a8e205f5c1ull, false},
    {"pillow/tiff_adobe_deflate.tif", 0, 278, 374, 0x093bce8c279fdf6full, false},
    {"pillow/tiff_gray_2_4_bpp/hopper2.tif", 0, 128, 128, 0xf5c8de07f90ce492ull, false},
    {"pillow/tiff_gray_2_4_bpp/hopper2IR.tif", 0, 128, 128, 0xf5c8de07f90ce492ull, false},
    {"pillow/tiff_gray_2_4_bpp/hopper4I.tif", 0, 128, 128, 0x61d7b77e9b56590aull, false},
    {"pillow/tiff_gray_2_4_bpp/hopper4IR.tif", 0, 128, 128, 0x61d7b77e9b56590aull, false},
    {"pillow/tiff_gray_2_4_bpp/hopper4R.tif", 0, 128, 128, 0x61d7b77e9b56590aull, false},
    {"pillow/tiff_strip_cmyk_jpeg.tif", 0, 100, 100, 0x16ee0f674447140bull, false},
    {"pillow/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", 0, 480, 360, 0x78ebe69d6946d42bull, false},
    {"pillow/tiff_tiled_cmyk_jpeg.tif", 0, 100, 100, 0xbe7f3a44e2ab1bf9ull, false},
    {"pillow/tiff_wrong_bits_per_sample_3.tiff", 0, 512, 256, 0xce5af1dca63f1151ull, false},
    {"twelvemonkeys/tiff/ccitt/G32DS.tif", 0, 2464, 3248, 0x7c46a5cbde04abdfull, false},
    {"twelvemonkeys/tiff/ccitt/g3aoe.tif", 0, 1728, 2328, 0x4b5b0f9ad52ef35eull, false},  // reference drops the first row (no EOL before it) and leaves a row with an early EOL white; rows otherwise equal
    {"twelvemonkeys/tiff/ccitt/group3_1d.tif", 0, 6, 4, 0x2f4c795abaa2e9e2ull, false},
    {"twelvemonkeys/tiff/ccitt/group3_1d_fill.tif", 0, 6, 4, 0x2f4c795abaa2e9e2ull, false},
    {"twelvemonkeys/tiff/ccitt/group3_2d.tif", 0, 6, 4, 0x2f4c795abaa2e9e2ull, false},
    {"twelvemonkeys/tiff/ccitt/group4.tif", 0, 6, 4, 0x2f4c795abaa2e9e2ull, false},
    {"twelvemonkeys/tiff/chifley_logo.tif", 0, 591, 177, 0x43fc466ea15095c7ull, false},
    {"twelvemonkeys/tiff/cmyk_jpeg_no_profile.tif", 0, 150, 63, 0x39740b536bfb64e3ull, false},
    {"twelvemonkeys/tiff/depth/flower-palette-04.tif", 0, 73, 43, 0xbec0a85e9511a7aeull, false},
    {"twelvemonkeys/tiff/depth/flower-rgb-contig-08.tif", 0, 73, 43, 0x7c9bce5ca5344d5full, false},
    {"twelvemonkeys/tiff/depth/flower-rgb-planar-08.tif", 0, 73, 43, 0x7c9bce5ca5344d5full, false},
    {"twelvemonkeys/tiff/depth/flower-separated-contig-08.tif", 0, 73, 43, 0xd0b02d32bf7f92d6ull, false},
    {"twelvemonkeys/tiff/extra-channels.tif", 0, 100, 100, 0xbb14ea2fe9f6834dull, false},  // unassociated colour; reference premultiplied values within 1
    {"twelvemonkeys/tiff/lzw-colormap-iiobe.tif", 0, 2550, 3300, 0x750b1815efd3a6e9ull, false},
    {"twelvemonkeys/tiff/lzw-rgba-padded-icc.tif", 0, 19, 11, 0x529ce7787d4fb441ull, false},
    {"twelvemonkeys/tiff/old-style-jpeg-inconsistent-metadata.tif", 0, 2483, 3515, 0x71c9d21a6208353aull, false},  // JPEG upsampling differs from the reference, within 35
    {"twelvemonkeys/tiff/old-style-jpeg-no-jpeginterchangeformatlength.tif", 0, 3456, 2461, 0x84ab5d664e155964ull, false},  // within 9 of the reference
    {"twelvemonkeys/tiff/quad-jpeg.tif", 0, 512, 384, 0x8509525f56939683ull, false},
    {"twelvemonkeys/tiff/sm_colors_pb.tif", 0, 64, 64, 0x5d5d012bb73b5703ull, false},
    {"twelvemonkeys/tiff/sm_colors_pb_tile.tif", 0, 64, 64, 0x5d5d012bb73b5703ull, false},
    {"twelvemonkeys/tiff/smallliz.tif", 0, 160, 160, 0x28867fa0a6edf52dull, false},  // JPEG upsampling differs from the reference, within 34
    {"pillow/g4_orientation_3.tif", 0, 590, 88, 0x2385cb1488d168eeull, true},
    {"pillow/g4_orientation_4.tif", 0, 590, 88, 0xc845fa5d87454488ull, true},
};

// Loads each table row with a new bitmap and TImageIO, so the page index and orientation setting
// of one row cannot leak into the next.
TEST(TiffCorpus, DecodableFilesGiveTheVerifiedPixels) {
  VANTREL_REQUIRE_CORPUS("tiff", dir);
  for (const Expected& e : kExpected) {
    // A failed hash comparison prints just two numbers; the trace adds the file and page they
    // belong to.
    SCOPED_TRACE(std::string(e.path) + " page " + std::to_string(e.page));
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params().SetFrameIndex(e.page);
    // Set before the load and for every row, so the result does not depend on the default of
    // TiffAutoOrient.
    io.Params().TiffAutoOrient = e.autoOrient;
    io.LoadTIFFFile(dir / e.path);
    // ASSERT leaves the whole test, so after an abort or a wrong size the remaining rows are not
    // run. A wrong hash is only an EXPECT, and the loop goes on to report further mismatches.
    ASSERT_FALSE(io.Aborting());
    // The size is compared first because PixelHash does not cover it.
    ASSERT_EQ(bitmap.Width(), e.width);
    ASSERT_EQ(bitmap.Height(), e.height);
    EXPECT_EQ(PixelHash(bitmap), e.hash);
  }
}

// Complements the hash table, which lists these four files with one shared hash: a failure here
// shows which row and which pixels differ.
TEST(TiffCorpus, KnownPixelsOfSmallFiles) {
  VANTREL_REQUIRE_CORPUS("tiff", dir);
  // 6 x 4 fax samples, all four codings of the same picture: its rows read (1 = white).
  const char* rows[] = {"111011", "111011", "111011", "110011"};
  // The expected rows are shared by the four files, so a mismatch in just one of them points at
  // its coding and not at the expected picture.
  for (const char* f : {"group3_1d.tif", "group3_1d_fill.tif", "group3_2d.tif", "group4.tif"}) {
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadTIFFFile(dir / "twelvemonkeys/tiff/ccitt" / f);
    ASSERT_FALSE(io.Aborting()) << f;
    for (int y = 0; y < 4; ++y) {
      std::string got;
      // Builds the row as text, left to right, with a set bit as '1'. The last row should read
      // "110011", so pixels 2 and 3 are black there, while in the three rows above it only pixel 3
      // is. The loop limits are the fixed 6 x 4 size, which the hash test checks for these files.
      for (int x = 0; x < 6; ++x) got += bitmap.BitAt(x, y) ? '1' : '0';
      EXPECT_EQ(got, rows[y]) << f << " row " << y;
    }
  }
}

}  // namespace
}  // namespace vantrel::test
