// TIFF reading speed, ours against libtiff on the same files: a 1728 x 2200 Group 4 fax page,
// a 4000 x 3000 LZW RGB picture with the horizontal predictor and a 4000 x 3000 Deflate RGB
// picture. The files are written with libtiff into the temporary folder once.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/imageio.h"

using namespace vantrel;

namespace {

// An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vantrel_bench_" + name + ".tif";
}

// Depends on the position alone, so the files have the same pixels in each run and no generator
// state has to be carried. The unsigned products wrap by design of the type.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t v = x * 73856093u ^ y * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

// A page of "text": lines of letter-sized black blobs on white, as scanned faxes look.
std::string FaxPage() {
  static const std::string path = [] {
    const int w = 1728, h = 2200;
    std::string p = TempPath("g4");
    TIFF* t = TIFFOpen(p.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // A 0 bit is white here, so a row filled with zeros is blank paper.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Puts the page into one strip. Group 4 codes each row against the one above and starts afresh
    // at a strip, so more strips would break that chain.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint8_t> row(w / 8);
    for (int y = 0; y < h; ++y) {
      std::fill(row.begin(), row.end(), 0);
      // Text lines repeat every 40 rows: 28 with letters and 12 blank between them.
      const int line = y / 40, inLine = y % 40;
      if (y > 150 && y < h - 150 && inLine < 28) {
        for (int x = 100; x < w - 100; ++x) {
          const int letter = x / 14;
          // One hash per letter cell and text line. All rows of a letter see the same bits, which
          // is what makes its strokes join up.
          const uint32_t shape = Hash(uint32_t(letter), uint32_t(line));
          if ((shape & 7) == 0) continue;  // a space
          const int cx = x % 14, cy = inLine;
          // For each group of four rows a bit chooses between a vertical stroke in columns 2 to 4
          // and horizontal bars. The bars fill 3 rows of each 9, where bits 8 to 12 select groups
          // of three columns.
          const bool ink = ((shape >> (cy / 4)) & 1) ? (cx >= 2 && cx < 5) : ((shape >> (8 + cx / 3)) & 1) && cy % 9 < 3;
          // The leftmost pixel is the high bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
          if (ink) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
      }
      TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    return p;
  }();
  return path;
}

// Writes the file each time it is called; LzwFile and DeflateFile keep the path in statics so that
// this happens once per file.
std::string PhotoFile(const char* name, int compression) {
  const int w = 4000, h = 3000;
  std::string p = TempPath(name);
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // The predictor tag belongs to the codec, so libtiff accepts it only after the compression has
  // been set.
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default is worked out from the width, sample size and sample count, so those must be set
  // first.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The low four bits give noise from -8 to 7.
      const int noise = int(Hash(uint32_t(x), uint32_t(y)) & 15) - 8;
      auto clamp = [](int c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
      row[size_t(x) * 3] = clamp(x * 255 / (w - 1) + noise);
      row[size_t(x) * 3 + 1] = clamp(y * 255 / (h - 1) + noise / 2);
      // Squares of 40 x 30 pixels alternate between about 200 and 60, giving this channel hard
      // edges beside the smooth gradients.
      row[size_t(x) * 3 + 2] = clamp((x / 40 + y / 30) % 2 ? 200 + noise : 60 - noise);
    }
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  // Closing writes the directory, without which the file cannot be read.
  TIFFClose(t);
  return p;
}

const std::string& LzwFile() {
  static const std::string p = PhotoFile("lzw", COMPRESSION_LZW);
  return p;
}
const std::string& DeflateFile() {
  static const std::string p = PhotoFile("deflate", COMPRESSION_ADOBE_DEFLATE);
  return p;
}

void Ours(benchmark::State& state, const std::string& path) {
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  for (auto _ : state) {
    io.LoadTIFFFile(path);
    if (io.Aborting()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(bitmap.RowPointer(0));
  }
}

void Libtiff(benchmark::State& state, const std::string& path) {
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
      state.SkipWithError("libtiff open failed");
      break;
    }
    std::vector<uint8_t> buf(size_t(TIFFStripSize(t)));
    const tstrip_t strips = TIFFNumberOfStrips(t);
    // Decompresses and undoes the predictor, but each strip overwrites the last in the same
    // buffer; no whole picture is assembled.
    for (tstrip_t s = 0; s < strips; ++s) TIFFReadEncodedStrip(t, s, buf.data(), tmsize_t(buf.size()));
    benchmark::DoNotOptimize(buf.data());
    TIFFClose(t);
  }
}

// Inflating the Deflate file's strips with zlib alone (read beforehand): the floor for any
// reader built on zlib, as ours is; the platform's libtiff inflates with libdeflate instead.
void BM_DeflateRgb_ZlibInflateOnly(benchmark::State& state) {
  TIFF* t = TIFFOpen(DeflateFile().c_str(), "r");
  std::vector<std::vector<uint8_t>> strips;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, s)));
    TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
    strips.push_back(std::move(raw));
  }
  // The size must be taken while the file is still open. It is that of a full strip, so a shorter
  // last one fits too.
  std::vector<uint8_t> out(size_t(TIFFStripSize(t)));
  TIFFClose(t);
  for (auto _ : state) {
    for (auto& raw : strips) {
      // uncompress takes the capacity in size and returns the length in it, so it has to be reset
      // for each strip.
      uLongf size = uLongf(out.size());
      // The predictor is not undone here, so the output holds differences rather than pixels.
      uncompress(out.data(), &size, raw.data(), uLong(raw.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_G4_Ours(benchmark::State& s) { Ours(s, FaxPage()); }
// Both G4 benchmarks get the path from FaxPage, so they read the same file and whichever runs
// first has it written.
void BM_G4_Libtiff(benchmark::State& s) { Libtiff(s, FaxPage()); }
void BM_LzwRgbPredictor_Ours(benchmark::State& s) { Ours(s, LzwFile()); }
void BM_LzwRgbPredictor_Libtiff(benchmark::State& s) { Libtiff(s, LzwFile()); }
void BM_DeflateRgb_Ours(benchmark::State& s) { Ours(s, DeflateFile()); }
void BM_DeflateRgb_Libtiff(benchmark::State& s) { Libtiff(s, DeflateFile()); }

BENCHMARK(BM_G4_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwRgbPredictor_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwRgbPredictor_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateRgb_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateRgb_Libtiff)->Unit(benchmark::kMillisecond);
// To be read beside BM_DeflateRgb_Ours: the gap is what file access, predictor and bitmap handling
// add to inflating.
BENCHMARK(BM_DeflateRgb_ZlibInflateOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
