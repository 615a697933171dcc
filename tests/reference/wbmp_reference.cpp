// WBMP files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

// Fixes the format name, so the function handed to FormatCheck needs nothing but the file path.
std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("WBMP", file);
}

TEST(Reference, Wbmp) {
  FormatCheck check("wbmp", Reference);
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
