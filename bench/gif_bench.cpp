// GIF codec speed: quantising and writing single frames, and reading back an animation with
// every frame composed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "imaging/gif/gif_assembler.h"
#include "imaging/gif/gif_insert.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/gif/gif_writer.h"

using namespace vantrel;

namespace {

// Smooth gradients with hashed noise: many distinct colours, like a photograph.
std::unique_ptr<TIEBitmap> PhotoLike(int w, int h, uint32_t seed) {
  auto bmp = std::make_unique<TIEBitmap>(w, h, ie24RGB);
  for (int y = 0; y < h; ++y) {
    // The cast relies on the bitmap being created as ie24RGB, with three bytes per pixel.
    auto* row = reinterpret_cast<TBGR*>(bmp->RowPointer(y));
    for (int x = 0; x < w; ++x) {
      // The noise is a hash of position and seed rather than a random generator, so the same seed
      // gives the same picture in every run and timings stay comparable.
      uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      v ^= v >> 15;
      // The low five bits give a noise between -16 and 15.
      const int noise = int(v & 31) - 16;
      auto clamp = [](int c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
      // Dividing by w - 1 and h - 1 makes the gradients reach 255 at the far edge, and needs both
      // sizes to be at least 2. Noise can leave the byte range, for example 255 + 10 = 265, hence
      // the clamp. The third value moves by 97 modulo 256 from pixel to pixel, which adds many
      // colours.
      row[x] = TBGR{clamp(x * 255 / (w - 1) + noise), clamp(y * 255 / (h - 1) + noise / 2),
                    clamp(int((x + y + seed * 7) * 97 % 256) - noise)};
    }
  }
  return bmp;
}

size_t WriteOnce(TIEBitmap& image, int sampleBits) {
  TIOParamsVals params;
  params.SampleBits = sampleBits;
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  // The record holds only a pointer to the flag, so the flag must outlive the WriteGif call.
  progress.aborting = &aborting;
  TIEMemoryStream out;
  WriteGif(out, image, params, progress);
  return out.Bytes().size();
}

// 640 x 360, 256 colours: the neural-net quantizer.
void BM_WritePhoto640x360Neural256(benchmark::State& state) {
  // Built before the loop, so only the writing is timed.
  auto image = PhotoLike(640, 360, 1);
  for (auto _ : state) benchmark::DoNotOptimize(WriteOnce(*image, 8));
  // Items are pixels, 230,400 per iteration, which makes the rate comparable between picture
  // sizes.
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 360);
}
BENCHMARK(BM_WritePhoto640x360Neural256)->Unit(benchmark::kMillisecond);

// 160 x 120, 64 colours: the standard quantizer.
void BM_Write160x120Standard64(benchmark::State& state) {
  auto image = PhotoLike(160, 120, 2);
  for (auto _ : state) benchmark::DoNotOptimize(WriteOnce(*image, 6));
  state.SetItemsProcessed(int64_t(state.iterations()) * 160 * 120);
}
BENCHMARK(BM_Write160x120Standard64)->Unit(benchmark::kMillisecond);

// A 60-frame 160 x 120 animation: moving photo-like frames, every third with transparency.
const std::vector<uint8_t>& Animation60() {
  // Built once, on the first call, and shared by both read benchmarks; they call this before their
  // timed loops, so the building is not measured.
  static const std::vector<uint8_t> bytes = [] {
    TIEMemoryStream out;
    TGifAssembler gif(out);
    TIOParamsVals params;
    params.GifScreenWidth = 160;
    params.GifScreenHeight = 120;
    std::atomic<bool> aborting{false};
    ProgressRecord progress;
    progress.aborting = &aborting;
    for (int i = 0; i < 60; ++i) {
      auto frame = PhotoLike(160, 120, uint32_t(i + 10));
      // Frames 2, 5, 8 and so on, 20 in all, get a fully transparent band 40 rows high.
      if (i % 3 == 2)
        for (int y = 40; y < 80; ++y)
          for (int x = 0; x < 160; ++x) frame->SetAlphaAt(x, y, 0);
      params.GifDisposal = i % 3 == 2 ? 1 : 2;
      // The first frame is written as a complete GIF and starts the assembler; each later one is
      // coded as an insert and appended. The same params serve all frames, so the screen size
      // carries over.
      if (i == 0) {
        TIEMemoryStream first;
        WriteGif(first, *frame, params, progress);
        gif.Begin(std::move(first.Bytes()), params.GifComments);
      } else {
        GrowGifScreenToFit(frame->Width(), frame->Height(), params);
        std::vector<uint8_t> coded;
        // A frame that fails to code is skipped, which leaves the file short of 60 frames; the
        // compose benchmark checks for that count.
        if (CodeInsertedGifFrame(*frame, params, coded)) gif.Append(coded);
        gif.GrowScreen(params.GifScreenWidth, params.GifScreenHeight);
      }
    }
    // The bytes are taken only after Finish has completed the file.
    gif.Finish();
    return out.Bytes();
  }();
  return bytes;
}

// One pass composing frames 0..59 (what loading the last frame costs).
void BM_ReadAnimation60ComposeAll(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation60();
  for (auto _ : state) {
    TIEBitmap image;
    TImageIO io(&image);
    // Frame indexes start at 0, so 59 is the last of 60.
    io.Params().SetFrameIndex(59);
    TIEMemoryStream s(file.data(), file.size());
    io.LoadGifStream(s);
    if (io.Aborting() || io.Params().FrameCount != 60) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.RowPointer(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_ReadAnimation60ComposeAll)->Unit(benchmark::kMillisecond);

// Every frame loaded on its own, as playback and export ask for them.
void BM_ReadAnimation60EachFrame(benchmark::State& state) {
  const std::vector<uint8_t>& file = Animation60();
  for (auto _ : state) {
    // A fresh bitmap and TImageIO for each index, so neither object carries a composed frame over
    // to the next load.
    for (int i = 0; i < 60; ++i) {
      TIEBitmap image;
      TImageIO io(&image);
      io.Params().SetFrameIndex(i);
      TIEMemoryStream s(file.data(), file.size());
      io.LoadGifStream(s);
      benchmark::DoNotOptimize(image.RowPointer(0));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_ReadAnimation60EachFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
