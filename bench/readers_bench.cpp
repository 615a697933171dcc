// Loading 4000 x 3000 BMP files, 24-bit and RLE8: our reader (through the load protocol)
// against MagickCore's reader when that peer is available. The files are generated once
// into the temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/imageio.h"

#if __has_include(<magick/MagickCore.h>)
#include <magick/MagickCore.h>
// Set when the header is found. Without it the MagickCore functions and their registrations are
// left out, and the benchmark still builds with our reader alone.
#define VANTREL_HAVE_MAGICK 1
#endif

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Writes the low byte first whatever the host's byte order, and drops the upper 16 bits of v.
void Le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The pixel data starts after 14 + 40 header bytes and 4 bytes per palette entry: 54 for the
// 24-bit file, 54 + 1024 = 1078 for the RLE8 one.
std::vector<uint8_t> Headers(int bits, uint32_t compression, uint32_t paletteEntries, uint32_t dataSize) {
  const uint32_t offset = 14 + 40 + paletteEntries * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  Le32(out, offset + dataSize);
  Le32(out, 0);
  Le32(out, offset);
  Le32(out, 40);
  Le32(out, kWidth);
  // A positive height means the rows are stored bottom-up, so the first row generated is the
  // bottom of the picture.
  Le32(out, kHeight);
  Le16(out, 1);
  Le16(out, uint32_t(bits));
  Le32(out, compression);
  Le32(out, dataSize);
  Le32(out, 2835);
  Le32(out, 2835);
  Le32(out, paletteEntries);
  Le32(out, 0);
  // The mask keeps the fourth byte of an entry zero. It is needed for the last two entries: 255 *
  // 0x010305 is 0x10201FB, which is cut to 0x0201FB.
  for (uint32_t i = 0; i < paletteEntries; ++i) Le32(out, (i * 0x010305u) & 0xFFFFFF);
  return out;
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string p = (std::filesystem::temp_directory_path() / name).string();
  if (FILE* f = std::fopen(p.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return p;
}

// The lambda runs once, on the first call. That call is made to supply an argument of the load
// function, so generating the file falls outside the timed loop.
const std::string& Rgb24File() {
  static const std::string path = [] {
    // BMP rows are padded to a multiple of 4 bytes. 4000 * 3 = 12000 already is one, so no padding
    // is added at this width.
    const size_t rowBytes = (size_t(kWidth) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> data(rowBytes * kHeight, 0);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* d = &data[size_t(y) * rowBytes + size_t(x) * 3];
        // The shifts leave noise of 0 to 15, 0 to 63 and 0 to 7 in the three channels; the sums
        // wrap at 256.
        d[0] = uint8_t(x + (seed >> 28));
        d[1] = uint8_t(y + (seed >> 26));
        d[2] = uint8_t((x ^ y) + (seed >> 29));
      }
    std::vector<uint8_t> file = Headers(24, 0, 0, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return WriteFile("vantrel_bench_4000x3000_rgb24.bmp", file);
  }();
  return path;
}

// Flat bands that code as runs beside noisy areas that code as absolute runs.
const std::string& Rle8File() {
  static const std::string path = [] {
    std::vector<uint8_t> data;
    std::vector<uint8_t> row(kWidth);
    uint32_t seed = 777;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // A checkerboard of 500 x 300 areas: at x = 600, y = 100 the sum is 1 + 0, so the area is
        // noisy.
        if ((x / 500 + y / 300) % 2 == 0) {
          // The value changes every 64 columns, which keeps runs in flat areas to about 64 pixels.
          row[size_t(x)] = uint8_t(x / 64 + y / 100);
        } else {
          seed = seed * 1664525u + 1013904223u;
          row[size_t(x)] = uint8_t(seed >> 24);
        }
      }
      int x = 0;
      while (x < kWidth) {
        // The count is stored in one byte, hence the limit of 255. Rows are coded separately, so a
        // run stops at the row's end.
        int run = 1;
        while (x + run < kWidth && run < 255 && row[size_t(x + run)] == row[size_t(x)]) ++run;
        if (run >= 3) {
          data.push_back(uint8_t(run));
          data.push_back(row[size_t(x)]);
          x += run;
          continue;
        }
        // The literal stretch stops just before three equal pixels so that the next turn can code
        // them as a run. For 5 6 7 7 7 it takes 5 6, then a run of three 7s.
        int lit = 1;
        while (x + lit < kWidth && lit < 255 &&
               !(x + lit + 2 < kWidth && row[size_t(x + lit)] == row[size_t(x + lit + 1)] &&
                 row[size_t(x + lit)] == row[size_t(x + lit + 2)]))
          ++lit;
        // After a zero byte the values 0, 1 and 2 are escape codes, so an absolute run needs at
        // least 3 pixels. One or two are written as runs of length 1 instead.
        if (lit < 3) {
          for (int i = 0; i < lit; ++i) {
            data.push_back(1);
            data.push_back(row[size_t(x + i)]);
          }
        } else {
          data.push_back(0);
          data.push_back(uint8_t(lit));
          data.insert(data.end(), row.begin() + x, row.begin() + x + lit);
          // Absolute runs are padded to an even number of bytes, and the count leaves the pad out:
          // three pixels become 0, 3, a, b, c, 0.
          if (lit & 1) data.push_back(0);
        }
        x += lit;
      }
      data.push_back(0);
      // 0 0 ends a row; after the last row 0 1 ends the bitmap instead.
      data.push_back(y == kHeight - 1 ? 1 : 0);
    }
    // The headers come last because the data size is known only after coding.
    std::vector<uint8_t> file = Headers(8, 1, 256, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return WriteFile("vantrel_bench_4000x3000_rle8.bmp", file);
  }();
  return path;
}

void LoadOurs(benchmark::State& state, const std::string& file) {
  vantrel::TIEBitmap bitmap;
  vantrel::TImageIO io(&bitmap);
  for (auto _ : state) {
    io.LoadBMPFile(file);
    if (io.Aborting() || bitmap.Width() != kWidth) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(bitmap.RowPointer(kHeight / 2));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_Bmp24_Vantrel(benchmark::State& state) { LoadOurs(state, Rgb24File()); }
BENCHMARK(BM_Bmp24_Vantrel)->Unit(benchmark::kMillisecond);
void BM_BmpRle8_Vantrel(benchmark::State& state) { LoadOurs(state, Rle8File()); }
BENCHMARK(BM_BmpRle8_Vantrel)->Unit(benchmark::kMillisecond);

#ifdef VANTREL_HAVE_MAGICK
void LoadMagick(benchmark::State& state, const std::string& path) {
  // The prefix tells MagickCore which reader to use, so it need not detect the format.
  const std::string file = "bmp:" + path;
  MagickCoreGenesis("bench", MagickFalse);
  for (auto _ : state) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    // string::copy adds no terminator. The limit leaves room for the zero written on the next
    // line.
    file.copy(info->filename, MaxTextExtent - 1);
    info->filename[std::min(file.size(), size_t(MaxTextExtent - 1))] = '\0';
    Image* image = ReadImage(info, exception);
    if (!image || image->columns != size_t(kWidth)) state.SkipWithError("MagickCore load failed");
    // Image, info and exception are acquired and released in each pass, so that work is part of
    // the measured time.
    if (image) DestroyImage(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_Bmp24_MagickCore(benchmark::State& state) { LoadMagick(state, Rgb24File()); }
BENCHMARK(BM_Bmp24_MagickCore)->Unit(benchmark::kMillisecond);
void BM_BmpRle8_MagickCore(benchmark::State& state) { LoadMagick(state, Rle8File()); }
BENCHMARK(BM_BmpRle8_MagickCore)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
BENCHMARK_MAIN();
