// DCX files against ImageMagick, every page.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("DCX", file);
}

TEST(Reference, Dcx) {
  FormatCheck check("dcx", Reference);
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
