// Small JPEG, PNG and JPEG 2000 files made in memory with the libraries' own encoders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"

namespace vantrel::test {

using Bytes = std::vector<uint8_t>;

// ---- JPEG ----
struct JpegSpec {
  int width = 16, height = 16;
  int components = 3;
  int inColorSpace = 2;     // J_COLOR_SPACE of the samples handed to the encoder (JCS_RGB)
  int jpegColorSpace = -1;  // J_COLOR_SPACE stored; -1: the encoder's default for the input
  int quality = 95;
  bool progressive = false;
  bool writeJfif = true;
  int densityUnit = 1, xDensity = 72, yDensity = 72;
  std::vector<std::pair<int, Bytes>> markers;  // (marker code, payload) written after the header
  // Samples of pixel (x, y): `components` bytes into out.
  std::function<void(int x, int y, uint8_t* out)> pixel;
  bool abbreviated = false;  // image without tables; the tables go to tablesOut
  Bytes* tablesOut = nullptr;
};
Bytes EncodeJpeg(const JpegSpec& spec);
// Solid-colour RGB picture of the given size.
Bytes SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);
// An APP1 "Exif" payload whose IFD1 carries `thumbnail` as its JPEG thumbnail.
Bytes ExifWithThumbnail(const Bytes& thumbnail);

// ---- PNG ----
struct PngSpec {
  int width = 8, height = 8;
  int bitDepth = 8;
  int colorType = 2;  // PNG_COLOR_TYPE_*
  bool interlaced = false;
  std::vector<TBGR> palette;
  Bytes trnsAlpha;                 // palette images: alpha per entry
  int trnsGrey = -1;               // grey images: the transparent value
  std::vector<Bytes> rows;         // packed rows as stored in the file (big-endian 16-bit)
  std::vector<std::pair<std::string, std::string>> texts;
  bool hasBackground = false;
  uint16_t bkR = 0, bkG = 0, bkB = 0, bkGrey = 0;
  uint8_t bkIndex = 0;
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  int physUnit = 1;
};
Bytes EncodePng(const PngSpec& spec);

// ---- JPEG 2000 ----
struct J2kComponent {
  int dx = 1, dy = 1;
  int prec = 8;
  bool sgnd = false;
  int alpha = 0;  // 1: opacity (JP2 files then carry a channel definition box)
  std::vector<int32_t> data;  // ceil(w/dx) x ceil(h/dy) samples, row by row
};
struct J2kSpec {
  int width = 8, height = 8;
  int x0 = 0, y0 = 0;
  int tileWidth = 0, tileHeight = 0;  // 0: one tile
  bool jp2 = true;
  int colorSpace = 0;  // OPJ_COLOR_SPACE
  std::vector<J2kComponent> comps;
};
Bytes EncodeJ2k(const J2kSpec& spec);

// ---- loading ----
// Loads bytes through TImageIO's stream loader of the format.
struct Loaded {
  bool aborting = false;
  int fileFormat = 0;
  TLoadOutcome outcome = TLoadOutcome::Done;
  std::string detail;  // the reader's detail for a failure
};
Loaded LoadJpeg(TImageIO& io, const Bytes& bytes);
Loaded LoadPng(TImageIO& io, const Bytes& bytes);
Loaded LoadJ2k(TImageIO& io, const Bytes& bytes);

}  // namespace vantrel::test

namespace vantrel::test {
// A small DNG: a 16-bit GRBG colour-filter raw picture (value of pixel = f(x, y)) in a
// sub-IFD, and, when previewWidth > 0, an 8-bit RGB preview of one colour in IFD0.
Bytes MakeDng(int width, int height, int previewWidth, int previewHeight, TBGR previewColour);
}  // namespace vantrel::test

namespace vantrel::test {
// A small DICOM Part 10 file (explicit VR little endian, or baseline JPEG when fragments are
// given) with a skipped sequence before the image attributes.
Bytes MakeDicom(int w, int h, int frames, int samples, int bits, const std::string& photometric, const Bytes& pixels,
                const std::string& spacing = "", const std::vector<Bytes>* fragments = nullptr);
}  // namespace vantrel::test
