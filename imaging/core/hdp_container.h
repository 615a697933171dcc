// The HD Photo container read by our own code: the first IFD and the image header of the code
// stream, every offset and size checked against the file. The glue hands jxrlib only files that
// pass these checks, and sizes its buffers from what they found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

struct HdpLayout {
  // From the code stream's image header, before any turn the orientation asks for.
  int64_t width = 0;
  int64_t height = 0;
  uint8_t pixelFormat[16] = {};  // the pixel format GUID as stored (little-endian fields)
  uint32_t imageOffset = 0, imageBytes = 0;
  uint32_t alphaOffset = 0, alphaBytes = 0;  // zero when the alpha plane is not separate
  float resolutionX = 0, resolutionY = 0;    // dpi; zero when the file gives none
};

// True when data holds an HD Photo container whose IFD and image header are consistent with
// its size. Never reads outside [data, data + size).
bool ParseHdpContainer(const uint8_t* data, size_t size, HdpLayout& layout);

}  // namespace vantrel
