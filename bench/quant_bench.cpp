// Quantizer cost per GIF frame: palette build plus one lookup per pixel, as the GIF writer
// does it. 640 x 360 with 256 colours goes through the neural net, 160 x 120 with 64 colours
// through the standard quantizer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/quant/neurquant.h"
#include "imaging/quant/quantizer.h"
#include "imaging/quant/stdquant.h"

namespace {

using namespace vantrel;

// A frame with smooth gradients and noise: far more distinct colours than any palette.
std::unique_ptr<TIEBitmap> MakeFrame(int width, int height) {
  auto bmp = std::make_unique<TIEBitmap>(width, height, ie24RGB);
  // The fixed start value gives the same frame in each run.
  uint32_t h = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bmp->RowPointer(y);
    for (int x = 0; x < width; ++x) {
      h = h * 1664525u + 1013904223u;
      // The top five bits give 0 to 31, so the noise runs from -16 to 15. The high bits are used
      // because the low bits of such a generator repeat after short periods.
      const int noise = int(h >> 27) - 16;
      // Without the clamp, noise at the edges of a gradient would wrap: -16 at x = 0 would become
      // 240 instead of 0.
      auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[x * 3] = clamp(x * 255 / width + noise);
      row[x * 3 + 1] = clamp(y * 255 / height + noise);
      row[x * 3 + 2] = clamp(((x ^ y) & 255) - noise);
    }
  }
  return bmp;
}

// out must already have room for width * height indexes, because k is not checked against its
// size.
void MapFrame(const TIEQuantizer& q, const TIEBitmap& frame, std::vector<uint8_t>& out) {
  size_t k = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    const uint8_t* p = frame.RowPointer(y);
    // The three bytes are packed with the first one lowest: 10, 20, 30 become 10 + 20 * 256 + 30 *
    // 65536 = 1971210.
    for (int x = 0; x < frame.Width(); ++x, p += 3)
      out[k++] = uint8_t(q.PaletteIndexOf(int32_t(p[0] | (p[1] << 8) | (p[2] << 16))));
  }
}

void FrameThroughQuantizer(benchmark::State& state, int width, int height, int colours) {
  auto frame = MakeFrame(width, height);
  std::vector<TBGR> palette(256);
  std::vector<uint8_t> indexes(size_t(width) * size_t(height));
  for (auto _ : state) {
    // Built inside the loop, so each pass pays for a new palette as well as the lookups. The
    // palette buffer has 256 entries even when 64 colours are asked for.
    TIEQuantizer q(*frame, palette.data(), 255, colours);
    MapFrame(q, *frame, indexes);
    benchmark::DoNotOptimize(indexes.data());
  }
  // Counting pixels as items makes the rates of the two frame sizes comparable.
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void BM_Frame640x360Neural256(benchmark::State& state) { FrameThroughQuantizer(state, 640, 360, 256); }
void BM_Frame160x120Standard64(benchmark::State& state) { FrameThroughQuantizer(state, 160, 120, 64); }

// The two halves of the neural case on their own.
void BM_NeuralBuild640x360(benchmark::State& state) {
  auto frame = MakeFrame(640, 360);
  std::vector<TBGR> palette(256);
  for (auto _ : state) benchmark::DoNotOptimize(NeuralBuild(*frame, palette.data(), 256, -1));
}

void BM_NeuralLookup640x360(benchmark::State& state) {
  auto frame = MakeFrame(640, 360);
  std::vector<TBGR> palette(256);
  // The net is built once outside the loop, so lookups alone are timed.
  auto net = NeuralBuild(*frame, palette.data(), 256, -1);
  for (auto _ : state) {
    // Adding up the results keeps the compiler from dropping the lookups. With indexes below 256
    // the sum stays under 230,400 * 256, about 59 million, which fits an int.
    int sum = 0;
    for (int y = 0; y < frame->Height(); ++y) {
      const uint8_t* p = frame->RowPointer(y);
      for (int x = 0; x < frame->Width(); ++x, p += 3) sum += NeuralLookup(*net, p[0] | (p[1] << 8) | (p[2] << 16));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 640 * 360);
}

}  // namespace

BENCHMARK(BM_Frame640x360Neural256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame160x120Standard64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NeuralBuild640x360)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NeuralLookup640x360)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
