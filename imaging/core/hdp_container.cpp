#include "imaging/core/hdp_container.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel {

namespace {

constexpr uint16_t kTagTransformation = 0xBC02;
constexpr uint16_t kTagPixelFormat = 0xBC01;
constexpr uint16_t kTagImageWidth = 0xBC80;
constexpr uint16_t kTagImageHeight = 0xBC81;
constexpr uint16_t kTagResolutionX = 0xBC82;
constexpr uint16_t kTagResolutionY = 0xBC83;
constexpr uint16_t kTagImageOffset = 0xBCC0;
constexpr uint16_t kTagImageBytes = 0xBCC1;
constexpr uint16_t kTagAlphaOffset = 0xBCC2;
constexpr uint16_t kTagAlphaBytes = 0xBCC3;
constexpr uint16_t kTagExif = 0x8769;
constexpr uint16_t kTagGps = 0x8825;

// Bytes per value of the TIFF field types 1..12; anything else is refused.
constexpr uint32_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool Inside(uint64_t offset, uint64_t bytes, size_t size) { return offset <= size && bytes <= size - offset; }

// Most significant bit first, as the code stream header is written.
struct BitReader {
  const uint8_t* p;
  size_t bytes;
  size_t bit = 0;
  bool Read(int count, uint64_t& v) {
    v = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      if (bit / 8 >= bytes) return false;
      v = (v << 1) | ((p[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return true;
  }
};

bool ParseImageHeader(const uint8_t* p, size_t bytes, HdpLayout& layout) {
  if (bytes < 16 || std::memcmp(p, "WMPHOTO", 8) != 0) return false;
  BitReader r{p + 8, bytes - 8};
  uint64_t v = 0, shortHeader = 0;
  // Version, tiling, frequency mode, transform and overlap; then the short-header flag, the
  // other flags, the output colour format and bit depth.
  if (!r.Read(16, v) || !r.Read(1, shortHeader) || !r.Read(15, v)) return false;
  const int sizeBits = shortHeader ? 16 : 32;
  uint64_t w = 0, h = 0;
  if (!r.Read(sizeBits, w) || !r.Read(sizeBits, h)) return false;
  layout.width = int64_t(w) + 1;
  layout.height = int64_t(h) + 1;
  return true;
}

}  // namespace

bool ParseHdpContainer(const uint8_t* data, size_t size, HdpLayout& layout) {
  layout = HdpLayout{};
  if (!data || size < 8 || data[0] != 'I' || data[1] != 'I' || data[2] != 0xBC || data[3] > 1) return false;
  const uint32_t ifd = Le32(data + 4);
  if (ifd < 8 || !Inside(ifd, 2, size)) return false;
  const uint16_t count = Le16(data + ifd);
  if (count == 0 || !Inside(uint64_t(ifd) + 2, uint64_t(count) * 12 + 4, size)) return false;

  bool havePixelFormat = false, haveOffset = false, haveBytes = false, haveWidth = false, haveHeight = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + ifd + 2 + size_t(i) * 12;
    const uint16_t tag = Le16(e), type = Le16(e + 2);
    const uint32_t n = Le32(e + 4), value = Le32(e + 8);
    if (type == 0 || type > 12) return false;
    const uint64_t bytes = uint64_t(n) * kTypeSize[type];
    // Values longer than four bytes live elsewhere in the file.
    if (bytes > 4 && !Inside(value, bytes, size)) return false;
    const bool single = n == 1 && (type == 3 || type == 4);
    const uint32_t number = type == 3 ? Le16(e + 8) : value;
    switch (tag) {
      case kTagPixelFormat:
        if (type != 1 || n != 16) return false;
        std::memcpy(layout.pixelFormat, data + value, 16);
        havePixelFormat = true;
        break;
      case kTagTransformation:
        // jxrlib asserts on orientations beyond the eight defined ones.
        if (!single || number > 7) return false;
        break;
      case kTagImageWidth:
      case kTagImageHeight:
        if (!single || number == 0) return false;
        (tag == kTagImageWidth ? haveWidth : haveHeight) = true;
        break;
      case kTagImageOffset:
      case kTagImageBytes:
      case kTagAlphaOffset:
      case kTagAlphaBytes:
        if (!single) return false;
        if (tag == kTagImageOffset) layout.imageOffset = number, haveOffset = true;
        else if (tag == kTagImageBytes) layout.imageBytes = number, haveBytes = true;
        else if (tag == kTagAlphaOffset) layout.alphaOffset = number;
        else layout.alphaBytes = number;
        break;
      case kTagResolutionX:
      case kTagResolutionY: {
        if (type != 11 || n != 1) return false;
        float f;
        std::memcpy(&f, &value, 4);
        (tag == kTagResolutionX ? layout.resolutionX : layout.resolutionY) = std::isfinite(f) && f > 0 ? f : 0;
        break;
      }
      case kTagExif:
      case kTagGps:
        // Offsets of further IFDs, which jxrlib walks to size them.
        if (n != 1 || !Inside(value, 2, size)) return false;
        break;
      default:
        break;
    }
  }
  if (!havePixelFormat || !haveOffset || !haveBytes || !haveWidth || !haveHeight) return false;
  if (layout.imageBytes == 0 || !Inside(layout.imageOffset, layout.imageBytes, size)) return false;
  if ((layout.alphaOffset != 0) != (layout.alphaBytes != 0)) return false;
  if (layout.alphaOffset != 0) {
    // jxrlib's own encoder records the length of the whole file as the alpha plane's size:
    // the plane runs to the end of the file at most.
    if (layout.alphaOffset >= size) return false;
    layout.alphaBytes = uint32_t(std::min<uint64_t>(layout.alphaBytes, size - layout.alphaOffset));
  }
  return ParseImageHeader(data + layout.imageOffset, layout.imageBytes, layout);
}

}  // namespace vantrel
