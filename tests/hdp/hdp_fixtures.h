// HD Photo fixtures encoded with jxrlib's own encoder, and the pixels they were made from.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::test {

enum class HdpPixels { Bgr24, Bgra32, Grey8, Grey16, Rgb48, Rgba64 };

struct HdpPicture {
  HdpPixels pixels = HdpPixels::Bgr24;
  int width = 7;
  int height = 5;
  float dpiX = 96, dpiY = 96;
  bool lossless = true;
};

// The 8-bit value of channel c (0 red, 1 green, 2 blue, 3 alpha) at (x, y); the 16-bit
// formats store it times 257, the grey ones use channel 0.
uint8_t HdpSample(int x, int y, int c);

// An HD Photo file of the described picture; empty if jxrlib refuses it.
std::vector<uint8_t> EncodeHdp(const HdpPicture& picture);

}  // namespace vantrel::test
