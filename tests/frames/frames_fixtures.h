// Small input files for the frame tests, built in code: PPM, BMP (24- and 1-bit), TGA with
// alpha, multi-page TIFF and GIF animations block by block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp/bmp_fixture.h"
#include "imaging/core/bitmap.h"
#include "imaging/core/lzw_hooks.h"
#include "imaging/core/stream.h"
#include "support/test_support.h"

namespace vantrel::test {

using ColourFn = std::function<TBGR(int x, int y)>;

inline ColourFn Solid(TBGR c) {
  return [c](int, int) { return c; };
}

// Many colours, so that quantisation has work to do.
inline ColourFn Gradient(int seed = 0) {
  return [seed](int x, int y) {
    return TBGR{uint8_t((x * 7 + seed * 31) & 0xFF), uint8_t((y * 5 + seed * 17) & 0xFF), uint8_t((x * y + seed) & 0xFF)};
  };
}

// "stem<i>.ext" (built by appending: a temporary on the left of + trips a compiler warning).
inline std::string Numbered(const char* stem, int i, const char* ext) {
  std::string name(stem);
  name += std::to_string(i);
  name += ext;
  return name;
}

inline void SetLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

inline void WritePpm(const std::filesystem::path& file, int w, int h, const ColourFn& colour) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TBGR c = colour(x, y);
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  WriteFileBytes(file, out);
}

inline void WriteBmp24(const std::filesystem::path& file, int w, int h, const ColourFn& colour) {
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.bits = 24;
  s.pixels = PackRows(w, h, 24, [&](int x, int row) { return uint32_t(PackBGR(colour(x, h - 1 - row))); });
  WriteFileBytes(file, BuildBmp(s));
}

// Black and white; `white` decides each pixel.
inline void WriteBmp1(const std::filesystem::path& file, int w, int h, const std::function<bool(int, int)>& white) {
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.bits = 1;
  s.palette = {TBGR{0, 0, 0}, TBGR{255, 255, 255}};
  s.pixels = PackRows(w, h, 1, [&](int x, int row) { return uint32_t(white(x, h - 1 - row)); });
  WriteFileBytes(file, BuildBmp(s));
}

// 32-bit true-colour TGA, rows top-down, with 8 alpha bits.
inline void WriteTga32(const std::filesystem::path& file, int w, int h, const ColourFn& colour,
                       const std::function<uint8_t(int, int)>& alpha) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  SetLe16(out, 12, uint32_t(w));
  SetLe16(out, 14, uint32_t(h));
  out[16] = 32;
  out[17] = 0x28;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TBGR c = colour(x, y);
      out.insert(out.end(), {c.b, c.g, c.r, alpha(x, y)});
    }
  WriteFileBytes(file, out);
}

// An uncompressed 8-bit grey TIFF with one page per entry; page k is w x h of value grey(k, x, y).
struct TiffPage {
  int width = 4, height = 4;
  std::function<uint8_t(int x, int y)> grey = [](int, int) { return uint8_t(0); };
};
std::vector<uint8_t> BuildTiff(const std::vector<TiffPage>& pages);

// GIF files block by block; image data coded by the program's LZW encoder.
struct GifFrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<TBGR> local;       // empty: the global table
  std::vector<uint8_t> indices;  // width x height
  bool control = true;           // a Graphic Control Extension before the image
  int disposal = 0;
  bool transparent = false;
  uint8_t transparentIndex = 0;
  uint16_t delay = 0;
};
struct GifSpec {
  int screenWidth = 1, screenHeight = 1;
  std::vector<TBGR> global;      // empty: no global table
  uint8_t backgroundIndex = 0;
  std::vector<GifFrameSpec> frames;
  std::vector<std::string> comments;  // one Comment Extension before the trailer
  size_t truncateAt = 0;              // non-zero: the file is cut to this many bytes
};
std::vector<uint8_t> BuildGif(const GifSpec& spec);

template <class F>
std::vector<uint8_t> IndexGrid(int w, int h, F f) {
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[size_t(y) * size_t(w) + size_t(x)] = uint8_t(f(x, y));
  return v;
}

// An animation exercising composition: global table, a transparent partial frame kept
// (disposal 1), a partial frame restored to background (2), one restored to the previous
// picture (3), and a last full frame; delays 10, 20, 30, 0, 40.
GifSpec ComposedAnimation();
// Frames with local tables only (no global table), three frames, the second partial.
GifSpec LocalTablesAnimation();

// Expects the same size, pixel format, pixels and alpha plane.
void ExpectSameBitmap(TIEBitmap& a, TIEBitmap& b, const std::string& what);

// Frame delays (hundredths) of a GIF file, in order, from its Graphic Control Extensions.
std::vector<int> GifDelays(const std::vector<uint8_t>& file);
// Logical screen of a GIF file.
std::pair<int, int> GifScreen(const std::vector<uint8_t>& file);
// True when the file carries the looping extension with loop count 0 right after its global table.
bool LoopsForever(const std::vector<uint8_t>& file);

}  // namespace vantrel::test
