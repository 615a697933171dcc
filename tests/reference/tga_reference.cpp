// TGA files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  // TGA data has no signature at its start, and a corpus file may lack the extension, so the
  // decoder has to be named.
  return MagickArgs("TGA", file);
}

TEST(Reference, Tga) {
  FormatCheck check("tga", Reference);
  // Asked only for the ReferenceWrong rows below. The grey and alpha files are listed as Alpha
  // instead, because ffmpeg reads them as the first reference does and could not confirm ours.
  check.secondReference = FfmpegArgs;
  // Alpha is compared before colour, so a file read as a different pixel layout shows up as Alpha
  // even if its colours differ as well.
  check.known = {
      {"pillow/la.tga", Outcome::Alpha,
       "16-bit grey + alpha: the reference (and ffmpeg) read it as 5-5-5 colour; we read the grey and alpha bytes"},
      {"200x32_l_bl_rle", Outcome::ReferenceWrong,
       "the reference ignores the bottom-left origin; ffmpeg agrees with us"},
      {"200x32_la_bl_raw", Outcome::Alpha,
       "16-bit grey + alpha: the reference (and ffmpeg) read it as 5-5-5 colour; we read the grey and alpha bytes"},
      {"tga_id_field", Outcome::ReferenceWrong,
       "the reference ignores the image's origin; ffmpeg agrees with us"},
      {"UTC16.TGA", Outcome::ReferenceWrong,
       "the reference takes the attribute bit of 16-bit pixels as alpha where the header declares no alpha bits; ffmpeg agrees with us"},
      {"XING_B16.TGA", Outcome::ReferenceWrong,
       "the reference ignores the bottom-left origin; ffmpeg agrees with us"},
      {"alpha-no-extension", Outcome::ReferenceWrong,
       "the reference ignores the image's origin; ffmpeg agrees with us"},
      {"autodesk-3dsmax-extsize494", Outcome::ReferenceWrong,
       "the reference ignores the image's origin; ffmpeg agrees with us"},
      {"monochrome16_top_left_rle", Outcome::Alpha,
       "16-bit grey + alpha: the reference (and ffmpeg) read it as 5-5-5 colour; we read the grey and alpha bytes"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
