// JPEG 2000 files and code streams against ImageMagick, and OpenJPEG's own decoder where
// ImageMagick is wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

bool IsJp2File(const std::filesystem::path& file) {
  char head[12] = {};
  std::ifstream(file, std::ios::binary).read(head, sizeof head);
  return head[4] == 'j' && head[5] == 'P';
}

std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs(IsJp2File(file) ? "JP2" : "J2K", file, {"-colorspace", "sRGB"});
}

// opj_decompress writes files only, named by their type: a link named for the input's type,
// a PNG out, and ImageMagick turning that PNG into PAM.
std::vector<std::string> OpenJpegReference(const std::filesystem::path& file) {
  const std::string script =
      "t=$(mktemp -d) && ln -s \"$1\" \"$t/in.$2\" && "
      "/usr/bin/opj_decompress -i \"$t/in.$2\" -o \"$t/out.png\" >/dev/null 2>&1 && "
      "/usr/bin/convert \"$t/out.png\" -depth 8 PAM:-; r=$?; rm -rf \"$t\"; exit $r";
  return {"/bin/sh", "-c", script, "sh", file.string(), IsJp2File(file) ? "jp2" : "j2k"};
}

TEST(Reference, Jp2) {
  FormatCheck check("jp2", Reference);
  check.secondReference = OpenJpegReference;
  check.known = {
      {"conformance/p0_10.j2k", Outcome::Size,
       "every component subsampled 4x4: we show the 256x256 reference grid, the reference shrinks it "
       "to 16x16 and OpenJPEG's tool writes the 64x64 components"},
      {"conformance/p1_05.j2k", Outcome::ReferenceWrong,
       "225 tiles: the reference refuses the file; OpenJPEG's tool decodes it as we do"},
      {"SIGFPE.d25.31.jp2", Outcome::BothFail, "a crash reproducer: OpenJPEG refuses its header"},
      {"2539.pdf.SIGFPE", Outcome::BothFail, "a crash reproducer: OpenJPEG refuses its header"},
      {"3635.pdf.asan", Outcome::BothFail, "a crash reproducer: OpenJPEG refuses its header"},
      {"edf_c2_1002767.jp2", Outcome::BothFail, "a component subsampled by 0: OpenJPEG refuses its header"},
      {"edf_c2_1178956.jp2", Outcome::BothFail, "a fuzzed header: OpenJPEG refuses it"},
      {"edf_c2_1673169.jp2", Outcome::BothFail, "128-bit components: OpenJPEG refuses its header"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
