// Drawing metafiles: the loader's whole path (size rules, canvas, record player, copy into the
// raster) at thumbnail, preview and large sizes, and the transparency pass that thumbnails add.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/metafile.h"

namespace {

using namespace vantrel;

// A seed that cannot be opened gives an empty vector and no error at this point.
std::vector<uint8_t> ReadSeed(const char* name) {
  std::ifstream in(std::string(VANTREL_SOURCE_DIR "/fuzz/seeds/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seed is read once before the loop, so file access is not timed. The benchmark argument is
// the requested width.
void Draw(benchmark::State& state, const char* seed, bool transparency) {
  const std::vector<uint8_t> bytes = ReadSeed(seed);
  TMetafileRequest request;
  // Just the width is set; the height keeps the request's default.
  request.Width = int(state.range(0));
  request.Transparency = transparency;
  for (auto _ : state) {
    // A new bitmap and parameter set in each pass keeps earlier results from being reused, and
    // puts their construction and release into the measured time.
    TIEBitmap bitmap;
    TIOParamsVals params;
    if (RasterizeMetafile(bytes, request, &bitmap, params) != TLoadOutcome::Done) state.SkipWithError("the metafile did not draw");
    benchmark::DoNotOptimize(bitmap.RowPointer(0));
  }
}

void BM_WmfShapes(benchmark::State& s) { Draw(s, "wmf/shapes.wmf", false); }
void BM_WmfText(benchmark::State& s) { Draw(s, "wmf/text.wmf", false); }
void BM_EmfShapes(benchmark::State& s) { Draw(s, "emf/shapes.emf", false); }
void BM_EmfBitmaps(benchmark::State& s) { Draw(s, "emf/bitmaps.emf", false); }
void BM_EmfShapesTransparent(benchmark::State& s) { Draw(s, "emf/shapes.emf", true); }

BENCHMARK(BM_WmfShapes)->Arg(120)->Arg(1024)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmfText)->Arg(120)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmfShapes)->Arg(120)->Arg(1024)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmfBitmaps)->Arg(120)->Arg(1024)->Unit(benchmark::kMillisecond);
// Uses the same seed and widths as BM_EmfShapes at 120 and 1024, so the difference between the two
// is the cost of the transparency pass.
BENCHMARK(BM_EmfShapesTransparent)->Arg(120)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
