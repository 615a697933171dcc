// Frame insertion: where frames land, the looping extension and header, files left intact
// on failure, and the assembler's equivalence with save-then-insert.
#include <gtest/gtest.h>

#include <memory>

#include "gif/gif_fixtures.h"
#include "imaging/core/imageio.h"
#include "imaging/gif/gif_assembler.h"
#include "imaging/gif/gif_insert.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/gif/gif_writer.h"
#include "imaging/gif/gif_reader.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

const TBGR kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0};

std::unique_ptr<TIEBitmap> Solid(int w, int h, TBGR c) {
  return MakeRgb(w, h, [&](int x, int y) { return (x + y) % 2 ? c : TBGR{uint8_t(c.b / 2), uint8_t(c.g / 2), uint8_t(c.r / 2)}; });
}

// Saves `first` with the given screen and delay, as the export driver does.
void SaveFirst(const std::filesystem::path& file, TIEBitmap& first, int screenW, int screenH, int delay = 10) {
  TImageIO io(&first);
  io.Params().GifDelay = delay;
  io.Params().GifScreenWidth = screenW;
  io.Params().GifScreenHeight = screenH;
  io.Params().GifComments = {"made here"};
  ASSERT_TRUE(io.SaveGifFile(file));
}

int Insert(const std::filesystem::path& file, TIEBitmap& image, int index, TIOParamsVals* params = nullptr) {
  TImageIO io(&image);
  if (params) io.Params().Assign(*params);
  io.Params().SetFrameIndex(index);
  int r = io.InsertGifFrame(file);
  if (params) params->Assign(io.Params());
  return r;
}

TEST(GifInsert, ThreeFrameExportLayout) {
  TempDir dir;
  const auto file = dir / "anim.gif";
  auto f0 = Solid(20, 10, kRed), f1 = Solid(20, 10, kGreen), f2 = Solid(20, 10, kBlue);
  SaveFirst(file, *f0, 20, 10);
  EXPECT_EQ(BlockKinds(WalkGif(ReadFileBytes(file))), "H G I C T");
  TIOParamsVals params;
  params.GifScreenWidth = 20;
  params.GifScreenHeight = 10;
  params.GifDelay = 7;
  EXPECT_EQ(Insert(file, *f1, 1, &params), 2);
  EXPECT_EQ(Insert(file, *f2, 2, &params), 3);

  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  const std::vector<GifBlock> blocks = WalkGif(bytes);
  ASSERT_EQ(BlockKinds(blocks), "H L G I G I G I C T");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(blocks[0].width, 20);
  EXPECT_EQ(blocks[0].height, 10);
  // Looping extension: NETSCAPE2.0, sub-block 01 with loop count 0, 19 bytes in all.
  EXPECT_EQ(blocks[1].size, 19u);
  EXPECT_EQ(std::vector<uint8_t>(blocks[1].body.begin() + 11, blocks[1].body.end()), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(blocks[3].tableEntries, 0);    // frame 0 uses the global table
  EXPECT_EQ(blocks[5].tableEntries, 256);  // later frames carry their own
  EXPECT_EQ(blocks[7].tableEntries, 256);
  EXPECT_EQ(blocks[4].body[1], 7);  // inserted frames take the record's delay
  EXPECT_EQ(blocks[4].body[0], 0x08);

  // The frames read back in order.
  for (int i = 0; i < 3; ++i) {
    TIEBitmap image;
    TImageIO io(&image);
    io.Params().SetFrameIndex(i);
    io.LoadGifFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(image.ColorAt(1, 0), (i == 0 ? kRed : i == 1 ? kGreen : kBlue)) << i;
    EXPECT_EQ(io.Params().GifComments, std::vector<std::string>{"made here"});
  }
}

TEST(GifInsert, ScreenGrowsAndTargetsBeyondTheEndInsertNothing) {
  TempDir dir;
  const auto file = dir / "a.gif";
  auto f0 = Solid(12, 8, kRed);
  TImageIO first(f0.get());
  first.Params().GifVersion = "GIF87a";
  ASSERT_TRUE(first.SaveGifFile(file));

  // GifLeft + width = 10 + 8 exceeds the screen: the header grows to 18 x 9.
  TIOParamsVals params;
  params.GifScreenWidth = 12;
  params.GifScreenHeight = 8;
  params.GifLeft = 10;
  params.GifTop = 1;
  auto small = Solid(8, 8, kGreen);
  EXPECT_EQ(Insert(file, *small, 1, &params), 2);
  EXPECT_EQ(params.GifScreenWidth, 18);
  EXPECT_EQ(params.GifScreenHeight, 9);
  auto blocks = WalkGif(ReadFileBytes(file));
  EXPECT_EQ(blocks[0].width, 18);
  EXPECT_EQ(blocks[0].height, 9);
  EXPECT_EQ(blocks[5].left, 10);

  // A target beyond the frame count changes no frame but still sets the header and the loop.
  const auto before = ReadFileBytes(file);
  EXPECT_EQ(Insert(file, *small, 5, &params), 2);
  EXPECT_EQ(ReadFileBytes(file), before);

  const auto single = dir / "single.gif";
  ASSERT_TRUE(first.SaveGifFile(single));
  TIOParamsVals none;
  EXPECT_EQ(Insert(single, *small, 3, &none), 1);
  const auto bytes = ReadFileBytes(single);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(BlockKinds(WalkGif(bytes)), "H L G I C T");
}

TEST(GifInsert, LoopExtensionIsReplacedNotRepeated) {
  TempDir dir;
  const auto file = dir / "a.gif";
  auto f = Solid(4, 4, kRed);
  SaveFirst(file, *f, 4, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Insert(file, *f, i), i + 1);
  EXPECT_EQ(BlockKinds(WalkGif(ReadFileBytes(file))), "H L G I G I G I G I G I C T");

  // A longer NETSCAPE2.0 block (with a second sub-block) is replaced whole.
  const std::vector<TBGR> pal{kRed, kGreen};
  std::vector<uint8_t> other = GifBytes()
                                   .Header(2, 1, pal)
                                   .Raw({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1,
                                         5, 0, 5, 2, 0, 0, 0, 0, 0})
                                   .Image(0, 0, 2, 1, {0, 1})
                                   .Trailer()
                                   .bytes();
  std::vector<uint8_t> out;
  ASSERT_TRUE(SetGifLoopCountBytes(other, 0, 0, 0, out));
  EXPECT_EQ(BlockKinds(WalkGif(out)), "H L I T");
  EXPECT_EQ(WalkGif(out)[1].size, 19u);
}

TEST(GifInsert, TargetZeroGoesBeforeTheFirstControlExtension) {
  TempDir dir;
  const std::vector<TBGR> pal{kRed, kGreen};
  auto frame = Solid(2, 1, kBlue);
  // With a Graphic Control Extension the new frame becomes frame 0.
  const auto withGce = dir / "gce.gif";
  WriteFileBytes(withGce, GifBytes().Header(2, 1, pal).Control(1).Image(0, 0, 2, 1, {0, 1}).Trailer().bytes());
  EXPECT_EQ(Insert(withGce, *frame, 0), 2);
  EXPECT_EQ(BlockKinds(WalkGif(ReadFileBytes(withGce))), "H L G I G I T");
  // Without one nothing is inserted.
  const auto without = dir / "plain.gif";
  WriteFileBytes(without, GifBytes().Header(2, 1, pal).Image(0, 0, 2, 1, {0, 1}).Trailer().bytes());
  EXPECT_EQ(Insert(without, *frame, 0), 1);
  EXPECT_EQ(BlockKinds(WalkGif(ReadFileBytes(without))), "H L I T");
}

TEST(GifInsert, AlphaFrameGetsTheTransparentSlot) {
  TempDir dir;
  const auto file = dir / "a.gif";
  auto f0 = Solid(6, 6, kRed);
  SaveFirst(file, *f0, 6, 6);
  auto f1 = MakePhoto(6, 6);
  for (int x = 0; x < 6; ++x) f1->SetAlphaAt(x, 0, 0);
  TIOParamsVals params;
  EXPECT_EQ(Insert(file, *f1, 1, &params), 2);
  EXPECT_TRUE(params.GifTransparent);
  auto blocks = WalkGif(ReadFileBytes(file));
  ASSERT_EQ(BlockKinds(blocks), "H L G I G I C T");
  EXPECT_EQ(blocks[5].tableEntries, 256);
  EXPECT_EQ(blocks[4].body[0] & 1, 1);
  EXPECT_EQ(blocks[4].body[3], 255);
}

TEST(GifInsert, OneBitRequestsFallBackToEightBitsForManyColours) {
  TempDir dir;
  const auto file = dir / "a.gif";
  auto f0 = Solid(8, 8, kRed);
  SaveFirst(file, *f0, 8, 8);
  TIOParamsVals params;
  params.SampleBits = 1;
  auto two = Solid(8, 8, kGreen);  // two colours: a 2-entry black and white table
  EXPECT_EQ(Insert(file, *two, 1, &params), 2);
  auto photo = MakePhoto(8, 8);  // many colours: kept in colour with 256 entries
  EXPECT_EQ(Insert(file, *photo, 2, &params), 3);
  auto blocks = WalkGif(ReadFileBytes(file));
  ASSERT_EQ(BlockKinds(blocks), "H L G I G I G I C T");
  EXPECT_EQ(blocks[5].tableEntries, 2);
  EXPECT_EQ(blocks[7].tableEntries, 256);
}

TEST(GifInsert, FailedInsertionLeavesTheFileAsItWas) {
  TempDir dir;
  auto frame = Solid(8, 8, kGreen);
  const std::vector<TBGR> pal{kRed, kGreen};
  // A file whose second image is cut off inside its data.
  std::vector<uint8_t> cut =
      GifBytes().Header(8, 8, pal).Image(0, 0, 8, 8, std::vector<uint8_t>(64, 1)).Image(0, 0, 8, 8, std::vector<uint8_t>(64, 0)).bytes();
  cut.resize(cut.size() - 5);
  const auto damaged = dir / "damaged.gif";
  WriteFileBytes(damaged, cut);
  {
    TImageIO io(frame.get());
    io.Params().SetFrameIndex(2);
    EXPECT_EQ(io.InsertGifFrame(damaged), 0);
    EXPECT_TRUE(io.Aborting());
  }
  EXPECT_EQ(ReadFileBytes(damaged), cut);

  // An abort requested while the frame is prepared.
  const auto good = dir / "good.gif";
  SaveFirst(good, *frame, 8, 8);
  const auto before = ReadFileBytes(good);
  {
    TImageIO io(frame.get());
    io.Params().SetFrameIndex(1);
    io.OnProgress = [&](void*, int p) {
      if (p == 30) io.SetAborting(true);
    };
    EXPECT_EQ(io.InsertGifFrame(good), 0);
  }
  EXPECT_EQ(ReadFileBytes(good), before);

  // Not a GIF: untouched, no failure reported.
  const auto text = dir / "text.gif";
  WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'});
  {
    TImageIO io(frame.get());
    io.Params().SetFrameIndex(1);
    EXPECT_EQ(io.InsertGifFrame(text), 0);
    EXPECT_FALSE(io.Aborting());
  }
  EXPECT_EQ(ReadFileBytes(text).size(), 14u);

  // No image: nothing is done.
  TImageIO empty;
  EXPECT_EQ(empty.InsertGifFrame(good), 0);
  EXPECT_EQ(ReadFileBytes(good), before);
  // A missing file is a stream error for the caller.
  TImageIO io(frame.get());
  EXPECT_THROW(io.InsertGifFrame(dir / "missing.gif"), StreamError);
}

TEST(GifInsert, StreamVersionRewritesInPlace) {
  const std::vector<TBGR> pal{kRed, kGreen};
  // Junk after the trailer is not copied: the stream shrinks to the new content.
  std::vector<uint8_t> file = GifBytes().Header(2, 1, pal).Image(0, 0, 2, 1, {0, 1}).Trailer().bytes();
  file.insert(file.end(), 5000, 0xAA);
  TIEMemoryStream s(file);
  auto frame = Solid(2, 1, kBlue);
  TIOParamsVals params;
  params.SetFrameIndex(1);
  std::atomic<bool> aborting{false};
  ProgressRecord p;
  p.aborting = &aborting;
  EXPECT_EQ(InsertGifFrameStream(s, *frame, params, p), 2);
  EXPECT_FALSE(aborting);
  EXPECT_LT(s.Size(), 1000);
  EXPECT_EQ(BlockKinds(WalkGif(s.Bytes())), "H I G I T");
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().begin() + 6), "GIF89a");
}

// Frames through the assembler as SaveGifFile of the first and InsertGifFrame of each further
// one leave a file: after a frame that could not be inserted, later ones are left out too but
// still grow the screen, as the insertion's loop pass does.
class TInsertionAssembly {
 public:
  explicit TInsertionAssembly(TIEStream& out) : gif_(out) {}
  bool Begin(TIEBitmap& image, TIOParamsVals& params, ProgressRecord& p) {
    TIEMemoryStream first;
    WriteGif(first, image, params, p);
    if (p.Aborted()) return false;
    gif_.Begin(std::move(first.Bytes()), params.GifComments);
    return true;
  }
  void Append(TIEBitmap& image, TIOParamsVals& params) {
    std::vector<uint8_t> frame;
    if (image.HasPixels()) GrowGifScreenToFit(image.Width(), image.Height(), params);
    if (!image.HasPixels() || !CodeInsertedGifFrame(image, params, frame)) {
      broken_ = true;
      return;
    }
    if (!broken_) gif_.Append(frame);
    gif_.GrowScreen(params.GifScreenWidth, params.GifScreenHeight);
  }
  bool Finish() { return gif_.Finish(); }
  int Frames() const { return gif_.Frames(); }

 private:
  TGifAssembler gif_;
  bool broken_ = false;
};

// What the assembler lays out equals a first save plus insertions, also when a frame in the
// middle cannot be inserted.
TEST(GifAssembler, SameBytesAsSaveThenInsert) {
  struct Frame {
    std::unique_ptr<TIEBitmap> image;
    int left = 0, top = 0, sampleBits = 8, delay = 5;
  };
  auto makeFrames = [](bool withGap) {
    std::vector<Frame> frames;
    frames.push_back({MakePhoto(30, 20, 1)});
    frames.push_back({Solid(10, 10, kGreen), 25, 15, 8, 9});
    auto alpha = MakePhoto(30, 20, 2);
    for (int x = 0; x < 30; ++x) alpha->SetAlphaAt(x, 3, 0);
    frames.push_back({std::move(alpha)});
    frames.push_back({Solid(16, 4, kBlue), 0, 0, 1, 3});
    if (withGap) {
      frames.push_back({std::make_unique<TIEBitmap>()});  // no picture: not inserted
      frames.push_back({Solid(40, 40, kRed)});            // after a gap nothing lands, but the screen grows
    }
    return frames;
  };
  for (bool withGap : {false, true}) {
    TempDir dir;
    const auto file = dir / "classic.gif";
    std::vector<Frame> frames = makeFrames(withGap);
    // Classic: SaveGifFile then InsertGifFrame with one record throughout.
    TIEBitmap holder;
    TImageIO io(&holder);
    io.Params().GifScreenWidth = 30;
    io.Params().GifScreenHeight = 20;
    io.Params().GifComments = {"x"};
    for (size_t i = 0; i < frames.size(); ++i) {
      io.SetBitmap(frames[i].image.get());
      io.Params().GifLeft = frames[i].left;
      io.Params().GifTop = frames[i].top;
      io.Params().SampleBits = frames[i].sampleBits;
      io.Params().GifDelay = frames[i].delay;
      if (i == 0) {
        io.SaveGifFile(file);
      } else {
        io.Params().SetFrameIndex(int(i));
        io.InsertGifFrame(file);
      }
    }
    // Streaming.
    frames = makeFrames(withGap);
    TIEMemoryStream out;
    TInsertionAssembly writer(out);
    TIOParamsVals params;
    params.GifScreenWidth = 30;
    params.GifScreenHeight = 20;
    params.GifComments = {"x"};
    std::atomic<bool> aborting{false};
    ProgressRecord p;
    p.aborting = &aborting;
    for (size_t i = 0; i < frames.size(); ++i) {
      params.GifLeft = frames[i].left;
      params.GifTop = frames[i].top;
      params.SampleBits = frames[i].sampleBits;
      params.GifDelay = frames[i].delay;
      aborting = false;
      if (i == 0)
        ASSERT_TRUE(writer.Begin(*frames[i].image, params, p));
      else
        writer.Append(*frames[i].image, params);
    }
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(writer.Frames(), 4);
    EXPECT_EQ(out.Bytes(), ReadFileBytes(file)) << (withGap ? "with a gap" : "plain");
  }

  // One frame only: exactly what the writer alone produces.
  auto one = Solid(5, 5, kRed);
  TIEMemoryStream single;
  TInsertionAssembly w(single);
  TIOParamsVals params;
  std::atomic<bool> aborting{false};
  ProgressRecord p;
  p.aborting = &aborting;
  ASSERT_TRUE(w.Begin(*one, params, p));
  ASSERT_TRUE(w.Finish());
  TImageIO io(one.get());
  TIEMemoryStream direct;
  ASSERT_TRUE(io.SaveGifStream(direct));
  EXPECT_EQ(single.Bytes(), direct.Bytes());
}

}  // namespace
}  // namespace vantrel::test
