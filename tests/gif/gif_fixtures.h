// GIF fixtures built in code, and a small independent decoder/composer used as the expected
// result for real files. Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/types.h"

namespace vantrel::test {

// Image data for palette indices, coded without compression: every code is a root and a clear
// code follows before the code width would grow. Any conforming decoder reads it back.
std::vector<uint8_t> UncompressedLzw(int codeSize, const std::vector<uint8_t>& indices);

// Assembles GIF files block by block.
class GifBytes {
 public:
  // Header and logical screen; a global table when `global` is not empty (padded to a power
  // of two with black). tableBits sets the size bits when there is no global table.
  GifBytes& Header(int w, int h, const std::vector<TBGR>& global = {}, uint8_t background = 0,
                   const char* version = "GIF89a", int tableBits = 0);
  GifBytes& Control(int disposal, bool transparent = false, uint8_t transparentIndex = 0, uint16_t delay = 0);
  // An image; codeSize 0 picks it from the table in force.
  GifBytes& Image(int left, int top, int w, int h, const std::vector<uint8_t>& indices,
                  const std::vector<TBGR>& local = {}, int codeSize = 0, bool interlacedFlag = false);
  GifBytes& Comment(const std::vector<std::string>& subBlocks);
  GifBytes& Raw(std::initializer_list<uint8_t> bytes);
  GifBytes& Trailer();
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int globalBits_ = 0;
};

// Fills a w x h index vector from a function of (x, y).
template <class F>
std::vector<uint8_t> Indices(int w, int h, F f) {
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[size_t(y) * size_t(w) + size_t(x)] = uint8_t(f(x, y));
  return v;
}

// The block sequence of a GIF file, for layout checks.
struct GifBlock {
  char kind;           // 'H' header + global table, 'G' graphic control, 'I' image, 'C' comment,
                       // 'L' looping extension, 'X' other extension, 'T' trailer
  size_t offset = 0;   // of the block's first byte
  size_t size = 0;     // bytes through its terminator
  int width = 0, height = 0, left = 0, top = 0;
  int tableEntries = 0;  // local (image) or global (header) table entries, 0 without one
  std::vector<uint8_t> body = {};  // 'G': packed, delay lo, delay hi, index; 'C'/'L': data bytes
};
// Walks a well-formed file; a block it cannot read ends the list with kind '?'.
std::vector<GifBlock> WalkGif(const std::vector<uint8_t>& file);
// "H G I C T" style summary of the kinds.
std::string BlockKinds(const std::vector<GifBlock>& blocks);

// An ie24RGB picture whose pixel (x, y) is f(x, y).
template <class F>
std::unique_ptr<TIEBitmap> MakeRgb(int w, int h, F f) {
  auto bmp = std::make_unique<TIEBitmap>(w, h, ie24RGB);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<TBGR*>(bmp->RowPointer(y));
    for (int x = 0; x < w; ++x) row[x] = f(x, y);
  }
  return bmp;
}

// A deterministic picture with many distinct colours.
std::unique_ptr<TIEBitmap> MakePhoto(int w, int h, uint32_t seed = 1);

// ---- reference decoding of real files ----

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<TBGR> color;
  std::vector<uint8_t> alpha;  // 0 or 255
  TBGR& at(int x, int y) { return color[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t& alphaAt(int x, int y) { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
};

struct ReferenceGif {
  bool ok = false;
  int frameCount = 0;
  int screenWidth = 0, screenHeight = 0;
  // Composed frames (rules in the .cpp); for a file with one frame, that frame alone at its
  // own size. Only the first keepFirst frames and the last are kept; the others are empty.
  std::vector<RgbaImage> frames;
};

// Decodes and composes every frame of a GIF file with a plain LZW decoder of its own.
ReferenceGif DecodeReferenceGif(const std::vector<uint8_t>& file, int keepFirst = 1 << 30);

// The picture a load produced, as colours and 0/255 alpha.
RgbaImage FromBitmap(TIEBitmap& image);

}  // namespace vantrel::test
