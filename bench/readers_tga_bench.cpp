// Loading a 4000 x 3000 24-bit run-length TGA: our reader (through the load protocol) against
// MagickCore's reader when that peer is available. The file is generated once into /tmp: flat
// bands that code as runs beside noisy areas that code as raw packets.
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
// Guards the MagickCore benchmark below; without the header our reader is measured alone.
#define VANTREL_HAVE_MAGICK 1
#endif

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// The top bit marks a run and the low seven bits hold count - 1, so count must be 1 to 128. A run
// of 5 is 0x84 and one pixel, 4 bytes; 5 raw pixels are 0x04 and 15 bytes.
void AppendPacket(std::vector<uint8_t>& out, const std::vector<uint8_t>& px, size_t first, size_t count, bool run) {
  out.push_back(uint8_t((run ? 0x80 : 0) | (count - 1)));
  const size_t n = run ? 3 : count * 3;
  out.insert(out.end(), px.begin() + ptrdiff_t(first * 3), px.begin() + ptrdiff_t(first * 3 + n));
}

std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out;
  const size_t n = px.size() / 3;
  // Compares whole pixels, because a packet counts pixels and not bytes.
  auto same = [&](size_t a, size_t b) { return px[a * 3] == px[b * 3] && px[a * 3 + 1] == px[b * 3 + 1] && px[a * 3 + 2] == px[b * 3 + 2]; };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    // Two equal pixels already pay off as a run: 1 + 3 = 4 bytes against 6 bytes of raw pixel
    // data.
    if (run > 1) {
      AppendPacket(out, px, i, run, true);
      i += run;
      continue;
    }
    // The pixel at i is known to differ from its successor, so it starts a raw packet. The packet
    // ends before the next equal pair: A B C C gives a raw packet of two and then a run of two.
    size_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
    AppendPacket(out, px, i, lit, false);
    i += lit;
  }
  return out;
}

const std::string& TestFile() {
  // Runs on the first call and keeps the path, so later calls neither generate nor write the file
  // again.
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "vantrel_bench_4000x3000_rle24.tga").string();
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* d = &px[(size_t(y) * kWidth + size_t(x)) * 3];
        // Alternates flat and noisy areas of 500 x 300 pixels, so both kinds of packet occur many
        // times.
        if ((x / 500 + y / 300) % 2 == 0) {
          // The flat colour changes every 64 columns and every 32 rows, which holds runs to about
          // 64 pixels. The products exceed 255 further on (62 * 9 = 558) and wrap in the cast.
          d[0] = uint8_t(x / 64 * 9);
          d[1] = uint8_t(y / 32 * 5);
          d[2] = 200;
        } else {
          seed = seed * 1664525u + 1013904223u;
          d[0] = uint8_t(x + (seed >> 28));
          d[1] = uint8_t(y + (seed >> 26));
          d[2] = uint8_t((x ^ y) + (seed >> 29));
        }
      }
    // The fields left at zero mean no image ID, no colour map, and an origin at the bottom left.
    std::vector<uint8_t> file(18, 0);
    file[2] = 10;  // run-length true colour
    // Sizes are stored low byte first: 4000 is 0xA0 0x0F and 3000 is 0xB8 0x0B.
    file[12] = uint8_t(kWidth);
    file[13] = uint8_t(kWidth >> 8);
    file[14] = uint8_t(kHeight);
    file[15] = uint8_t(kHeight >> 8);
    file[16] = 24;
    const std::vector<uint8_t> data = EncodeRle(px);
    file.insert(file.end(), data.begin(), data.end());
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_TgaRle24_Vantrel(benchmark::State& state) {
  // Fetched before the loop, so generating the file is not timed.
  const std::string& file = TestFile();
  vantrel::TIEBitmap bitmap;
  vantrel::TImageIO io(&bitmap);
  for (auto _ : state) {
    io.LoadTGAFile(file);
    if (io.Aborting() || bitmap.Width() != kWidth) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(bitmap.RowPointer(kHeight / 2));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_TgaRle24_Vantrel)->Unit(benchmark::kMillisecond);

#ifdef VANTREL_HAVE_MAGICK
void BM_TgaRle24_MagickCore(benchmark::State& state) {
  // TGA has no signature at its start to detect, so the prefix names the reader.
  const std::string file = "tga:" + TestFile();
  MagickCoreGenesis("bench", MagickFalse);
  for (auto _ : state) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    // copy writes no terminator; the next line adds it, and the limit keeps a byte free for it.
    file.copy(info->filename, MaxTextExtent - 1);
    info->filename[std::min(file.size(), size_t(MaxTextExtent - 1))] = '\0';
    Image* image = ReadImage(info, exception);
    if (!image || image->columns != size_t(kWidth)) state.SkipWithError("MagickCore load failed");
    // Releasing the objects in each pass keeps memory level over many iterations and counts
    // towards the time.
    if (image) DestroyImage(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_TgaRle24_MagickCore)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
