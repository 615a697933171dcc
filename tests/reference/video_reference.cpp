// Video frames against ffmpeg's own decode of the same streams.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

TEST(Reference, Video) {
  FormatCheck check("video", FfmpegArgs);
  check.known = {
      {"mpeg1_ps_160x120", Outcome::Pixels,
       "frame n of a stream that starts at 0.54 s comes out as ffmpeg's frame 12: the frame seek does not allow for the start time (left open on issue 15)"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
