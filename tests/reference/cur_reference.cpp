// Cursor files against ImageMagick, every image of the directory.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("CUR", file);
}

TEST(Reference, Cur) {
  FormatCheck check("cur", Reference);
  check.known = {
      {"im_rose_multi_64_32_16", Outcome::FrameCount,
       "a cursor adds as one frame (its first image); only icon files give a frame per image"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
