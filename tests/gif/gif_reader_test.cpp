// GIF reader: raw frames, fields, comments, counting, composition and hostile input.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "gif/gif_fixtures.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "imaging/gif/gif_reader.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

const TBGR kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0},
    kYellow{0, 255, 255};

struct RawRead {
  TIEBitmap image;
  std::unique_ptr<TIEMask> mask;
  TIOParamsVals params;
  std::atomic<bool> aborting{false};
  int frameCount = -1;
  TLoadOutcome outcome = TLoadOutcome::Done;
};

std::unique_ptr<RawRead> ReadRaw(const std::vector<uint8_t>& file, int index = 0, bool paramsOnly = false) {
  auto r = std::make_unique<RawRead>();
  TIEMemoryStream s(file.data(), file.size());
  ProgressRecord p;
  p.aborting = &r->aborting;
  r->params.SetFrameIndex(index);
  ReadGifFrame(s, r->image, r->frameCount, false, &r->mask, paramsOnly, p, r->params);
  r->outcome = p.Outcome();
  return r;
}

struct Loaded {
  TIEBitmap image;
  std::unique_ptr<TImageIO> io;
  bool aborted = false;
};

std::unique_ptr<Loaded> Load(const std::vector<uint8_t>& file, int index = 0) {
  auto l = std::make_unique<Loaded>();
  l->io = std::make_unique<TImageIO>(&l->image);
  l->io->Params().SetFrameIndex(index);
  TIEMemoryStream s(file.data(), file.size());
  l->io->LoadGifStream(s);
  l->aborted = l->io->Aborting();
  return l;
}

uint8_t Alpha(TIEBitmap& b, int x, int y) { return b.HasAlphaPlane() ? b.AlphaAt(x, y) : 255; }

// Image data with a deferred clear (code size 2): root codes fill the code table, 12-bit
// codes go on without a clear code, then the end code: 4096 pixels, the last ones 1, 2, the
// two pixels of entry 3000, and 3.
std::vector<uint8_t> DeferredClearLzw() {
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](unsigned code, int width) {
    acc |= code << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(uint8_t(acc));
  };
  put(4, 3);
  put(0, 3);
  int width = 3;
  for (unsigned next = 6; next < 4096;) {
    put(next % 4, width);
    if (++next == (1u << width) && width < 12) ++width;
  }
  for (unsigned code : {1u, 2u, 3000u, 3u}) put(code, 12);
  put(5, 12);
  if (bits > 0) data.push_back(uint8_t(acc));
  std::vector<uint8_t> out{2};
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + int64_t(i), data.begin() + int64_t(i + n));
  }
  out.push_back(0);
  return out;
}

std::vector<uint8_t> DeferredClearGif(const std::vector<TBGR>& palette) {
  GifBytes gif;
  gif.Header(64, 64, palette).Raw({0x2C, 0, 0, 0, 0, 64, 0, 64, 0, 0});
  std::vector<uint8_t> bytes = gif.bytes();
  const std::vector<uint8_t> data = DeferredClearLzw();
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.push_back(0x3B);
  return bytes;
}

TEST(GifReadFrame, CodingGoesOnAfterAFullTableWithoutAClearCode) {
  const std::vector<TBGR> pal{kBlack, kRed, kGreen, kBlue};
  auto r = ReadRaw(DeferredClearGif(pal));
  ASSERT_FALSE(r->aborting);
  ASSERT_EQ(r->image.Width(), 64);
  // Entry 3000 holds the roots read for entries 2999 and 3000 (each root is its entry % 4).
  const TBGR tail[5] = {pal[1], pal[2], pal[2999 % 4], pal[3000 % 4], pal[3]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->image.ColorAt(59 + i, 63), tail[i]) << i;
}

TEST(GifReadFrame, TwoColourTableDecidesOneBitOutput) {
  // Black then white loads as ie1g and keeps its ninth column; white then black does not.
  const auto idx = Indices(9, 2, [](int x, int y) { return (x + y) % 2; });
  struct Case {
    std::vector<TBGR> table;
    TPixelFormatId format;
  } cases[] = {{{kBlack, kWhite}, ie1g}, {{kWhite, kBlack}, ie24RGB}};
  for (const Case& c : cases) {
    auto r = ReadRaw(GifBytes().Header(9, 2, c.table).Image(0, 0, 9, 2, idx).Trailer().bytes());
    ASSERT_FALSE(r->aborting);
    ASSERT_EQ(r->image.PixelFormat(), c.format);
    ASSERT_EQ(r->image.Width(), 9);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(r->image.ColorAt(x, y), c.table[idx[size_t(y * 9 + x)]]) << x << "," << y;
    EXPECT_EQ(r->params.SampleBits, 1);
    EXPECT_EQ(r->params.Palette, c.table);
    EXPECT_EQ(r->frameCount, 1);
  }
}

TEST(GifReadFrame, MaskMarksExactlyTheTransparentPixels) {
  const std::vector<TBGR> pal{kRed, kGreen, kBlue, kWhite};
  const auto idx = Indices(4, 3, [](int x, int y) { return (x * y) % 3; });
  auto used = ReadRaw(GifBytes().Header(4, 3, pal).Control(0, true, 2).Image(0, 0, 4, 3, idx).Trailer().bytes());
  ASSERT_FALSE(used->aborting);
  ASSERT_TRUE(used->mask);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(used->mask->ByteAt(x, y), idx[size_t(y * 4 + x)] == 2 ? 0 : 255);
  EXPECT_TRUE(used->params.GifTransparent);
  EXPECT_EQ(used->params.GifTransparentColor, kBlue);

  auto unused = ReadRaw(GifBytes().Header(4, 3, pal).Control(0, true, 3).Image(0, 0, 4, 3, idx).Trailer().bytes());
  ASSERT_FALSE(unused->aborting);
  EXPECT_FALSE(unused->mask);
  EXPECT_EQ(unused->params.GifTransparentColor, kWhite);
}

TEST(GifReadFrame, FieldsComeFromTheSelectedFrameOnly) {
  const std::vector<TBGR> pal{kRed, kGreen, kBlue, kWhite};
  const auto file = GifBytes()
                        .Header(10, 8, pal, 1)
                        .Control(3, true, 1, 50)
                        .Image(1, 2, 3, 2, std::vector<uint8_t>(6, 0))
                        .Image(4, 5, 2, 3, std::vector<uint8_t>(6, 3), {kBlack, kWhite, kRed}, 0, true)
                        .Trailer()
                        .bytes();
  auto f0 = ReadRaw(file, 0);
  EXPECT_EQ(f0->params.GifDelay, 50);
  EXPECT_EQ(f0->params.GifDisposal, 3);
  EXPECT_TRUE(f0->params.GifTransparent);
  EXPECT_EQ(f0->params.GifBackgroundColor, kGreen);

  // The second frame has no Graphic Control Extension: nothing carries over.
  auto f1 = ReadRaw(file, 1);
  ASSERT_FALSE(f1->aborting);
  EXPECT_EQ(f1->params.GifDelay, 0);
  EXPECT_EQ(f1->params.GifDisposal, 0);
  EXPECT_FALSE(f1->params.GifTransparent);
  EXPECT_EQ(f1->params.GifLeft, 4);
  EXPECT_EQ(f1->params.GifTop, 5);
  EXPECT_EQ(f1->params.ImageWidth, 2);
  EXPECT_EQ(f1->params.ImageHeight, 3);
  EXPECT_TRUE(f1->params.GifInterlaced);
  EXPECT_EQ(f1->params.SampleBits, 2);  // the local table's depth
  EXPECT_EQ(f1->params.GifScreenWidth, 10);
  EXPECT_EQ(f1->params.GifScreenHeight, 8);
  EXPECT_EQ(f1->params.GifVersion, "GIF89a");
  EXPECT_EQ(f1->params.FrameCount, 2);
  EXPECT_EQ(f1->image.ColorAt(1, 2), kBlack);  // index 3 lies in the padding of the 3-entry table

  // Parameters only: the record is filled, the image is not touched.
  auto p = ReadRaw(file, 1, true);
  EXPECT_FALSE(p->aborting);
  EXPECT_FALSE(p->image.HasPixels());
  EXPECT_EQ(p->params.ImageWidth, 2);
  EXPECT_EQ(p->frameCount, 2);
}

TEST(GifReadFrame, CommentsFromAnywhereOnceEach) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto file = GifBytes()
                        .Header(2, 1, pal)
                        .Comment({"first"})
                        .Image(0, 0, 2, 1, {0, 1})
                        .Image(0, 0, 2, 1, {1, 0})
                        .Comment({"a", std::string("\0x", 2), std::string("b\0c", 3)})
                        .Trailer()
                        .bytes();
  auto r = ReadRaw(file, 0);
  EXPECT_EQ(r->params.GifComments, (std::vector<std::string>{"first", "a", "b"}));
  // Composing frame 1 reads the blocks once: the comments are not repeated.
  auto l = Load(file, 1);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->io->Params().GifComments, (std::vector<std::string>{"first", "a", "b"}));
}

TEST(GifFrameCount, CountsImagesWithoutDecoding) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto two = GifBytes().Header(2, 1, pal).Image(0, 0, 2, 1, {0, 1}).Image(0, 0, 2, 1, {1, 1}).Trailer().bytes();
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int count;
  } cases[] = {
      {"two.gif", two, 2},
      {"no-trailer.gif", std::vector<uint8_t>(two.begin(), two.end() - 1), 2},
      // The last image is cut inside its data: it still counts.
      {"cut.gif", std::vector<uint8_t>(two.begin(), two.end() - 4), 2},
      {"png.gif", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, 0},
      {"empty.gif", {}, 0},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / c.name, c.bytes);
    EXPECT_EQ(GifFrameCountOfFile(dir / c.name), c.count) << c.name;
    TIEMemoryStream s(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(GifFrameCountOfStream(s), c.count) << c.name;
  }
  EXPECT_EQ(GifFrameCountOfFile(dir / "missing.gif"), 0);
}

// Three frames on a 6 x 4 screen with a yellow background: frame 0 fills it red; frame 1
// (disposal 2) paints a green 2 x 2 square at (1, 1); frame 2 is 6 x 4 and transparent except
// for a blue pixel at (0, 0).
std::vector<uint8_t> DisposalFile(int frame1Disposal) {
  const std::vector<TBGR> pal{kRed, kGreen, kBlue, kYellow};
  return GifBytes()
      .Header(6, 4, pal, 3)
      .Control(1, false, 0, 10)
      .Image(0, 0, 6, 4, std::vector<uint8_t>(24, 0))
      .Control(frame1Disposal, false, 0, 20)
      .Image(1, 1, 2, 2, std::vector<uint8_t>(4, 1))
      .Control(0, true, 3, 30)
      .Image(0, 0, 6, 4, Indices(6, 4, [](int x, int y) { return x == 0 && y == 0 ? 2 : 3; }))
      .Trailer()
      .bytes();
}

TEST(GifCompose, DisposalTwoRestoresTheBackground) {
  auto l = Load(DisposalFile(2), 2);
  ASSERT_FALSE(l->aborted);
  TIEBitmap& b = l->image;
  ASSERT_EQ(b.PixelFormat(), ie24RGB);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool square = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      if (x == 0 && y == 0) {
        EXPECT_EQ(b.ColorAt(x, y), kBlue);
        EXPECT_EQ(Alpha(b, x, y), 255);
      } else if (square) {
        EXPECT_EQ(b.ColorAt(x, y), kYellow) << x << "," << y;
        EXPECT_EQ(Alpha(b, x, y), 0) << x << "," << y;
      } else {
        EXPECT_EQ(b.ColorAt(x, y), kRed) << x << "," << y;
        EXPECT_EQ(Alpha(b, x, y), 255);
      }
    }
  // The record now describes a full-screen picture with the frame's own delay.
  const TIOParamsVals& p = l->io->Params();
  EXPECT_EQ(p.GifDisposal, 2);
  EXPECT_EQ(p.GifLeft, 0);
  EXPECT_EQ(p.GifTop, 0);
  EXPECT_EQ(p.GifDelay, 30);
  EXPECT_EQ(p.FrameCount, 3);
  EXPECT_EQ(p.FrameIndex, 2);
}

TEST(GifCompose, DisposalThreeRestoresWhatWasThereBefore) {
  // Frame 1 disposes "restore to previous": frame 2 sees frame 0's red under the square.
  auto l = Load(DisposalFile(3), 2);
  ASSERT_FALSE(l->aborted);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(l->image.ColorAt(x, y), x == 0 && y == 0 ? kBlue : kRed) << x << "," << y;
      EXPECT_EQ(Alpha(l->image, x, y), 255);
    }
  EXPECT_FALSE(l->image.HasAlphaPlane());  // a fully opaque result carries no alpha

  // Disposal 1 (leave in place) keeps the square.
  auto keep = Load(DisposalFile(1), 2);
  EXPECT_EQ(keep->image.ColorAt(1, 1), kGreen);
  EXPECT_EQ(keep->image.ColorAt(3, 1), kRed);
}

TEST(GifCompose, FramesSelectedOneByOne) {
  const auto file = DisposalFile(2);
  auto f0 = Load(file, 0);
  EXPECT_EQ(f0->image.ColorAt(1, 1), kRed);
  auto f1 = Load(file, 1);
  EXPECT_EQ(f1->image.ColorAt(1, 1), kGreen);
  EXPECT_EQ(f1->image.ColorAt(3, 3), kRed);
  EXPECT_EQ(f1->io->Params().GifDelay, 20);
  // An index past the last frame shows the last frame.
  auto past = Load(file, 9);
  ASSERT_FALSE(past->aborted);
  EXPECT_EQ(past->image.ColorAt(0, 0), kBlue);
  EXPECT_EQ(past->io->Params().FrameIndex, 9);
}

TEST(GifCompose, SingleFrameIsNotPlacedOnTheScreen) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto file = GifBytes().Header(20, 20, pal).Control(3).Image(5, 6, 2, 1, {0, 1}).Trailer().bytes();
  auto l = Load(file);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->image.Width(), 2);
  EXPECT_EQ(l->image.Height(), 1);
  EXPECT_EQ(l->io->Params().GifLeft, 5);
  EXPECT_EQ(l->io->Params().GifDisposal, 3);
  EXPECT_EQ(l->io->Params().FileFormat, fmtGIF);
}

TEST(GifCompose, BlackAndWhiteAnimationLoadsAsOneBit) {
  const std::vector<TBGR> bw{kBlack, kWhite};
  const auto file = GifBytes()
                        .Header(9, 2, bw)
                        .Image(0, 0, 9, 2, std::vector<uint8_t>(18, 0))
                        .Image(8, 1, 1, 1, {1})
                        .Trailer()
                        .bytes();
  auto l = Load(file, 1);
  ASSERT_FALSE(l->aborted);
  ASSERT_EQ(l->image.PixelFormat(), ie1g);
  EXPECT_EQ(l->image.ColorAt(8, 1), kWhite);
  EXPECT_EQ(l->image.ColorAt(7, 1), kBlack);
}

// ---- damaged and hostile files ----

TEST(GifHostile, FailuresAreReportedAndBounded) {
  const std::vector<TBGR> pal{kRed, kGreen};
  auto header = [&](int w, int h) { return GifBytes().Header(w, h, pal); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TLoadOutcome outcome;
    const char* detail;  // of the full load
  } cases[] = {
      // 60000 x 60000 pixels from a handful of coded bytes cannot be real: refused before
      // anything of that size is allocated.
      {"huge frame, tiny data", header(60000, 60000).Image(0, 0, 60000, 60000, {0, 1}).Trailer().bytes(),
       TLoadOutcome::BadHeader, "GIF: frame larger than its data could fill"},
      {"zero width", header(4, 4).Image(0, 0, 0, 4, {}).Trailer().bytes(), TLoadOutcome::BadHeader,
       "GIF: frame without pixels"},
      {"header only", header(4, 4).bytes(), TLoadOutcome::Truncated, "GIF: ends after the header"},
      {"no image", header(4, 4).Comment({"x"}).Trailer().bytes(), TLoadOutcome::Truncated,
       "GIF: no image descriptor"},
      {"not a gif", {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, TLoadOutcome::NotFormat,
       "GIF: no GIF signature"},
      {"code size 12", header(2, 1).Image(0, 0, 2, 1, {0, 1}, {}, 12).Trailer().bytes(), TLoadOutcome::BadData,
       "GIF: LZW data refused"},
      // Data that stops early still gives a picture (the rest stays index 0).
      {"cut data", [&] {
         auto b = header(16, 16).Image(0, 0, 16, 16, std::vector<uint8_t>(256, 1)).bytes();
         b.resize(b.size() - 30);
         return b;
       }(), TLoadOutcome::Done, ""},
      {"sub-block longer than the file", header(2, 1).Image(0, 0, 2, 1, {1, 1}).Raw({0x21, 0xFE, 200, 'x'}).bytes(),
       TLoadOutcome::Done, ""},
  };
  for (const Case& c : cases) {
    const bool fails = c.outcome != TLoadOutcome::Done;
    auto r = ReadRaw(c.bytes);
    EXPECT_EQ(bool(r->aborting), fails) << c.what;
    EXPECT_EQ(r->outcome, c.outcome) << c.what;
    auto l = Load(c.bytes);
    EXPECT_EQ(l->aborted, fails) << c.what;
    EXPECT_EQ(l->io->LoadOutcome(), c.outcome) << c.what;
    EXPECT_EQ(l->io->LoadDetail(), c.detail) << c.what;
  }
}

// Later frames of an animation are read through a nested record: its reason reaches the load,
// and a cancel during the animation stays a cancel, whatever frame it stopped at.
TEST(GifHostile, AnimationFramesKeepTheirReasonAndACancelStaysACancel) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto file = GifBytes()
                        .Header(2, 1, pal)
                        .Image(0, 0, 2, 1, {0, 1})
                        .Image(0, 0, 2, 1, {0, 1}, {}, 12)  // code size 12: the decoder refuses it
                        .Image(0, 0, 2, 1, {1, 1})
                        .Trailer()
                        .bytes();
  auto broken = Load(file, 2);
  EXPECT_EQ(broken->io->LoadOutcome(), TLoadOutcome::BadData);
  EXPECT_EQ(broken->io->LoadDetail(), "GIF: LZW data refused");
  EXPECT_EQ(broken->io->Params().FrameCount, 1);

  // The user cancels while the nested record decodes frame 1 (good or broken), or between
  // frames 0 and 1 of the broken file.
  static std::atomic<bool>* cancelFlag = nullptr;
  const TGifDecoderProc cancelling = [](TIEStream& st, int h, int w, bool interlaced, uint8_t* pixels) {
    cancelFlag->store(true);
    DefaultGifDecoder(st, h, w, interlaced, pixels);
  };
  const auto good = GifBytes()
                        .Header(2, 1, pal)
                        .Image(0, 0, 2, 1, {0, 1})
                        .Image(0, 0, 2, 1, {1, 0})
                        .Image(0, 0, 2, 1, {1, 1})
                        .Trailer()
                        .bytes();
  for (const auto* bytes : {&good, &file}) {
    for (bool duringFrame : {true, false}) {
      TIEBitmap image;
      TImageIO io(&image);
      io.Params().SetFrameIndex(2);
      int reports = 0;
      if (duringFrame) {
        cancelFlag = io.AbortingFlag();
        io.Params().GifDecoderProc = cancelling;
      } else {
        io.OnProgress = [&](void*, int) {
          if (++reports == 2) io.SetAborting(true);  // the report after frame 0
        };
      }
      TIEMemoryStream s(bytes->data(), bytes->size());
      io.LoadGifStream(s);
      EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Cancelled) << (bytes == &good) << duringFrame;
    }
  }
}

TEST(GifHostile, EmptyFrameInAnAnimationDrawsNothing) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto file = GifBytes()
                        .Header(2, 1, pal)
                        .Image(0, 0, 2, 1, {0, 1})
                        .Control(0, false, 0, 40)
                        .Image(1, 0, 0, 0, {})
                        .Image(0, 0, 1, 1, {1})
                        .Trailer()
                        .bytes();
  auto l1 = Load(file, 1);
  ASSERT_FALSE(l1->aborted);
  EXPECT_EQ(l1->io->Params().GifDelay, 40);
  EXPECT_EQ(l1->image.ColorAt(0, 0), kRed);
  auto l2 = Load(file, 2);
  ASSERT_FALSE(l2->aborted);
  EXPECT_EQ(l2->image.ColorAt(0, 0), kGreen);
  EXPECT_EQ(l2->image.ColorAt(1, 0), kGreen);
  // On its own, an empty frame is no picture.
  EXPECT_TRUE(ReadRaw(file, 1)->aborting);
}

TEST(GifHostile, ColoursOutsideTheTables) {
  // No colour table anywhere: a 4-entry black-to-white ramp (table size bits from the screen).
  auto ramp = ReadRaw(GifBytes().Header(4, 1, {}, 0, "GIF89a", 2).Image(0, 0, 4, 1, {0, 1, 2, 3}).Trailer().bytes());
  ASSERT_FALSE(ramp->aborting);
  EXPECT_EQ(ramp->image.ColorAt(0, 0), kBlack);
  EXPECT_EQ(ramp->image.ColorAt(1, 0), (TBGR{85, 85, 85}));
  EXPECT_EQ(ramp->image.ColorAt(3, 0), kWhite);

  // Indices beyond a 2-entry table (code size 3 allows 0..7) show black; the transparent and
  // background indices beyond it read as black too.
  const std::vector<TBGR> pal{kRed, kGreen};
  auto beyond = ReadRaw(
      GifBytes().Header(3, 1, pal, 200).Control(0, true, 9).Image(0, 0, 3, 1, {0, 7, 1}, {}, 3).Trailer().bytes());
  ASSERT_FALSE(beyond->aborting);
  EXPECT_EQ(beyond->image.ColorAt(0, 0), kRed);
  EXPECT_EQ(beyond->image.ColorAt(1, 0), kBlack);
  EXPECT_EQ(beyond->image.ColorAt(2, 0), kGreen);
  EXPECT_EQ(beyond->params.GifTransparentColor, kBlack);
  EXPECT_EQ(beyond->params.GifBackgroundColor, kBlack);
}

TEST(GifHostile, HugeLogicalScreenDoesNotSizeTheCanvas) {
  const std::vector<TBGR> pal{kRed, kGreen};
  const auto file =
      GifBytes().Header(65535, 65535, pal).Image(0, 0, 2, 2, {0, 1, 1, 0}).Image(1, 1, 1, 1, {0}).Trailer().bytes();
  auto l = Load(file, 1);
  ASSERT_FALSE(l->aborted);
  EXPECT_EQ(l->image.Width(), 2);
  EXPECT_EQ(l->image.Height(), 2);
  EXPECT_EQ(l->image.ColorAt(1, 1), kRed);

  // A wide screen and a tall frame must not multiply: the canvas keeps its size and the
  // frame is clipped.
  const auto mixed = GifBytes()
                         .Header(4000, 1, pal)
                         .Image(0, 0, 4, 1, {0, 1, 0, 1})
                         .Image(0, 0, 1, 60000, std::vector<uint8_t>(60000, 1))
                         .Trailer()
                         .bytes();
  auto m = Load(mixed, 1);
  ASSERT_FALSE(m->aborted);
  EXPECT_EQ(m->image.Width(), 4000);
  EXPECT_EQ(m->image.Height(), 1);
  EXPECT_EQ(m->image.ColorAt(0, 0), kGreen);
}

// ---- real files ----

TEST(GifCorpus, EveryFileLoadsEveryFrame) {
  VANTREL_REQUIRE_CORPUS("gif", dir);
  int files = 0;
  for (const ManifestRow& row : ManifestRows("gif")) {
    if (row.fullPath.extension() != ".gif") continue;
    ++files;
    const std::vector<uint8_t> bytes = ReadFileBytes(row.fullPath);
    // Loading the last frame composes every frame on the way; the first and a middle one too.
    const int count = GifFrameCountOfFile(row.fullPath);
    for (int i : {std::max(count - 1, 0), count / 2, 0}) {
      TIEBitmap image;
      TImageIO io(&image);
      io.Params().SetFrameIndex(i);
      io.LoadGifFile(row.fullPath);
      if (!io.Aborting()) {
        EXPECT_TRUE(image.HasPixels()) << row.relativePath << " frame " << i;
      }
    }
    // Parameters only.
    TIEBitmap none;
    TIOParamsVals params;
    std::atomic<bool> aborting{false};
    ProgressRecord p;
    p.aborting = &aborting;
    TIEMemoryStream s(bytes.data(), bytes.size());
    ReadGifStream(s, none, params, true, p, nullptr);
    EXPECT_FALSE(none.HasPixels());
  }
  EXPECT_GT(files, 20);
}

// Files the manifest marks decodable ("IM: ok") compose to what the reference composer of
// gif_fixtures.cpp gives: same size, same transparency, same colour wherever opaque.
TEST(GifCorpus, DecodableFilesMatchTheReferenceComposition) {
  VANTREL_REQUIRE_CORPUS("gif", dir);
  int checked = 0;
  for (const ManifestRow& row : ManifestRows("gif")) {
    if (row.fullPath.extension() != ".gif" || row.note.find("IM: ok") == std::string::npos) continue;
    const ReferenceGif ref = DecodeReferenceGif(ReadFileBytes(row.fullPath), 12);
    ASSERT_TRUE(ref.ok) << row.relativePath;
    EXPECT_EQ(GifFrameCountOfFile(row.fullPath), ref.frameCount) << row.relativePath;
    // Long animations: the first frames and the last one.
    std::vector<int> frames;
    for (int i = 0; i < ref.frameCount; ++i)
      if (i < 12 || i == ref.frameCount - 1) frames.push_back(i);
    for (int i : frames) {
      TIEBitmap image;
      TImageIO io(&image);
      io.Params().SetFrameIndex(i);
      io.LoadGifFile(row.fullPath);
      ASSERT_FALSE(io.Aborting()) << row.relativePath << " frame " << i;
      RgbaImage got = FromBitmap(image);
      RgbaImage want = ref.frames[size_t(i)];
      ASSERT_EQ(got.width, want.width) << row.relativePath << " frame " << i;
      ASSERT_EQ(got.height, want.height) << row.relativePath << " frame " << i;
      const bool oneBit = image.PixelFormat() == ie1g;
      int bad = 0;
      for (int y = 0; y < got.height && bad < 3; ++y)
        for (int x = 0; x < got.width && bad < 3; ++x) {
          const TBGR w = want.at(x, y);
          bool same = got.alphaAt(x, y) == want.alphaAt(x, y);
          // A 1-bit result is only comparable where the expected colour is black or white.
          if (same && want.alphaAt(x, y) == 255 && (!oneBit || w == kBlack || w == kWhite))
            same = got.at(x, y) == w;
          if (!same) {
            ++bad;
            ADD_FAILURE() << row.relativePath << " frame " << i << " pixel " << x << "," << y;
          }
        }
      ++checked;
    }
  }
  EXPECT_GT(checked, 30);
}

// The suite's own expected frames (PNG) agree with our composition: same colour wherever we
// are opaque, and the same transparency when the PNG reader delivers the PNG's alpha.
TEST(GifCorpus, SuiteFramesMatchTheirExpectedPictures) {
  VANTREL_REQUIRE_CORPUS("gif", dir);
  int checked = 0;
  for (const ManifestRow& row : ManifestRows("gif")) {
    if (row.fullPath.extension() != ".png") continue;
    // frames/<name>-<n>.png belongs to <name>.gif one folder up.
    const std::string stem = row.fullPath.stem().string();
    const size_t dash = stem.rfind('-');
    const int index = std::stoi(stem.substr(dash + 1));
    const auto gif = row.fullPath.parent_path().parent_path() / (stem.substr(0, dash) + ".gif");
    TIEBitmap expected;
    TImageIO pngIo(&expected);
    pngIo.LoadPNGFile(row.fullPath);
    if (pngIo.Aborting()) GTEST_SKIP() << "PNG reader unavailable";
    TIEBitmap image;
    TImageIO io(&image);
    io.Params().SetFrameIndex(index);
    io.LoadGifFile(gif);
    ASSERT_FALSE(io.Aborting()) << gif;
    RgbaImage got = FromBitmap(image), want = FromBitmap(expected);
    ASSERT_EQ(got.width, want.width) << row.relativePath;
    ASSERT_EQ(got.height, want.height) << row.relativePath;
    const bool wantAlpha = expected.HasAlphaPlane();
    int bad = 0;
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x) {
        const bool opaque = got.alphaAt(x, y) == 255;
        if ((wantAlpha && (want.alphaAt(x, y) == 255) != opaque) || (opaque && !(got.at(x, y) == want.at(x, y)))) ++bad;
      }
    EXPECT_EQ(bad, 0) << row.relativePath;
    ++checked;
  }
  EXPECT_GT(checked, 5);
}

}  // namespace
}  // namespace vantrel::test
