// BMP files against ImageMagick.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

// Returns the argument list for one file; FormatCheck receives the function itself, not a finished
// list.
std::vector<std::string> Reference(const std::filesystem::path& file) {
  return MagickArgs("BMP", file);
}

TEST(Reference, Bmp) {
  FormatCheck check("bmp", Reference);
  check.secondReference = FfmpegArgs;
  // Each entry gives a sample's name, the kind of disagreement expected and its reason. The
  // scaling cases come from widening 4 bits to 8: shifting 15 left by 4 gives 240, while 15 * 17
  // gives 255. They count as Alpha or Pixels depending on which channels differ. The
  // ReferenceWrong entries rest on ffmpeg, the second reference set above, agreeing with our
  // result.
  check.known = {
      {"pal1huffmsb", Outcome::BothFail,
       "OS/2 Huffman 1-D compression: decoded by neither"},
      {"pal8os2-sz", Outcome::ReferenceWrong,
       "OS/2 core header whose size fields disagree: the reference refuses it, ffmpeg reads it as we do"},
      {"pal8os2v2", Outcome::ReferenceWrong,
       "OS/2 2.x colour table of 4-byte entries, read as 3-byte ones by the reference; ffmpeg agrees with us"},
      {"rgb24jpeg", Outcome::BothFail,
       "JPEG-compressed pixels (a printer format): decoded by neither"},
      {"rgba16-4444", Outcome::Alpha,
       "the reference shifts 4-bit alpha fields without scaling (15 becomes 240); we scale 15 to 255"},
      {"rgba16-5551", Outcome::Alpha,
       "the reference makes a 1-bit alpha field 128 instead of 255; ffmpeg gives 255 as we do"},
      {"rgba32-81284", Outcome::Alpha,
       "the reference shifts 4-bit alpha fields without scaling (15 becomes 240); we scale 15 to 255"},
      {"l2rgb_read", Outcome::BothFail,
       "a width of 3158064 with too few bytes for it: refused by both"},
      {"rgb32bf-abgr", Outcome::Alpha,
       "its alpha field is 0 throughout: an all-zero alpha channel means opaque here, the references make it invisible"},
      {"blauesglas_16_bitmask444", Outcome::Pixels,
       "the reference shifts 4-bit colour fields without scaling (15 becomes 240); we scale 15 to 255"},
  };
  // Comes last, because settings assigned after this call would have no effect on it.
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
