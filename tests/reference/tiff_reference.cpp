// TIFF files against ImageMagick, and against libtiff's own RGBA reading (tiff2rgba) where
// ImageMagick is wrong.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

// Covers every page of the file, since no index is given; a differing page count is reported as
// FrameCount before any pixels are compared.
std::vector<std::string> Reference(const std::filesystem::path& file) { return MagickArgs("TIFF", file); }

// tiff2rgba writes a TIFF; ImageMagick turns that into PAM.
std::vector<std::string> LibtiffReference(const std::filesystem::path& file) {
  // The word sh after the script becomes $0 and the file $1, so the path is never parsed as shell
  // text and may contain spaces or quotes. The && chain runs convert only if tiff2rgba succeeded.
  // The status is saved in r before the temporary file is removed; otherwise the script would exit
  // with the status of rm and hide a refusal from RunReference.
  return {"/bin/sh", "-c",
          "t=$(mktemp --suffix=.tif) && /usr/bin/tiff2rgba -c none \"$1\" \"$t\" && "
          "/usr/bin/convert \"TIFF:$t\" -depth 8 PAM:-; r=$?; rm -f \"$t\"; exit $r",
          "sh", file.string()};
}

// The test is skipped when convert is absent, but tiff2rgba is not looked for: without it the
// second reference fails, and the files listed as ReferenceWrong are reported with their first
// outcome.
TEST(Reference, Tiff) {
  FormatCheck check("tiff", Reference);
  // ReferenceWrong needs libtiff to decode the file and agree with us. That is why
  // miniswhite-1c-6b is listed as Pixels although the fault lies with ImageMagick: libtiff refuses
  // that depth and cannot confirm our result.
  check.secondReference = LibtiffReference;
  // The first row whose part occurs in the path is used, so the parts must not swallow each other.
  // hopper4I.tif carries its extension for this reason: a bare hopper4I would also match paths
  // containing hopper4IR, leaving the later hopper4IR row unused, which fails the test. The
  // outcome must be the first difference Compare meets, so a file with a different page count is
  // FrameCount whatever its pixels look like.
  check.known = {
      {"miniswhite-1c-6b", Outcome::Pixels,
       "ImageMagick does not invert min-is-white samples of 3 and 6 bits (libtiff refuses those depths); "
       "0 is white"},
      {"seq-1c-3b-miniswhite", Outcome::Pixels,
       "ImageMagick does not invert min-is-white samples of 3 and 6 bits (libtiff refuses those depths); "
       "0 is white"},
      {"seq-1c-i8", Outcome::Pixels,
       "signed samples: we shift them by half their range, so the lowest value is black; both references "
       "take the bits as unsigned"},
      {"seq-3c-i16", Outcome::Alpha,
       "signed 16-bit RGB: both references take the bits as unsigned, and the reference's alpha disagrees "
       "with ours on half the pixels; not settled"},
      {"tiled-cmyk-i8", Outcome::Pixels,
       "signed samples: we shift them by half their range, so the lowest value is black; both references "
       "take the bits as unsigned"},
      {"minisblack-2c-8b-alpha", Outcome::ReferenceWrong,
       "ImageMagick misreads associated alpha in separate planes; libtiff reads it as we do"},
      {"logluv-3c-16b", Outcome::OursFails, "LogLuv (log-encoded HDR) is not read: it fails as an unsupported layout"},
      {"hopper_lzma", Outcome::OursFails, "LZMA compression is not read: it fails as an unsupported compression"},
      {"ojpeg_zackthecat_subsamp22", Outcome::OursFails,
       "old-style JPEG in tiles with its tables given only as tags, no JPEG stream to hand to the library: it "
       "fails with that reason (the reference's colours are wrong too)"},
      {"ccitt/g3aoe", Outcome::Pixels,
       "the first row has no end-of-line code before it: libtiff (inside the reference) skips it and the page "
       "moves up a row"},
      {"hopper2IR", Outcome::ReferenceWrong,
       "ImageMagick does not invert min-is-white samples of 2 and 4 bits; libtiff inverts them as we do"},
      {"hopper4I.tif", Outcome::ReferenceWrong,
       "ImageMagick does not invert min-is-white samples of 2 and 4 bits; libtiff inverts them as we do"},
      {"hopper4IR", Outcome::ReferenceWrong,
       "ImageMagick does not invert min-is-white samples of 2 and 4 bits; libtiff inverts them as we do"},
      {"flower-rgb-contig-24", Outcome::Pixels,
       "ImageMagick misreads 24-bit samples; ours equal the 8-bit file of the same picture (flower-rgb-contig-08)"},
      {"flower-rgb-planar-24", Outcome::Pixels,
       "ImageMagick misreads 24-bit samples; ours equal the 8-bit file of the same picture (flower-rgb-planar-08)"},
      {"hopper.Lab", Outcome::Pixels,
       "CIE Lab: ImageMagick and libtiff disagree with each other as well as with us; not settled"},
      {"tiff_adobe_deflate", Outcome::FrameCount,
       "the reference lists further directories that tiffinfo shows without picture fields; we read the one page"},
      {"extra-channels", Outcome::FrameCount,
       "the second directory is a reduced-resolution copy (subfile type 1), which we do not list as a page"},
      {"lzw-rgba-4444", Outcome::Alpha,
       "page 1: RGBA 4444 with unassociated alpha; the reference's alpha differs on half the pixels, not settled"},
      {"smallliz", Outcome::Pixels,
       "old-style JPEG in YCbCr: the library's colour conversion and upsampling differ slightly from the "
       "reference's (39.7 dB)"},
      {"ycbcr-cat", Outcome::OursFails,
       "YCbCr subsampled 2x2 outside JPEG compression is not read: it fails as an unsupported layout"},
      {"grayscale-old-style-jpeg", Outcome::BothFail, "old-style JPEG grey: neither reader decodes it"},
      {"planar-yuv420-jpeg-lzw", Outcome::BothFail, "planar subsampled YCbCr: neither reader decodes it"},
      {"planar-yuv420-jpeg-uncompressed", Outcome::BothFail, "planar subsampled YCbCr: neither reader decodes it"},
      {"planar-yuv422-bt601-lzw", Outcome::BothFail, "planar subsampled YCbCr: neither reader decodes it"},
      {"tiff_tiled_cmyk_jpeg", Outcome::ReferenceFails, "the reference refuses tiled JPEG CMYK; we decode it"},
      {"chifley_logo", Outcome::ReferenceFails, "the reference refuses this file; we decode it"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
