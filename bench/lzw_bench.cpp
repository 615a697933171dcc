// LZW coding speed of a 1920 x 1080 8-bit image, ours against libgif doing the same work
// through its public API with memory output and input. Both decoders read the same coded
// data (ours, wrapped in a minimal GIF file for libgif); before timing, each side's output
// is checked against the other's decoder.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/gif/giflzw.h"

namespace {

using Bytes = std::vector<uint8_t>;
// One frame is 1920 * 1080 = 2,073,600 one-byte pixels. Both sizes need two bytes in a GIF header,
// low byte first.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The values double as the benchmark argument and as indexes into images[2] and done[2], so they
// must stay 0 and 1 unless those arrays change too.
enum Pattern { kNoise = 0, kPhoto = 1 };

Bytes MakeImage(Pattern pattern) {
  Bytes b(size_t(kWidth) * kHeight);
  // Fixed seeds make the pixels the same in each run, so timings and coded sizes can be compared
  // between runs.
  std::mt19937 rng(pattern == kNoise ? 1 : 7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t v;
      if (pattern == kNoise) {
        // Keeps the low 8 bits of each draw. Repeated strings are then rare, which gives LZW
        // little to shorten.
        v = uint8_t(rng());
      } else {
        // Smooth gradients with a little grain, like a reduced photograph.
        double d = 128 + 50 * std::sin(x * 0.013 + y * 0.007) + 40 * std::cos(y * 0.021 - x * 0.004) +
                   20 * std::sin((x + y) * 0.05) + int(rng() % 3) - 1;
        // The terms add up to between 128 - 110 - 1 = 17 and 128 + 110 + 1 = 239, so the clamp
        // matters only if an amplitude is raised.
        v = uint8_t(std::clamp(d, 0.0, 255.0));
      }
      b[size_t(y) * kWidth + size_t(x)] = v;
    }
  return b;
}

// Both images are built on the first call and live until the program ends. The benchmarks call
// this before their loops, so building them is not timed.
const Bytes& Image(Pattern p) {
  static const Bytes images[2] = {MakeImage(kNoise), MakeImage(kPhoto)};
  return images[p];
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "lzw_bench: %s\n", what);
  std::abort();
}

// ---- libgif through memory callbacks ----

int WriteToVector(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  // libgif compares this count with the one it passed and treats a difference as a write error.
  return len;
}

// Keeps pos <= size, so size - pos in the reader cannot wrap.
struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  // At the end of the data n becomes 0, and libgif sees a short read instead of bytes past the
  // buffer.
  const size_t n = std::min(size_t(len), in->size - in->pos);
  std::memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return int(n);
}

// GifMakeMapObject copies the colours, so the local array may go. The caller owns the map and
// releases it with GifFreeMapObject.
ColorMapObject* GreyMap() {
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  return GifMakeMapObject(256, colors);
}

// The map stays the caller's, because libgif stores its own copy; one map can therefore serve all
// passes of a loop. Clearing out keeps its capacity for the next pass.
void GiflibEncode(const Bytes& pixels, Bytes& out, ColorMapObject* map) {
  out.clear();
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  if (gif == nullptr) Die("EGifOpen failed");
  // libgif counts pixels rather than rows here, so the whole image goes through one EGifPutLine
  // call. The cast is needed because that function takes a non-const pointer.
  if (EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) != GIF_OK ||
      EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()), kWidth * kHeight) != GIF_OK)
    Die("libgif encoding failed");
  EGifCloseFile(gif, &err);
}

// pixels must already hold kWidth * kHeight bytes, since it is not resized here.
void GiflibDecode(const Bytes& file, Bytes& pixels) {
  MemoryInput in{file.data(), file.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadFromMemory, &err);
  if (gif == nullptr) Die("DGifOpen failed");
  GifRecordType type;
  // Skips to the first image descriptor. This relies on the file having no extension blocks, whose
  // contents would have to be read before asking for the next record type.
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) Die("DGifGetRecordType failed");
  } while (type != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK || DGifGetLine(gif, pixels.data(), kWidth * kHeight) != GIF_OK)
    Die("libgif decoding failed");
  DGifCloseFile(gif, &err);
}

// A one-image GIF file around LZW data (grey global palette, no extensions).
Bytes WrapInGif(const Bytes& lzw) {
  // In 0xF7 the top bit announces a global palette and the low three bits, 7, give it 2^(7+1) =
  // 256 entries. 1920 is stored as 0x80 0x07 and 1080 as 0x38 0x04.
  Bytes f = {'G', 'I', 'F', '8', '9', 'a', uint8_t(kWidth), uint8_t(kWidth >> 8), uint8_t(kHeight),
             uint8_t(kHeight >> 8), 0xF7, 0, 0};
  for (int i = 0; i < 256; ++i) f.insert(f.end(), 3, uint8_t(i));
  const uint8_t desc[10] = {0x2C, 0, 0, 0, 0, uint8_t(kWidth), uint8_t(kWidth >> 8), uint8_t(kHeight),
                            uint8_t(kHeight >> 8), 0};
  f.insert(f.end(), desc, desc + 10);
  // The LZW data must bring its own code size byte and closing empty block, as just the file
  // trailer is added after it.
  f.insert(f.end(), lzw.begin(), lzw.end());
  f.push_back(0x3B);
  return f;
}

// The LZW data of a file that libgif wrote: after the header, the global palette and the
// image descriptor (it writes no extensions here).
Bytes LzwOfGiflibFile(const Bytes& file) {
  // 6 signature bytes plus 7 screen descriptor bytes. With 256 colours the palette adds 3 << 8 =
  // 768, so the image descriptor is expected at 781.
  size_t pos = 13;
  if (file[10] & 0x80) pos += size_t(3) << ((file[10] & 7) + 1);
  if (file.at(pos) != 0x2C) Die("unexpected libgif layout");
  // Skips the 10 descriptor bytes, so the result starts with the code size byte. The trailer byte
  // 0x3B stays at the end, after the empty block.
  return Bytes(file.begin() + int64_t(pos + 10), file.end());
}

Bytes OurEncode(const Bytes& pixels) {
  vantrel::TIEMemoryStream s;
  vantrel::LzwEncodeImage(s, kHeight, kWidth, false, pixels.data(), 8);
  return s.Bytes();
}

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the flags limit the check to one per pattern.
void CrossCheck(Pattern p) {
  static bool done[2] = {false, false};
  if (done[p]) return;
  done[p] = true;
  const Bytes& px = Image(p);
  Bytes decoded(px.size());
  GiflibDecode(WrapInGif(OurEncode(px)), decoded);
  if (decoded != px) Die("libgif does not read our coding back");
  ColorMapObject* map = GreyMap();
  Bytes theirs;
  GiflibEncode(px, theirs, map);
  GifFreeMapObject(map);
  const Bytes lzw = LzwOfGiflibFile(theirs);
  vantrel::TIEMemoryStream s(lzw.data(), lzw.size());
  // After the first check the buffer already equals the image. Without clearing it, a decoder that
  // wrote nothing would pass.
  std::fill(decoded.begin(), decoded.end(), 0);
  vantrel::LzwDecodeImage(s, kHeight, kWidth, false, decoded.data());
  if (decoded != px) Die("we do not read libgif's coding back");
}

// ---- benchmarks ----

void BM_Encode_Ours(benchmark::State& state) {
  const Pattern p = Pattern(state.range(0));
  CrossCheck(p);
  const Bytes& px = Image(p);
  vantrel::TIEMemoryStream s;
  for (auto _ : state) {
    // Rewinding lets each pass write over the previous coding instead of appending to it. It also
    // makes the final position the length of one coding, which the counter below reports.
    s.SetPosition(0);
    vantrel::LzwEncodeImage(s, kHeight, kWidth, false, px.data(), 8);
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
  state.counters["coded_bytes"] = double(s.Position());
}

void BM_Encode_Giflib(benchmark::State& state) {
  const Pattern p = Pattern(state.range(0));
  CrossCheck(p);
  const Bytes& px = Image(p);
  ColorMapObject* map = GreyMap();
  Bytes out;
  // Codes have at most 12 bits, so even one code per pixel needs about 1.5 bytes plus block
  // lengths. Twice the pixel count keeps the vector from growing while timed.
  out.reserve(px.size() * 2);
  for (auto _ : state) {
    GiflibEncode(px, out, map);
    benchmark::DoNotOptimize(out.data());
  }
  GifFreeMapObject(map);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
  // This size includes the file framing: 13 + 768 + 10 + 1 = 792 bytes more than the bare LZW
  // data.
  state.counters["coded_bytes"] = double(out.size());
}

void BM_Decode_Ours(benchmark::State& state) {
  const Pattern p = Pattern(state.range(0));
  CrossCheck(p);
  const Bytes lzw = OurEncode(Image(p));
  Bytes pixels(Image(p).size());
  vantrel::TIEMemoryStream s(lzw.data(), lzw.size());
  for (auto _ : state) {
    // Without the rewind the second pass would start where the first stopped reading.
    s.SetPosition(0);
    vantrel::LzwDecodeImage(s, kHeight, kWidth, false, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_Decode_Giflib(benchmark::State& state) {
  const Pattern p = Pattern(state.range(0));
  CrossCheck(p);
  // Wraps the same coding that BM_Decode_Ours reads, so the two decoders differ in code and not in
  // input. The small header and palette are parsed again in each timed pass.
  const Bytes file = WrapInGif(OurEncode(Image(p)));
  Bytes pixels(Image(p).size());
  for (auto _ : state) {
    GiflibDecode(file, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// Argument 0: noise, 1: photo-like.
BENCHMARK(BM_Encode_Ours)->Arg(kNoise)->Arg(kPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Giflib)->Arg(kNoise)->Arg(kPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Ours)->Arg(kNoise)->Arg(kPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Giflib)->Arg(kNoise)->Arg(kPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
