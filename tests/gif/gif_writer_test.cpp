// GIF writer: the byte layout of every variant, and that what it writes reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gif/gif_fixtures.h"
#include "imaging/core/imageio.h"
#include "imaging/gif/gif_reader.h"
#include "imaging/gif/gif_writer.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

const TBGR kBlack{0, 0, 0}, kWhite{255, 255, 255};

struct Written {
  std::vector<uint8_t> bytes;
  bool aborted = false;
  TIOParamsVals params;
};

// Writes with a record prepared by `setup`.
template <class Setup>
Written Write(TIEBitmap& image, Setup setup) {
  Written w;
  setup(w.params);
  TIEMemoryStream s;
  std::atomic<bool> aborting{false};
  ProgressRecord p;
  p.aborting = &aborting;
  WriteGif(s, image, w.params, p);
  w.bytes = s.Bytes();
  w.aborted = aborting;
  return w;
}
Written Write(TIEBitmap& image) {
  return Write(image, [](TIOParamsVals&) {});
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + ptrdiff_t(at), v.begin() + ptrdiff_t(at + n));
}

// Reads frame 0 back through the reader (raw frame, with its mask).
struct Back {
  TIEBitmap image;
  std::unique_ptr<TIEMask> mask;
  TIOParamsVals params;
  bool aborted = false;
};
std::unique_ptr<Back> ReadBack(const std::vector<uint8_t>& bytes) {
  auto b = std::make_unique<Back>();
  TIEMemoryStream s(bytes.data(), bytes.size());
  std::atomic<bool> aborting{false};
  ProgressRecord p;
  p.aborting = &aborting;
  int count = 0;
  ReadGifFrame(s, b->image, count, false, &b->mask, false, p, b->params);
  b->aborted = aborting;
  return b;
}

// Five colours on 5 x 3 pixels.
std::unique_ptr<TIEBitmap> FiveColours() {
  return MakeRgb(5, 3, [](int x, int y) {
    const TBGR c[5] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};
    return c[(x + y) % 5];
  });
}

TEST(GifWrite, TrueColourFrameWithTheDefaultRecord) {
  auto image = FiveColours();
  Written w = Write(*image, [](TIOParamsVals& p) { p.GifDelay = 0x1234; });
  ASSERT_FALSE(w.aborted);
  const auto& b = w.bytes;
  ASSERT_GT(b.size(), 13u + 768 + 8 + 10 + 4);
  EXPECT_EQ(Slice(b, 0, 13), (std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0, 0xF7, b[11], 0}));
  // GCE: disposal 2, no transparency, the delay.
  EXPECT_EQ(Slice(b, 781, 8), (std::vector<uint8_t>{0x21, 0xF9, 4, 0x08, 0x34, 0x12, b[787], 0}));
  EXPECT_EQ(Slice(b, 789, 10), (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 5, 0, 3, 0, 0}));
  EXPECT_EQ(b[799], 8);  // LZW code size
  EXPECT_EQ(Slice(b, b.size() - 4, 4), (std::vector<uint8_t>{0x21, 0xFE, 0, 0x3B}));
  EXPECT_EQ(BlockKinds(WalkGif(b)), "H G I C T");

  auto back = ReadBack(b);
  ASSERT_FALSE(back->aborted);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back->image.ColorAt(x, y), image->ColorAt(x, y));
  // The background colour (black by default) was looked up in the table.
  EXPECT_EQ(back->params.GifBackgroundColor, kBlack);
}

TEST(GifWrite, AlphaBelowOneHalfMakesIndex255Transparent) {
  auto image = MakePhoto(48, 30);
  const uint8_t bands[6] = {0, 100, 127, 128, 200, 255};  // 8 columns each
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 48; ++x) image->SetAlphaAt(x, y, bands[x / 8]);
  Written w = Write(*image);
  ASSERT_FALSE(w.aborted);
  EXPECT_TRUE(w.params.GifTransparent);
  const auto& b = w.bytes;
  EXPECT_EQ(b[10], 0xF7);  // still a 256-entry table
  EXPECT_EQ(Slice(b, 781, 4), (std::vector<uint8_t>{0x21, 0xF9, 4, 0x09}));
  EXPECT_EQ(b[787], 255);
  auto back = ReadBack(b);
  ASSERT_FALSE(back->aborted);
  ASSERT_TRUE(back->mask);
  for (int x = 0; x < 48; ++x) EXPECT_EQ(back->mask->ByteAt(x, 5), x < 24 ? 0 : 255) << "alpha " << int(bands[x / 8]);
  // No opaque pixel uses the transparent slot.
  EXPECT_EQ(back->params.Palette.size(), 256u);

  // A partly transparent pixel that stays keeps its own colour.
  auto few = FiveColours();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) few->SetAlphaAt(x, y, x < 2 ? 100 : 200);
  auto fewBack = ReadBack(Write(*few).bytes);
  ASSERT_TRUE(fewBack->mask);
  for (int y = 0; y < 3; ++y)
    for (int x = 2; x < 5; ++x) {
      EXPECT_EQ(fewBack->mask->ByteAt(x, y), 255);
      EXPECT_EQ(fewBack->image.ColorAt(x, y), few->ColorAt(x, y));
    }
}

TEST(GifWrite, OneBitTableIsBlackThenWhiteWithTheDarkerColourAsZero) {
  // The top-left pixel is the lighter colour; it still becomes index 1 (white).
  const TBGR light{200, 180, 250}, dark{90, 10, 20};
  auto image = MakeRgb(9, 2, [&](int x, int y) { return (x + y) % 3 == 0 ? light : dark; });
  Written w = Write(*image, [](TIOParamsVals& p) { p.SampleBits = 1; });
  ASSERT_FALSE(w.aborted);
  const auto& b = w.bytes;
  EXPECT_EQ(b[10], 0x80);
  EXPECT_EQ(Slice(b, 13, 6), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(b[13 + 6 + 8 + 10], 2);  // code size
  auto back = ReadBack(b);
  ASSERT_EQ(back->image.PixelFormat(), ie1g);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(back->image.ColorAt(x, y), (x + y) % 3 == 0 ? kWhite : kBlack);

  // More than two colours: converted to 1 bit all the same.
  auto photo = MakePhoto(16, 8);
  Written many = Write(*photo, [](TIOParamsVals& p) { p.SampleBits = 1; });
  ASSERT_FALSE(many.aborted);
  EXPECT_EQ(many.bytes[10], 0x80);
  EXPECT_EQ(ReadBack(many.bytes)->image.PixelFormat(), ie1g);
}

TEST(GifWrite, PaletteDepthFollowsSampleBits) {
  struct Case {
    int sampleBits;
    uint8_t flags;
    int entries;
    uint8_t codeSize;
  } cases[] = {{4, 0xB3, 16, 4}, {2, 0x91, 4, 2}, {8, 0xF7, 256, 8}, {16, 0xF7, 256, 8}};
  auto image = FiveColours();
  for (const Case& c : cases) {
    Written w = Write(*image, [&](TIOParamsVals& p) { p.SampleBits = c.sampleBits; });
    ASSERT_FALSE(w.aborted) << c.sampleBits;
    EXPECT_EQ(w.bytes[10], c.flags) << c.sampleBits;
    EXPECT_EQ(w.bytes[13 + size_t(c.entries) * 3 + 18], c.codeSize) << c.sampleBits;
    if (c.sampleBits >= 4) {
      // Five colours fit: exact round trip.
      auto back = ReadBack(w.bytes);
      EXPECT_EQ(back->image.ColorAt(3, 2), image->ColorAt(3, 2));
    }
  }
}

TEST(GifWrite, OneBitWithAlphaKeepsWhiteAndHonoursTransparency) {
  // Black and white pixels, the right half transparent. White stays white; the transparent
  // pixels (and only those) get the transparent index, which needs a 2-bit table.
  auto image = MakeRgb(8, 2, [](int x, int) { return x % 2 ? TBGR{255, 255, 255} : TBGR{0, 0, 0}; });
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) image->SetAlphaAt(x, y, x >= 4 ? 0 : 255);
  Written w = Write(*image, [](TIOParamsVals& p) { p.SampleBits = 1; });
  ASSERT_FALSE(w.aborted);
  const auto& b = w.bytes;
  EXPECT_EQ(b[10], 0x91);
  EXPECT_EQ(Slice(b, 13, 12), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(b, 25, 4), (std::vector<uint8_t>{0x21, 0xF9, 4, 0x09}));
  EXPECT_EQ(b[31], 3);
  auto back = ReadBack(b);
  ASSERT_TRUE(back->mask);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(back->mask->ByteAt(x, 0), x >= 4 ? 0 : 255) << x;
    if (x < 4) {
      EXPECT_EQ(back->image.ColorAt(x, 0), x % 2 ? kWhite : kBlack) << x;
    }
  }
}

TEST(GifWrite, CommentLinesAndVersion) {
  auto image = FiveColours();
  Written w = Write(*image, [](TIOParamsVals& p) {
    p.GifComments = {"a", "bc"};
    p.GifVersion = "GIF87a";
  });
  ASSERT_FALSE(w.aborted);
  const auto& b = w.bytes;
  EXPECT_EQ(Slice(b, 0, 6), (std::vector<uint8_t>{'G', 'I', 'F', '8', '7', 'a'}));
  EXPECT_EQ(Slice(b, b.size() - 9, 9), (std::vector<uint8_t>{0x21, 0xFE, 1, 'a', 2, 'b', 'c', 0, 0x3B}));

  // An empty line would end the extension early and a long one cannot fit one sub-block.
  Written odd = Write(*image, [](TIOParamsVals& p) { p.GifComments = {"", std::string(300, 'z')}; });
  std::vector<GifBlock> blocks = WalkGif(odd.bytes);
  ASSERT_EQ(BlockKinds(blocks), "H G I C T");
  EXPECT_EQ(blocks[3].body, std::vector<uint8_t>(300, 'z'));
  auto back = ReadBack(odd.bytes);
  EXPECT_EQ(back->params.GifComments, (std::vector<std::string>{std::string(255, 'z'), std::string(45, 'z')}));
}

TEST(GifWrite, RecordFieldsReachTheBlocks) {
  auto image = FiveColours();
  Written w = Write(*image, [](TIOParamsVals& p) {
    p.GifLeft = 3;
    p.GifTop = 0x102;
    p.GifInterlaced = true;
    p.GifDisposal = 1;
    p.GifTransparent = true;
    p.GifTransparentColor = TBGR{0, 200, 0};
    p.GifBackgroundColor = TBGR{0, 0, 200};
  });
  std::vector<GifBlock> blocks = WalkGif(w.bytes);
  ASSERT_EQ(BlockKinds(blocks), "H G I C T");
  // Disposal 1 and no transparency: a picture without an alpha plane is opaque whatever
  // transparent colour the record names.
  EXPECT_EQ(blocks[1].body[0], 0x04);
  EXPECT_FALSE(w.params.GifTransparent);
  EXPECT_EQ(blocks[2].left, 3);
  EXPECT_EQ(blocks[2].top, 0x102);
  EXPECT_EQ(w.bytes[blocks[2].offset + 9], 0x40);
  auto back = ReadBack(w.bytes);
  ASSERT_FALSE(back->aborted);
  EXPECT_EQ(back->params.GifBackgroundColor, (TBGR{0, 0, 200}));
  EXPECT_TRUE(back->params.GifInterlaced);
  EXPECT_FALSE(back->mask);
}

TEST(GifWrite, PalettePicturesWithIndicesBeyondTheTable) {
  // A 4-bit table cannot hold index 200: the picture is coded from its colours instead.
  auto image = std::make_unique<TIEBitmap>(4, 1, ie8p);
  for (int i = 0; i < 256; ++i) image->SetPaletteEntry(i, TBGR{uint8_t(i), uint8_t(255 - i), 7});
  const uint8_t px[4] = {0, 3, 200, 3};
  std::memcpy(image->RowPointer(0), px, 4);
  Written w = Write(*image, [](TIOParamsVals& p) { p.SampleBits = 4; });
  ASSERT_FALSE(w.aborted);
  auto back = ReadBack(w.bytes);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(back->image.ColorAt(x, 0), image->GetPaletteEntry(px[x])) << x;

  // Within the table the indices are written as they are.
  const uint8_t small[4] = {0, 3, 15, 3};
  std::memcpy(image->RowPointer(0), small, 4);
  Written direct = Write(*image, [](TIOParamsVals& p) { p.SampleBits = 4; });
  auto back2 = ReadBack(direct.bytes);
  EXPECT_EQ(back2->image.ColorAt(2, 0), image->GetPaletteEntry(15));
}

TEST(GifWrite, FailuresSetTheAbortFlag) {
  auto image = FiveColours();
  {
    // Abort requested before: nothing is written.
    TIOParamsVals p;
    TIEMemoryStream s;
    std::atomic<bool> aborting{true};
    ProgressRecord pr;
    pr.aborting = &aborting;
    WriteGif(s, *image, p, pr);
    EXPECT_EQ(s.Bytes().size(), 0u);
  }
  {
    // No encoder: the file ends after the image descriptor.
    const TGifEncoderProc saved = DefaultGifEncoder;
    DefaultGifEncoder = nullptr;
    Written w = Write(*image, [](TIOParamsVals& p) { p.GifEncoderProc = nullptr; });
    DefaultGifEncoder = saved;
    EXPECT_TRUE(w.aborted);
    EXPECT_EQ(w.bytes.size(), 13u + 768 + 18);
  }
  {
    // Wider than a GIF can describe.
    auto wide = std::make_unique<TIEBitmap>(70000, 1, ie24RGB);
    Written w = Write(*wide);
    EXPECT_TRUE(w.aborted);
    EXPECT_TRUE(w.bytes.empty());
  }
  {
    // A stream that refuses writes.
    std::vector<uint8_t> nothing(1);
    TIEMemoryStream readOnly(nothing.data(), 0);
    TIOParamsVals p;
    std::atomic<bool> aborting{false};
    ProgressRecord pr;
    pr.aborting = &aborting;
    WriteGif(readOnly, *image, p, pr);
    EXPECT_TRUE(aborting);
  }
}

TEST(GifSave, FileAndRecord) {
  TempDir dir;
  auto image = FiveColours();
  TImageIO io(image.get());
  std::vector<int> percents;
  io.OnProgress = [&](void*, int p) { percents.push_back(p); };
  ASSERT_TRUE(io.SaveGifFile(dir / "a.gif"));
  EXPECT_EQ(io.Params().FileFormat, fmtGIF);
  EXPECT_EQ(io.Params().LastFileName, (dir / "a.gif").string());
  EXPECT_EQ(GifFrameCountOfFile(dir / "a.gif"), 1);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);

  TIEMemoryStream s;
  TImageIO io2(image.get());
  ASSERT_TRUE(io2.SaveGifStream(s));
  EXPECT_EQ(s.Bytes(), ReadFileBytes(dir / "a.gif"));
  EXPECT_EQ(io2.Params().FileFormat, fmtUnknown);

  // Without an image the file is created empty.
  TImageIO empty;
  EXPECT_FALSE(empty.SaveGifFile(dir / "b.gif"));
  EXPECT_FALSE(empty.Aborting());
  EXPECT_TRUE(std::filesystem::exists(dir / "b.gif"));
  EXPECT_EQ(std::filesystem::file_size(dir / "b.gif"), 0u);

  // A file that cannot be created: the error reaches the caller, the flag stays set.
  EXPECT_THROW(io.SaveGifFile(dir / "no" / "such" / "c.gif"), StreamError);
  EXPECT_TRUE(io.Aborting());
}

}  // namespace
}  // namespace vantrel::test
