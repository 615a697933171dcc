// Small video clips written by the codec library's own encoders, with pictures that tell which
// frame they are: every frame carries its number as a row of black and white bars, and the
// rest of it is a colour gradient that changes from frame to frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel::test {

struct ClipSpec {
  std::string container = "avi";  // muxer name: avi, mpeg, asf, mp4, matroska, nut ...
  std::string codec = "mjpeg";    // encoder name; empty: no video stream
  std::string pixelFormat;        // encoder input format; empty: the encoder's first
  int width = 96;
  int height = 64;
  int frames = 25;
  int rateNum = 25;  // frames per second = rateNum / rateDen
  int rateDen = 1;
  int gop = 12;
  int bFrames = 0;
  bool audio = false;  // a PCM audio stream as well (the only stream when codec is empty)
  int quality = 2;     // fixed quantiser for the codecs that take one (lower is better)
  std::vector<int> dropped;  // frame numbers not coded: the container keeps their time empty
};

// Writes the clip; false with `error` set when the libraries refuse.
bool WriteClip(const std::filesystem::path& file, const ClipSpec& spec, std::string* error = nullptr);
std::vector<uint8_t> ClipBytes(const ClipSpec& spec);  // the same through a temporary file

// The picture of frame k of a width x height clip (blue, green, red).
TBGR PatternPixel(int k, int x, int y, int width, int height);
// Number of frame-number bars across the picture.
inline constexpr int kCodeBars = 10;
// The frame number a decoded picture shows (-1 when the bars cannot be read).
int FrameNumberOf(const TIEBitmap& picture);

// Largest difference of one channel between the picture and frame k's pattern.
int MaxDifferenceFromPattern(const TIEBitmap& picture, int k);
// Mean difference per channel (for lossy codecs).
double MeanDifferenceFromPattern(const TIEBitmap& picture, int k);
// Pixel-exact equality of two pictures of the same format.
bool SamePixels(const TIEBitmap& a, const TIEBitmap& b);

}  // namespace vantrel::test
