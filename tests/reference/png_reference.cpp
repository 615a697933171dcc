// PNG files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("PNG", file);
}

TEST(Reference, Png) {
  FormatCheck check("png", Reference);
  // One row covers all paths containing bugfixes/x_; should either decoder accept such a file, its
  // outcome changes and the test fails.
  check.known = {
      {"bugfixes/x_", Outcome::BothFail,
       "deliberately broken suite files (their x_ prefix)"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
