// JPEG files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

// The JPEG: prefix that MagickArgs adds names the decoder outright, so the file's extension has no
// say.
std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("JPEG", file);
}

TEST(Reference, Jpeg) {
  FormatCheck check("jpeg", Reference);
  // Rows match by path substring, so jpeg-lossless/ covers every file below that folder.
  check.known = {
      {"leading_garbage_12bytes", Outcome::ReferenceFails,
       "the reference refuses bytes before the first marker; we skip them, as djpeg does"},
      {"jpeg-lossless/", Outcome::BothFail,
       "lossless (SOF3) JPEG: neither the reference nor our library build decodes it"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
