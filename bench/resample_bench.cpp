// Resampling cost per exported frame: the two-pass fixed-point scaler on 24-bit frames, alone
// and as frame preparation calls it (with its undo step), plus an enlargement.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "imaging/core/bitmap.h"
#include "imaging/proc/imageproc.h"

namespace {

using namespace vantrel;

std::unique_ptr<TIEBitmap> MakeFrame(int width, int height) {
  auto bmp = std::make_unique<TIEBitmap>(width, height, ie24RGB);
  uint32_t h = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bmp->RowPointer(y);
    for (int x = 0; x < width * 3; ++x) {
      h = h * 1664525u + 1013904223u;
      row[x] = uint8_t((x + y) / 4 + (h >> 29));
    }
  }
  return bmp;
}

void Scale(benchmark::State& state, int w1, int h1, int w2, int h2) {
  auto src = MakeFrame(w1, h1);
  TIEBitmap dst(w2, h2, ie24RGB);
  for (auto _ : state) {
    ResampleRaster(*src, dst, rfFastLinear);
    benchmark::DoNotOptimize(dst.RowPointer(0));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w1) * h1);
}

void BM_FastLinear1920x1080To640x360(benchmark::State& state) { Scale(state, 1920, 1080, 640, 360); }
void BM_FastLinear640x360To320x180(benchmark::State& state) { Scale(state, 640, 360, 320, 180); }
// A ratio that is not a whole number (2.4): windows with fractional edge pixels.
void BM_FastLinear1920x1080To800x450(benchmark::State& state) { Scale(state, 1920, 1080, 800, 450); }
// Only the height changes.
void BM_FastLinear640x360To640x270(benchmark::State& state) { Scale(state, 640, 360, 640, 270); }
void BM_FastLinear320x180To640x360(benchmark::State& state) { Scale(state, 320, 180, 640, 360); }

// Resample as frame preparation runs it: undo copy, scale into a new raster, copy back.
void BM_ProcResample1920x1080To640x360(benchmark::State& state) {
  auto src = MakeFrame(1920, 1080);
  TIEBitmap bmp;
  TImageProc proc(&bmp);
  proc.SetAutoUndo(true);
  for (auto _ : state) {
    state.PauseTiming();
    bmp.CopyFrom(*src);
    proc.ClearUndo();
    state.ResumeTiming();
    proc.Resample(640, 360, rfFastLinear);
    benchmark::DoNotOptimize(bmp.RowPointer(0));
  }
}

}  // namespace

BENCHMARK(BM_FastLinear1920x1080To640x360)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastLinear640x360To320x180)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FastLinear1920x1080To800x450)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastLinear640x360To640x270)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FastLinear320x180To640x360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcResample1920x1080To640x360)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
