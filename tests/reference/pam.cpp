/*
 * Turns the bytes of one or more concatenated PAM images into RGBA pictures. ParsePamSequence
 * walks the buffer with a single position: ReadHeader moves it past a header, ToRgba converts the
 * samples behind it, and the loop then steps over them. One malformed image discards the whole
 * sequence.
 */
#include <algorithm>
#include <cstring>
#include <sstream>

#include "reference/picture.h"

namespace vantrel::test::reference {
namespace {

struct PamHeader {
  int width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupltype;
};

// Reads header lines up to ENDHDR; `pos` moves past it.
bool ReadHeader(const std::vector<uint8_t>& bytes, size_t& pos, PamHeader& h) {
  if (bytes.size() - pos < 3 || std::memcmp(bytes.data() + pos, "P7\n", 3) != 0) return false;
  pos += 3;
  // Lines may come in any order and unknown keys are skipped. A buffer that ends before ENDHDR is
  // refused, and the range check there limits samples to one byte each.
  while (pos < bytes.size()) {
    const size_t end = std::find(bytes.begin() + long(pos), bytes.end(), uint8_t('\n')) - bytes.begin();
    if (end >= bytes.size()) return false;
    std::istringstream line(std::string(bytes.begin() + long(pos), bytes.begin() + long(end)));
    pos = end + 1;
    std::string key;
    line >> key;
    if (key == "ENDHDR")
      return h.width > 0 && h.height > 0 && h.depth >= 1 && h.depth <= 5 && h.maxval >= 1 && h.maxval <= 255;
    if (key == "WIDTH")
      line >> h.width;
    else if (key == "HEIGHT")
      line >> h.height;
    else if (key == "DEPTH")
      line >> h.depth;
    else if (key == "MAXVAL")
      line >> h.maxval;
    else if (key == "TUPLTYPE")
      line >> h.tupltype;
  }
  return false;
}

// Stretches 0..maxval to 0..255, rounding down: with maxval 15, a sample of 7 gives 7 * 255 / 15 =
// 119.
uint8_t Scale(const PamHeader& h, uint8_t v) { return uint8_t(v * 255 / h.maxval); }

// CMYK (ink amounts) to RGB, as the reference converts it without a colour
// profile.
void CmykToRgb(const PamHeader& h, const uint8_t* src, uint8_t* d) {
  // Cyan 51 and black 51 at maxval 255 give k = 204 and red 204 * 204 / 255 = 163.
  const int k = 255 - Scale(h, src[3]);
  for (int c = 0; c < 3; ++c) d[c] = uint8_t((255 - Scale(h, src[c])) * k / 255);
}

Picture ToRgba(const PamHeader& h, const uint8_t* src) {
  Picture p{h.width, h.height, std::vector<uint8_t>(size_t(h.width) * h.height * 4)};
  const bool cmyk = h.tupltype.rfind("CMYK", 0) == 0;
  const bool grey = h.depth <= 2;
  // Depth alone cannot tell: four channels are RGB with alpha, or CMYK without it.
  const bool alpha = cmyk ? h.depth == 5 : h.depth == 2 || h.depth == 4;
  for (size_t i = 0; i < size_t(h.width) * h.height; ++i, src += h.depth) {
    uint8_t* d = &p.rgba[i * 4];
    if (cmyk && h.depth >= 4) {
      CmykToRgb(h, src, d);
    } else {
      d[0] = Scale(h, src[0]);
      d[1] = Scale(h, grey ? src[0] : src[1]);
      d[2] = Scale(h, grey ? src[0] : src[2]);
    }
    d[3] = alpha ? Scale(h, src[h.depth - 1]) : 255;
  }
  return p;
}

}  // namespace

Frames ParsePamSequence(const std::vector<uint8_t>& bytes) {
  std::vector<Picture> frames;
  size_t pos = 0;
  while (pos < bytes.size()) {
    PamHeader h;
    if (!ReadHeader(bytes, pos, h)) return std::nullopt;
    const size_t size = size_t(h.width) * h.height * h.depth;
    // Keeps ToRgba from reading past the end of a truncated image.
    if (bytes.size() - pos < size) return std::nullopt;
    frames.push_back(ToRgba(h, bytes.data() + pos));
    pos += size;
  }
  if (frames.empty()) return std::nullopt;
  return frames;
}

}  // namespace vantrel::test::reference
