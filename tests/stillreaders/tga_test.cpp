// TGA reader: pixel depths and colour maps, run-length packets across rows, row order and
// mirroring, alpha into the mask, and malformed or truncated files.
#include <gtest/gtest.h>

#include <functional>

#include "still_fixtures.h"

namespace vantrel::test {
namespace {

// Pixel values in stored order (rows bottom-up unless the descriptor says top-down).
Bytes StoredValues(int width, int height, size_t valueBytes, bool topDown, bool mirrored,
                   const std::function<Bytes(int x, int y)>& value) {
  // The callback gets picture coordinates, not stored ones, so one lambda describes the same
  // picture for every row order and direction.
  Bytes out;
  for (int i = 0; i < height; ++i) {
    // Bottom-up with height 3, the first stored row (i = 0) is picture row 2.
    const int y = topDown ? i : height - 1 - i;
    for (int j = 0; j < width; ++j) {
      const int x = mirrored ? width - 1 - j : j;
      const Bytes v = value(x, y);
      // A value of the wrong size would shift all the pixels after it. EXPECT is used because
      // ASSERT cannot appear in a function that returns a value.
      EXPECT_EQ(v.size(), valueBytes);
      out.insert(out.end(), v.begin(), v.end());
    }
  }
  return out;
}

TEST(TgaReader, RowOrderAndMirroringGiveTheSamePicture) {
  const int w = 5, h = 3;
  // Bytes are in file order: blue, green, red. Blue changes with x and green with y, so a swapped
  // or flipped axis shows up as a wrong colour.
  auto value = [](int x, int y) { return Bytes{uint8_t(x * 40), uint8_t(y * 70), uint8_t(x == y ? 255 : 9)}; };
  for (int type : {2, 10})
    for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " descriptor " << descriptor);
      TgaSpec s;
      s.type = type;
      s.width = w;
      s.height = h;
      s.descriptor = descriptor;
      // Bit 0x20 means top row first and bit 0x10 means right to left. The bytes are laid out to
      // match the descriptor, so all four must decode to one picture.
      const Bytes stored = StoredValues(w, h, 3, descriptor & 0x20, descriptor & 0x10, value);
      // Neighbouring values always differ here, so TgaRle emits one raw packet of 15 pixels that
      // runs over both row ends.
      auto d = RunReader(ReadTgaStream, MakeTga(s, type == 10 ? TgaRle(stored, 3) : stored));
      ASSERT_FALSE(d->aborted);
      ASSERT_EQ(d->bitmap.PixelFormat(), ie24RGB);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Bytes v = value(x, y);
          ASSERT_EQ(Rgb(d->bitmap, x, y), RgbOf(v[2], v[1], v[0])) << x << "," << y;
        }
      // RunReader asks for a mask by default, yet 24-bit pixels carry no alpha and must not
      // produce one.
      EXPECT_EQ(d->mask, nullptr);
    }
}

struct DepthCase {
  const char* name;
  TgaSpec spec;  // width, height and data are filled by the test
  size_t valueBytes;
  std::function<Bytes(int, int)> value;
  std::function<uint32_t(int, int)> colour;
  std::function<int(int, int)> alpha;  // -1: no mask expected
  int sampleBits, channelCount;
};

// Entries are stored blue, green, red: entry 1 is 10, 20, 30 and reads back as RgbOf(30, 20, 10).
Bytes Map24() {
  Bytes m;
  for (int i = 0; i < 4; ++i) m.insert(m.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30)});
  return m;
}

// The fourth byte of each entry is its alpha: 0, 60, 120 and 180 for entries 0 to 3.
Bytes Map32() {
  Bytes m;
  for (int i = 0; i < 4; ++i) m.insert(m.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), uint8_t(i * 60)});
  return m;
}

std::vector<DepthCase> DepthCases() {
  TgaSpec grey;
  grey.type = 3;
  grey.depth = 8;
  TgaSpec mapped24;
  mapped24.type = 1;
  mapped24.depth = 8;
  mapped24.mapType = 1;
  mapped24.mapLength = 4;
  mapped24.mapBits = 24;
  mapped24.map = Map24();
  // Copied once mapped24 is complete, so only the entry size and the map bytes need replacing.
  TgaSpec mapped32 = mapped24;
  mapped32.mapBits = 32;
  mapped32.map = Map32();
  TgaSpec rgb15;
  rgb15.depth = 16;
  TgaSpec rgba;
  rgba.depth = 32;
  TgaSpec greyAlpha;
  greyAlpha.type = 3;
  greyAlpha.depth = 16;
  return {
      {"grey8", grey, 1, [](int x, int y) { return Bytes{uint8_t(x * 30 + y)}; },
       [](int x, int y) { return uint32_t(x * 30 + y) * 0x010101; }, nullptr, 8, 1},
      {"mapped24", mapped24, 1, [](int x, int y) { return Bytes{uint8_t((x + y) % 4)}; },
       [](int x, int y) {
         const int i = (x + y) % 4;
         return RgbOf(uint8_t(i * 30), uint8_t(i * 20), uint8_t(i * 10));
       },
       nullptr, 8, 1},
      {"mapped32", mapped32, 1, [](int x, int y) { return Bytes{uint8_t((x + y) % 4)}; },
       [](int x, int y) {
         const int i = (x + y) % 4;
         return RgbOf(uint8_t(i + 2), uint8_t(i + 1), uint8_t(i));
       },
       [](int x, int y) { return (x + y) % 4 * 60; }, 8, 1},
      {"rgb15", rgb15, 2,
       [](int x, int y) {
         // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4. The top bit is set on
         // purpose, as no mask is expected from it. The expected colour rounds to nearest: red 3
         // gives (3 * 255 + 15) / 31 = 25, where plain truncation would give 24.
         const int v = (x << 10) | (y << 5) | 31 | 0x8000;
         return Bytes{uint8_t(v), uint8_t(v >> 8)};
       },
       [](int x, int y) { return RgbOf(uint8_t((x * 255 + 15) / 31), uint8_t((y * 255 + 15) / 31), 255); }, nullptr, 5,
       3},
      {"rgba32", rgba, 4, [](int x, int y) { return Bytes{uint8_t(x), uint8_t(y), 7, uint8_t(x * 50 + y)}; },
       [](int x, int y) { return RgbOf(7, uint8_t(y), uint8_t(x)); }, [](int x, int y) { return x * 50 + y; }, 8, 4},
      {"greyAlpha16", greyAlpha, 2, [](int x, int y) { return Bytes{uint8_t(x * 9 + y), uint8_t(200 - x)}; },
       [](int x, int y) { return uint32_t(x * 9 + y) * 0x010101; }, [](int x, int) { return 200 - x; }, 8, 2},
  };
}

TEST(TgaReader, DepthsAndColourMapsRawAndRunLength) {
  const int w = 4, h = 3;
  for (const DepthCase& c : DepthCases())
    for (bool rle : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (rle ? " rle" : " raw"));
      TgaSpec s = c.spec;
      s.width = w;
      s.height = h;
      // The run-length types are the raw ones plus 8: 1 becomes 9, 2 becomes 10 and 3 becomes 11.
      if (rle) s.type += 8;
      const Bytes stored = StoredValues(w, h, c.valueBytes, false, false, c.value);
      auto d = RunReader(ReadTgaStream, MakeTga(s, rle ? TgaRle(stored, c.valueBytes) : stored));
      ASSERT_FALSE(d->aborted);
      EXPECT_EQ(d->params.SampleBits, c.sampleBits);
      EXPECT_EQ(d->params.ChannelCount, c.channelCount);
      EXPECT_EQ(d->params.ResolutionX, 300);
      EXPECT_EQ(d->params.FrameCount, 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(Rgb(d->bitmap, x, y), c.colour(x, y)) << x << "," << y;
      // An empty alpha function, set by nullptr in the table, means that no mask may appear. The
      // assert also protects the mask access below.
      ASSERT_EQ(d->mask != nullptr, c.alpha != nullptr);
      if (c.alpha) {
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) EXPECT_EQ(d->mask->RowPointer(y)[x], c.alpha(x, y)) << x << "," << y;
      }
      // Ignoring alpha changes nothing but the mask.
      auto n = RunReader(ReadTgaStream, MakeTga(s, rle ? TgaRle(stored, c.valueBytes) : stored), {.withMask = false});
      EXPECT_EQ(PixelHash(n->bitmap), PixelHash(d->bitmap));
    }
}

TEST(TgaReader, OneBitImagesRawRunLengthAndMirrored) {
  // 10 x 2: rows of two bytes (8 + 2 pixels), stored bottom-up.
  const Bytes top = {0xA5, 0xC0}, bottom = {0x0F, 0x40};
  // The descriptor is 0 at first, so the bottom row is stored first.
  const Bytes stored = {bottom[0], bottom[1], top[0], top[1]};
  TgaSpec s;
  s.type = 3;
  s.depth = 1;
  s.width = 10;
  s.height = 2;
  for (int type : {3, 11}) {
    s.type = type;
    // Packets of one-bit images count bytes here, not pixels: TgaRle works on values of one byte
    // and turns the four stored bytes into a single raw packet.
    auto d = RunReader(ReadTgaStream, MakeTga(s, type == 11 ? TgaRle(stored, 1) : stored));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.PixelFormat(), ie1g);
    EXPECT_EQ(d->params.SampleBits, 1);
    // A set bit is white, leftmost pixel in the highest bit: 0xA5 gives 10100101 and the top two
    // bits of 0xC0 add 11. The other six bits are padding.
    const char* want[2] = {"1010010111", "0000111101"};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(Rgb(d->bitmap, x, y) != 0, want[y][x] == '1') << x << "," << y;
  }
  // The loop above leaves the type at 11, so it goes back to raw before the mirrored read.
  s.type = 3;
  s.descriptor = 0x10;  // pixels stored right to left
  auto m = RunReader(ReadTgaStream, MakeTga(s, stored));
  // Each string is the one above reversed over its ten pixels. Reversing whole bytes instead would
  // bring the padding bits into the picture.
  const char* mirrored[2] = {"1110100101", "1011110000"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Rgb(m->bitmap, x, y) != 0, mirrored[y][x] == '1') << x << "," << y;
}

TEST(TgaReader, PacketsContinueOnTheNextRow) {
  // 150 x 2 top-down: a raw packet of 100, a run of 128 (50 on row 0, 78 on row 1),
  // then a raw packet of 72 that finishes row 1.
  TgaSpec s;
  s.type = 10;
  s.width = 150;
  s.height = 2;
  s.descriptor = 0x20;
  Bytes data;
  // A packet header stores the count less one, so 99 announces 100 pixels. The three packets
  // together give 100 + 128 + 72 = 300 pixels, exactly two rows of 150.
  data.push_back(99);
  for (int i = 0; i < 100; ++i) data.insert(data.end(), {1, 2, uint8_t(i)});
  data.insert(data.end(), {0x80 | 127, 9, 8, 7});
  data.push_back(71);
  for (int i = 0; i < 72; ++i) data.insert(data.end(), {uint8_t(i), 5, 6});
  auto d = RunReader(ReadTgaStream, MakeTga(s, data));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 99, 0), RgbOf(99, 2, 1));
  EXPECT_EQ(Rgb(d->bitmap, 100, 0), RgbOf(7, 8, 9));
  EXPECT_EQ(Rgb(d->bitmap, 149, 0), RgbOf(7, 8, 9));
  // The run has 50 pixels on row 0 and 78 on row 1, so x = 77 is its last pixel and x = 78 the
  // first of the final raw packet.
  EXPECT_EQ(Rgb(d->bitmap, 77, 1), RgbOf(7, 8, 9));
  EXPECT_EQ(Rgb(d->bitmap, 78, 1), RgbOf(6, 5, 0));
  EXPECT_EQ(Rgb(d->bitmap, 149, 1), RgbOf(6, 5, 71));

  // A raw packet may cross the row end as well.
  TgaSpec g;
  g.type = 11;
  g.depth = 8;
  g.width = 3;
  g.height = 2;
  g.descriptor = 0x20;
  // The leading 5 announces six grey pixels, which fill both rows of three.
  auto r = RunReader(ReadTgaStream, MakeTga(g, {5, 10, 20, 30, 40, 50, 60}));
  ASSERT_FALSE(r->aborted);
  EXPECT_EQ(Rgb(r->bitmap, 2, 0), 30u * 0x010101);
  EXPECT_EQ(Rgb(r->bitmap, 0, 1), 40u * 0x010101);
  EXPECT_EQ(Rgb(r->bitmap, 2, 1), 60u * 0x010101);
}

TEST(TgaReader, AlphaMaskIsDroppedOnlyWhenEveryValueIsZero) {
  struct Case {
    uint8_t a0, a1;
    bool maskKept;
  };
  // Two zeros drop the mask, a fully opaque one stays, and a single value other than zero is
  // enough to keep it.
  for (const Case& c : {Case{0, 0, false}, Case{255, 255, true}, Case{0, 128, true}}) {
    TgaSpec s;
    s.depth = 32;
    s.width = 2;
    s.height = 1;
    auto d = RunReader(ReadTgaStream, MakeTga(s, {1, 2, 3, c.a0, 4, 5, 6, c.a1}));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->mask != nullptr, c.maskKept);
    if (c.maskKept) {
      EXPECT_EQ(d->mask->PixelFormat(), ie8g);
      EXPECT_EQ(d->mask->RowPointer(0)[0], c.a0);
      EXPECT_EQ(d->mask->RowPointer(0)[1], c.a1);
    }
    // The colours must survive in every case, including the one where all alpha is zero.
    EXPECT_EQ(Rgb(d->bitmap, 1, 0), RgbOf(6, 5, 4));
  }
}

TEST(TgaReader, ColourMapPlacementAndEntrySizes) {
  // 15-bit entries, first entry 16: white 0x7FFF lands at index 16 as 255, 255, 255.
  TgaSpec s;
  s.type = 1;
  s.depth = 8;
  s.width = 3;
  s.height = 1;
  s.mapType = 1;
  s.mapFirst = 16;
  s.mapLength = 2;
  s.mapBits = 15;
  s.map = {0xFF, 0x7F, 0x00, 0x7C};  // white, red
  // The id bytes lie between the header and the colour map, so a reader that did not skip them
  // would start the map three bytes early.
  s.id = {'i', 'd', '!'};
  auto d = RunReader(ReadTgaStream, MakeTga(s, {16, 17, 0}));
  ASSERT_FALSE(d->aborted);
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), RgbOf(255, 255, 255));
  EXPECT_EQ(Rgb(d->bitmap, 1, 0), RgbOf(255, 0, 0));
  EXPECT_EQ(Rgb(d->bitmap, 2, 0), RgbOf(28, 28, 60)) << "entries the map leaves alone keep the 3-3-2 cube";
  // Counts the entries stored in the file, not the highest index they reach, which is 17 here.
  EXPECT_EQ(d->params.PaletteSize(), 2);

  // A map running past entry 255 is read through; the pixels after it are still found.
  s.mapFirst = 250;
  // Entries 250 to 259: the sixth lands on index 255 and the last four have no index a byte can
  // reach. Their 12 bytes must still be consumed, or they would be read as pixels.
  s.mapLength = 10;
  s.mapBits = 24;
  s.map.clear();
  for (int i = 0; i < 10; ++i) s.map.insert(s.map.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  auto over = RunReader(ReadTgaStream, MakeTga(s, {255, 250, 1}));
  ASSERT_FALSE(over->aborted);
  EXPECT_EQ(Rgb(over->bitmap, 0, 0), RgbOf(5, 5, 5));
  EXPECT_EQ(Rgb(over->bitmap, 1, 0), 0u);
  EXPECT_EQ(over->params.PaletteSize(), 10);

  // Entries of a size the reader does not decode are skipped, not taken for pixels.
  TgaSpec t;
  t.type = 2;
  t.depth = 24;
  t.width = 1;
  t.height = 1;
  t.mapType = 1;
  t.mapLength = 3;
  // One byte per entry, so three bytes stand between the header and the only pixel. Taken for that
  // pixel they would give 0xEEEEEE.
  t.mapBits = 8;
  t.map = {0xEE, 0xEE, 0xEE};
  auto skipped = RunReader(ReadTgaStream, MakeTga(t, {1, 2, 3}));
  ASSERT_FALSE(skipped->aborted);
  EXPECT_EQ(Rgb(skipped->bitmap, 0, 0), RgbOf(3, 2, 1));
}

TEST(TgaReader, MalformedHeadersAbort) {
  TgaSpec s;
  s.width = 2;
  s.height = 2;
  // A valid 2 x 2 file of 24-bit pixels, 12 data bytes. Each case changes a single byte of a copy,
  // so the expected reason can only come from that field.
  const Bytes good = MakeTga(s, Bytes(12, 7));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    TLoadOutcome reason;
  };
  const Case cases[] = {{"type 0", 2, 0, TLoadOutcome::Unsupported},    {"type 4", 2, 4, TLoadOutcome::Unsupported},
                        {"depth 15", 16, 15, TLoadOutcome::Unsupported}, {"depth 0", 16, 0, TLoadOutcome::Unsupported},
                        {"width 0", 12, 0, TLoadOutcome::BadHeader},     {"height 0", 14, 0, TLoadOutcome::BadHeader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    // One byte is enough to make a size zero, because the high byte of width and height is already
    // 0.
    b[c.offset] = c.value;
    auto d = RunReader(ReadTgaStream, b);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, c.reason);
    EXPECT_TRUE(RunReader(ReadTgaStream, b, {.paramsOnly = true})->aborted);
  }
  // The header is 18 bytes long, so 17 is one short.
  EXPECT_EQ(RunReader(ReadTgaStream, Bytes(17, 0))->outcome, TLoadOutcome::Truncated);

  // Depth 4 passes the header but has no decoder: the record is filled, a load fails.
  Bytes four = good;
  four[16] = 4;
  auto p = RunReader(ReadTgaStream, four, {.paramsOnly = true});
  EXPECT_FALSE(p->aborted);
  EXPECT_EQ(p->params.ImageWidth, 2);
  EXPECT_EQ(RunReader(ReadTgaStream, four)->outcome, TLoadOutcome::Unsupported);
}

TEST(TgaReader, TruncatedDataLeavesTheRestBlack) {
  // 4 x 4 bottom-up, grey: one and a half stored rows present (the bottom ones).
  TgaSpec s;
  s.type = 3;
  s.depth = 8;
  s.width = 4;
  s.height = 4;
  for (bool rle : {false, true}) {
    s.type = rle ? 11 : 3;
    // Both forms hold the same six pixels: four of 9, then two of 8. In the run-length form 3
    // opens a raw packet of four and 0x81 a run of two.
    Bytes data = rle ? Bytes{3, 9, 9, 9, 9, 0x81, 8} : Bytes{9, 9, 9, 9, 8, 8};
    auto d = RunReader(ReadTgaStream, MakeTga(s, data));
    ASSERT_FALSE(d->aborted);
    // The first stored row is the bottom one, so the present data ends up in row 3 and the left
    // half of row 2.
    EXPECT_EQ(Rgb(d->bitmap, 3, 3), 9u * 0x010101);
    EXPECT_EQ(Rgb(d->bitmap, 1, 2), 8u * 0x010101);
    EXPECT_EQ(Rgb(d->bitmap, 2, 2), 0u);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(d->bitmap, x, y), 0u);
  }
}

TEST(TgaReader, HugeImageInATinyFileIsRefused) {
  // At 65535 the pixel count alone is past the signed 32-bit range. At 4000 the picture takes
  // 64,000,000 bytes, which fits, so an overflow check by itself would not refuse it.
  for (int side : {65535, 4000})
    for (int type : {2, 10}) {
      SCOPED_TRACE(testing::Message() << side << " type " << type);
      TgaSpec s;
      s.depth = 32;
      s.width = side;
      s.height = side;
      s.type = type;
      // For type 10 the byte 0xFF opens a run of 128 pixels, still far below the 16 million that
      // the smaller size needs.
      auto d = RunReader(ReadTgaStream, MakeTga(s, {0xFF, 1, 2, 3, 4}));
      EXPECT_TRUE(d->aborted);
      EXPECT_EQ(d->outcome, TLoadOutcome::OverLimits);
      EXPECT_FALSE(d->bitmap.HasPixels());
      // A refused load must leave no mask behind either, although 32-bit pixels would normally
      // bring one.
      EXPECT_EQ(d->mask, nullptr);
    }
}

}  // namespace
}  // namespace vantrel::test
