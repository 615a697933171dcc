// Icon files against ImageMagick, every image of the directory.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("ICO", file);
}

TEST(Reference, Ico) {
  FormatCheck check("ico", Reference);
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
