// GIF files against ImageMagick, every frame composed on the logical screen.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("GIF", file, {"-coalesce"});
}

// The suite's own expected frames (frames/<name>-<n>.png beside the file) where it has them,
// else ffmpeg's composition.
std::vector<std::string> ExpectedFrames(const std::filesystem::path& file) {
  std::vector<std::string> args{"/usr/bin/convert"};
  const std::filesystem::path frames = file.parent_path() / "frames";
  for (int n = 0;; ++n) {
    const std::filesystem::path png = frames / (file.stem().string() + "-" + std::to_string(n) + ".png");
    if (!std::filesystem::exists(png)) break;
    args.push_back(png.string());
  }
  if (args.size() == 1) return FfmpegArgs(file);
  args.insert(args.end(), {"-depth", "8", "PAM:-"});
  return args;
}

TEST(Reference, Gif) {
  FormatCheck check("gif", Reference);
  // The suite's expected frames, written as PNG.
  check.notOfFormat = {"gif-test-suite/frames/"};
  check.secondReference = ExpectedFrames;
  check.known = {
      {"animated_transparent_loop_frames_out_of_bounds", Outcome::ReferenceWrong,
       "frames reaching past the logical screen: the reference refuses the file, our frames match the suite's expected ones"},
      {"issue_1455_undersized", Outcome::Alpha,
       "the screen outside a first frame smaller than it is transparent here, as browsers show it; the reference fills it with the background colour"},
      {"first_frame_transparency", Outcome::Size,
       "a single-frame GIF loads as its image (50x50), not placed on its 75x50 logical screen"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
