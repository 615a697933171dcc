// Broken and hostile documents: headers, PackBits rows, truncation, sizes and counts that the
// data cannot back, and what the reader does not decode.
#include <gtest/gtest.h>

#include <chrono>

#include "psd_fixtures.h"

namespace vantrel::test {
namespace {

PsdSpec Rgb8(int w, int h) {
  PsdSpec s;
  s.width = w;
  s.height = h;
  s.planes = {Plane(w, h, 8, [](int x, int) { return 100 + x; }), Plane(w, h, 8, [](int, int y) { return 50 + y; }),
              FlatPlane(w, h, 8, 9)};
  return s;
}

TEST(PsdHostile, BadHeadersFailBeforeAnythingIsAllocated) {
  struct Case {
    const char* name;
    size_t offset;
    Bytes bytes;
  };
  const Case cases[] = {
      {"signature", 0, {'8', 'B', 'P', 'B'}},
      {"version 0", 4, {0, 0}},
      {"version 3", 4, {0, 3}},
      {"no channels", 12, {0, 0}},
      {"25 channels", 12, {0, 25}},
      {"height beyond int", 14, {0x80, 0, 0, 0}},
      {"width beyond int", 18, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"depth 0", 22, {0, 0}},
      {"depth 33", 22, {0, 33}},
      {"mode 10", 24, {0, 10}},
  };
  const Bytes good = MakePsd(Rgb8(2, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + std::ptrdiff_t(c.offset));
    EXPECT_TRUE(RunPsd(file, {.paramsOnly = true})->aborted);
    auto d = RunPsd(file);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->params.PsdFailure, TPsdFailure::BadHeader);
    EXPECT_EQ(d->outcome, TLoadOutcome::BadHeader);
    EXPECT_FALSE(d->bitmap.HasPixels());
  }
  for (size_t n : {size_t(0), size_t(4), size_t(25)}) {
    EXPECT_TRUE(RunPsd(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)), {.paramsOnly = true})->aborted) << n;
  }
}

TEST(PsdHostile, ClaimedSizesNeedDataBehindThem) {
  // 30000 x 30000 RGB claimed by a file of a hundred bytes: the record, but no raster.
  PsdSpec s = Rgb8(1, 1);
  s.width = s.height = 30000;
  const Bytes file = MakePsd(s);
  auto p = RunPsd(file, {.paramsOnly = true});
  EXPECT_FALSE(p->aborted);
  EXPECT_EQ(p->params.ImageWidth, 30000);
  auto d = RunPsd(file);
  EXPECT_TRUE(d->aborted);
  EXPECT_EQ(d->outcome, TLoadOutcome::Truncated);
  EXPECT_FALSE(d->bitmap.HasPixels());

  // Zero sides describe nothing to load.
  s.width = 0;
  EXPECT_FALSE(RunPsd(MakePsd(s), {.paramsOnly = true})->aborted);
  EXPECT_EQ(RunPsd(MakePsd(s))->outcome, TLoadOutcome::Truncated);

  // Section lengths beyond the end of the file: the record is still read, a load fails.
  PsdSpec longMode = Rgb8(2, 2);
  Bytes cut = MakePsd(longMode);
  cut[26] = cut[27] = cut[28] = cut[29] = 0xFF;
  EXPECT_FALSE(RunPsd(cut, {.paramsOnly = true})->aborted);
  EXPECT_EQ(RunPsd(cut)->outcome, TLoadOutcome::Truncated);
}

TEST(PsdHostile, PackBitsRowsAreBoundedByTheirCountsAndTheRow) {
  // Grey, 5 wide, 3 rows.
  const Bytes rows[] = {
      {0x80, 0x02, 10, 20, 30, 0x80, 0xFF, 40},  // -128 is skipped; a repeat of 2
      {0xF9, 7, 0x00, 99},                       // a repeat of 8 fills the row; the rest is dropped
      {0x05, 1, 2},                              // a literal of 6 with only 2 bytes in the count
  };
  PsdSpec s;
  s.width = 5;
  s.height = 3;
  s.mode = 1;
  s.channels = 1;
  Be16(s.compositeOverride, 1);
  for (const Bytes& r : rows) Be16(s.compositeOverride, int(r.size()));
  for (const Bytes& r : rows) Append(s.compositeOverride, r);
  auto d = RunPsd(MakePsd(s), {.native = true});
  ASSERT_FALSE(d->aborted);
  const int want[3][5] = {{10, 20, 30, 40, 40}, {7, 7, 7, 7, 7}, {1, 2, 0, 0, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d->bitmap.ByteAt(x, y), want[y][x]) << x << "," << y;

  // Counts claiming more than the file holds: the rows past the end are zero.
  PsdSpec big = s;
  big.compositeOverride.clear();
  Be16(big.compositeOverride, 1);
  for (int c : {2, 60000, 60000}) Be16(big.compositeOverride, c);
  Append(big.compositeOverride, {0xFC, 33, 0x01, 5});
  auto t = RunPsd(MakePsd(big), {.native = true});
  ASSERT_FALSE(t->aborted);
  EXPECT_EQ(t->bitmap.ByteAt(4, 0), 33);
  EXPECT_EQ(t->bitmap.ByteAt(0, 1), 5);  // the second row starts after the first row's count
  EXPECT_EQ(t->bitmap.ByteAt(1, 1), 0);
  EXPECT_EQ(t->bitmap.ByteAt(0, 2), 0);

  // The count table itself cut short.
  PsdSpec table = s;
  table.compositeOverride = {0, 1, 0, 4};
  auto tt = RunPsd(MakePsd(table), {.native = true});
  ASSERT_FALSE(tt->aborted);
  EXPECT_EQ(tt->bitmap.ByteAt(0, 0), 0);
}

TEST(PsdHostile, TruncatedDataLeavesTheSameZeroRowsWhateverTheRasterHeld) {
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    PsdSpec s = Rgb8(8, 6);
    s.compression = compression;
    Bytes file = MakePsd(s);
    // Cut in the green channel: all of blue and the last rows of green are missing (raw rows
    // take 8 bytes, PackBits rows of one value 2).
    file.resize(file.size() - (compression == 0 ? 48 + 3 * 8 : 6 * 2 + 2 * 2));
    auto fresh = RunPsd(file);
    ASSERT_FALSE(fresh->aborted);

    // A reused raster of the same size and format holding other pixels gives the same result.
    PsdDecoded reused;
    ASSERT_TRUE(reused.bitmap.Reallocate(8, 6, ie24RGB));
    reused.bitmap.FillWith(0xAB);
    reused.bitmap.AlphaPlane().FillWith(3);
    TIEMemoryStream stream(file.data(), file.size());
    std::atomic<bool> aborting{false};
    ProgressRecord progress;
    progress.aborting = &aborting;
    ReadPsdStream(stream, reused.bitmap, reused.params, false, progress, nullptr);
    EXPECT_FALSE(reused.bitmap.HasAlphaPlane());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(Rgb(reused.bitmap, x, y), Rgb(fresh->bitmap, x, y)) << x << "," << y;
        EXPECT_EQ(Rgb(fresh->bitmap, x, y) >> 16, uint32_t(100 + x));  // red complete
        EXPECT_EQ(Rgb(fresh->bitmap, x, y) & 0xFF, 0u);                // blue never reached
      }
    EXPECT_EQ((Rgb(fresh->bitmap, 0, 2) >> 8) & 0xFF, 52u);
    EXPECT_EQ((Rgb(fresh->bitmap, 0, 5) >> 8) & 0xFF, 0u);
  }
}

TEST(PsdHostile, LayerSectionsCannotClaimWhatTheFileDoesNotHold) {
  const auto started = std::chrono::steady_clock::now();
  PsdSpec base = Rgb8(4, 4);
  PsdLayerSpec l;
  l.bottom = 4;
  l.right = 4;
  l.channels = {{-1, FlatPlane(4, 4, 8, 7)}};
  base.layers = {l};
  const Bytes good = MakePsd(base);
  const size_t section = 26 + 4 + 4;  // the layer section's length
  const size_t count = section + 8;
  const size_t rect = count + 2;

  struct Case {
    const char* name;
    size_t offset;
    Bytes bytes;
  };
  const Case cases[] = {
      {"count 32767", count, {0x7F, 0xFF}},
      {"count -32768", count, {0x80, 0x00}},
      {"rectangle of 2^30 squared", rect + 8, {0x40, 0, 0, 0, 0x40, 0, 0, 0}},
      {"inverted rectangle", rect, {0, 0, 0, 9, 0, 0, 0, 9}},
      {"65535 channels", rect + 16, {0xFF, 0xFF}},
      {"channel length 4 GiB", rect + 20, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"layer info beyond the file", section + 4, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"section beyond the file", section, {0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + std::ptrdiff_t(c.offset));
    for (bool loadLayers : {false, true}) {
      auto d = RunPsd(file, {.loadLayers = loadLayers});
      for (const TPsdLayer& layer : d->layers) {
        ASSERT_TRUE(layer.Bitmap);
        EXPECT_LE(uint64_t(layer.Bitmap->Width()) * uint64_t(layer.Bitmap->Height()), 4096u);
      }
    }
  }

  // Thousands of real layer records load, each bounded by its own data.
  PsdSpec many = Rgb8(4, 4);
  for (int i = 0; i < 3000; ++i) many.layers.push_back(l);
  auto d = RunPsd(MakePsd(many), {.loadLayers = true});
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(d->layers.size(), 3000u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(PsdHostile, WhatIsNotDecodedFailsInsteadOfPassingForAPicture) {
  struct Case {
    const char* name;
    int mode, depth, channels, compression;
    TPsdFailure why;
  };
  const Case cases[] = {
      {"zip composite", 3, 8, 3, 2, TPsdFailure::UnsupportedCompression},
      {"zip with prediction", 3, 8, 3, 3, TPsdFailure::UnsupportedCompression},
      {"RGB at 4 bits", 3, 4, 3, 0, TPsdFailure::UnsupportedLayout},
      {"RGB at 1 bit", 3, 1, 3, 0, TPsdFailure::UnsupportedLayout},
      {"bitmap at 8 bits", 0, 8, 1, 0, TPsdFailure::UnsupportedLayout},
      {"indexed at 16 bits", 2, 16, 1, 0, TPsdFailure::UnsupportedLayout},
      {"multichannel at 16 bits", 7, 16, 2, 0, TPsdFailure::UnsupportedLayout},
      {"CMYK at 32 bits", 4, 32, 4, 0, TPsdFailure::UnsupportedLayout},
      {"RGB with two channels", 3, 8, 2, 0, TPsdFailure::UnsupportedLayout},
      {"CMYK with three channels", 4, 8, 3, 0, TPsdFailure::UnsupportedLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsdSpec s;
    s.width = s.height = 2;
    s.mode = c.mode;
    s.depth = c.depth;
    s.channels = c.channels;
    s.compression = c.compression;
    for (int i = 0; i < c.channels; ++i) s.planes.push_back(FlatPlane(2, 2, c.depth == 16 ? 16 : 8, 1));
    const Bytes file = MakePsd(s);
    EXPECT_FALSE(RunPsd(file, {.paramsOnly = true})->aborted);
    auto d = RunPsd(file);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->params.PsdFailure, c.why);
    EXPECT_EQ(d->outcome, TLoadOutcome::Unsupported);
  }
  // A file that ends before its composite.
  PsdSpec s;
  s.compositeOverride = {0};
  auto cut = RunPsd(MakePsd(s));
  EXPECT_TRUE(cut->aborted);
  EXPECT_EQ(cut->params.PsdFailure, TPsdFailure::MissingComposite);
  EXPECT_EQ(cut->outcome, TLoadOutcome::Truncated);
}

}  // namespace
}  // namespace vantrel::test
