// Photoshop documents against ImageMagick: the composite (its first image) only.
#include <gtest/gtest.h>

#include "reference/reference_check.h"

namespace vantrel::test::reference {
namespace {

std::vector<std::string> Reference(const std::filesystem::path& file) {
  // The [0] suffix makes ImageMagick read only the first image, the composite, and not the layers
  // after it. The command is spelled out because MagickArgs puts nothing after the file name.
  return {"/usr/bin/convert", "PSD:" + file.string() + "[0]", "-colorspace", "sRGB", "-depth", "8", "PAM:-"};
}

TEST(Reference, Psd) {
  FormatCheck check("psd", Reference);
  // Limits both sides: our decoder is given this maximum, and Compare cuts the reference's frames
  // to it before the counts are compared.
  check.maxFrames = 1;
  check.known = {
      {"4x4_32bit_rgb.psd", Outcome::Pixels,
       "32-bit samples are linear light: we encode them as sRGB and show the colours of the same "
       "document saved at 16 bits (4x4_16bit_rgb.psd); the reference shows the linear values"},
      {"4x4_8bit_index_color.psd", Outcome::ReferenceFails,
       "the reference refuses this indexed document; we map its indices through the stored palette"},
      {"pattern-fill.psd", Outcome::OursFails,
       "no real merged picture is stored and the only layer is a pattern fill, which we do not draw: "
       "we fail (nothing to compose) where the reference shows the white placeholder composite"},
  };
  CheckFormat(check);
}

}  // namespace
}  // namespace vantrel::test::reference
