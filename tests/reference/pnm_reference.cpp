// PBM, PGM, PPM and PAM files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("PNM", file);
}

TEST(Reference, Pnm) {
  FormatCheck check("pnm", Reference);
  check.secondReference = FfmpegArgs;
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
