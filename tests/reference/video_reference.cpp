// Video frames against ffmpeg's own decode of the same streams.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

TEST(Reference, Video) {
  FormatCheck check("video", FfmpegArgs);
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
