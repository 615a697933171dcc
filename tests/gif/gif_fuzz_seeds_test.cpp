// Writes the seeds of the gif_read and gif_insert fuzz targets (fuzz/seeds/<name>/) from the
// fixtures the tests use. Runs only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_gif --gtest_filter='*FuzzSeeds*'
// Every seed is also checked to load, so that a seed that stops reaching the decoder is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gif/gif_fixtures.h"
#include "imaging/core/imageio.h"
#include "imaging/gif/gif_assembler.h"
#include "imaging/gif/gif_insert.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/gif/gif_writer.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Builds small GIF files in memory, loads each one and, when asked, stores it in a folder per
// target. Seeds() collects them from three sources: block sequences put together with GifBytes,
// single pictures saved through Written, and the three-frame file from Animation. Because the
// target is part of the output path, photo.gif and animation.gif can appear under both targets
// without overwriting each other.
struct Seed {
  const char* target;
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Written(TIEBitmap& image, int sampleBits, bool interlaced) {
  TImageIO io(&image);
  io.Params().SampleBits = sampleBits;
  io.Params().GifInterlaced = interlaced;
  io.Params().GifComments = {"seed"};
  TIEMemoryStream s;
  io.SaveGifStream(s);
  return s.Bytes();
}

// Inserts a further frame into the animation as InsertGifFrame would.
void AppendInserted(TGifAssembler& gif, TIEBitmap& image, TIOParamsVals& params) {
  // Must come first: it updates the screen size in params from GifLeft, GifTop and the image size,
  // and the GrowScreen call below hands that size to the assembler.
  GrowGifScreenToFit(image.Width(), image.Height(), params);
  std::vector<uint8_t> frame;
  if (CodeInsertedGifFrame(image, params, frame)) gif.Append(frame);
  gif.GrowScreen(params.GifScreenWidth, params.GifScreenHeight);
}

// One params record serves all three frames, so a setting stays in force until it is assigned
// again.
std::vector<uint8_t> Animation() {
  TIEMemoryStream out;
  TGifAssembler gif(out);
  TIOParamsVals params;
  std::atomic<bool> aborting{false};
  ProgressRecord p;
  p.aborting = &aborting;
  auto a = MakePhoto(12, 8, 3);
  TIEMemoryStream first;
  WriteGif(first, *a, params, p);
  // The assembler starts from a complete one-frame file. Its bytes are moved out, so `first` must
  // not be read afterwards.
  gif.Begin(std::move(first.Bytes()), params.GifComments);
  // A two-colour checkerboard to suit SampleBits 1: (1, 0) gives 1 and is white, (1, 1) gives 0
  // and is black, and that black pixel is then made transparent.
  auto b = MakeRgb(5, 4, [](int x, int y) { return (x ^ y) & 1 ? TBGR{255, 255, 255} : TBGR{0, 0, 0}; });
  b->SetAlphaAt(1, 1, 0);
  params.GifLeft = 6;
  params.GifTop = 3;
  params.SampleBits = 1;
  params.GifDisposal = 3;
  AppendInserted(gif, *b, params);
  // Back to the origin: with the offsets 6 and 3 still set, the 12 x 8 picture would reach 18 x 11
  // and enlarge the screen.
  params.GifLeft = 0;
  params.GifTop = 0;
  params.SampleBits = 4;
  params.GifDisposal = 2;
  auto c = MakePhoto(12, 8, 4);
  AppendInserted(gif, *c, params);
  gif.Finish();
  return out.Bytes();
}

std::vector<Seed> Seeds() {
  // TBGR lists blue first, so these are red, green, blue and yellow. Four entries are needed
  // because the seeds use indices up to 3.
  const std::vector<TBGR> pal{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};
  const std::vector<TBGR> bw{{0, 0, 0}, {255, 255, 255}};
  auto photo = MakePhoto(16, 12);
  std::vector<Seed> seeds = {
      {"gif_read", "disposal.gif",
       GifBytes()
           .Header(6, 4, pal, 3)
           .Control(1, false, 0, 10)
           .Image(0, 0, 6, 4, std::vector<uint8_t>(24, 0))
           .Control(2)
           .Image(1, 1, 2, 2, {1, 1, 1, 1})
           .Control(3, true, 3, 30)
           .Image(0, 0, 6, 4, Indices(6, 4, [](int x, int y) { return x == y ? 2 : 3; }))
           .Comment({"c", ""})
           .Trailer()
           .bytes()},
      {"gif_read", "bw9.gif", GifBytes().Header(9, 2, bw).Image(0, 0, 9, 2, Indices(9, 2, [](int x, int) { return x & 1; })).Trailer().bytes()},
      {"gif_read", "no_table_interlaced.gif",
       GifBytes().Header(3, 9, {}, 0, "GIF87a", 2).Image(0, 0, 3, 9, Indices(3, 9, [](int x, int y) { return (x + y) % 4; }), {}, 0, true).Trailer().bytes()},
      {"gif_read", "local_tables.gif",
       GifBytes().Header(4, 4, pal).Image(0, 0, 4, 4, std::vector<uint8_t>(16, 2)).Image(2, 2, 4, 4, std::vector<uint8_t>(16, 1), bw).bytes()},
      {"gif_read", "photo.gif", Written(*photo, 8, false)},
      {"gif_read", "photo_interlaced_4bit.gif", Written(*photo, 4, true)},
      {"gif_read", "animation.gif", Animation()},
      {"gif_insert", "photo.gif", Written(*photo, 8, false)},
      {"gif_insert", "animation.gif", Animation()},
      {"gif_insert", "gce_first.gif", GifBytes().Header(2, 1, pal).Control(1).Image(0, 0, 2, 1, {0, 1}).Comment({"x"}).Trailer().bytes()},
      {"gif_insert", "gif87a_no_trailer.gif", GifBytes().Header(2, 1, bw, 0, "GIF87a").Image(0, 0, 2, 1, {0, 1}).bytes()},
  };
  return seeds;
}

TEST(GifFuzzSeeds, SeedsLoadAndAreWrittenOnRequest) {
  const char* target = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  // A new image and TImageIO for each seed keep an abort in one load from showing up in the next.
  for (const Seed& s : Seeds()) {
    TIEBitmap image;
    TImageIO io(&image);
    TIEMemoryStream stream(s.bytes.data(), s.bytes.size());
    io.LoadGifStream(stream);
    EXPECT_FALSE(io.Aborting()) << s.name;
    EXPECT_LT(s.bytes.size(), 4096u) << s.name;
    if (target) {
      // Without the variable, target is null and the test only checks loading.
      const std::filesystem::path dir = std::filesystem::path(target) / s.target;
      std::filesystem::create_directories(dir);
      WriteFileBytes(dir / s.name, s.bytes);
    }
  }
}

}  // namespace
}  // namespace vantrel::test
