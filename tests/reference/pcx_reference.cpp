// PCX files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("PCX", file);
}

TEST(Reference, Pcx) {
  FormatCheck check("pcx", Reference);
  // Without ffmpeg to confirm our pixels, the two rows below could not reach ReferenceWrong: the
  // files would keep the outcome of the first comparison and fail as differing from their listing.
  check.secondReference = FfmpegArgs;
  check.known = {
      {"netpbm_logo_1bit_oddwidth", Outcome::ReferenceWrong,
       "the reference inverts 1-bit PCX files; ffmpeg agrees with us"},
      {"DARKSTAR.PCX", Outcome::ReferenceWrong,
       "the reference inverts 1-bit PCX files; ffmpeg agrees with us"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
