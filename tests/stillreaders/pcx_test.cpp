// PCX and DCX reader: every plane layout, the line decoder, the record, DCX page choice, and
// malformed headers and data.
#include <gtest/gtest.h>

#include "imaging/formats/pcx_reader.h"
#include "still_fixtures.h"

namespace vantrel::test {
namespace {

// Sixteen entries whose three channels follow different rules, so a wrong index or swapped
// channels change the colour. Entry 1 is 16, 239, 11.
std::array<uint8_t, 48> TestHeaderMap() {
  std::array<uint8_t, 48> m{};
  for (int i = 0; i < 16; ++i) {
    m[i * 3] = uint8_t(i * 16);
    m[i * 3 + 1] = uint8_t(255 - i * 16);
    m[i * 3 + 2] = uint8_t(i * 8 + 3);
  }
  return m;
}

// Every index has its own colour: entry 7 is 7, 248, 0x52. Expected() repeats these three formulas
// for 8-bit indices, so the two must be changed together.
Bytes TestMap256() {
  Bytes m(768);
  for (int i = 0; i < 256; ++i) {
    m[i * 3] = uint8_t(i);
    m[i * 3 + 1] = uint8_t(255 - i);
    m[i * 3 + 2] = uint8_t(i ^ 0x55);
  }
  return m;
}

// Sample of plane p at (x, y): indices for palette layouts, colour bytes for 8-bit planes.
int Sample(const PcxSpec& s, int x, int y, int p) {
  // Red depends on x only, green on y only and blue on both, which makes exchanged planes or axes
  // visible. A fourth plane gets values too, but Expected() leaves it out because the reader must
  // ignore it.
  if (s.bits == 8 && s.planes >= 3) return (p == 0 ? x * 5 : p == 1 ? y * 9 : x + y + p * 40) & 255;
  // The index stays within what the layout can hold. With four 1-bit planes, x = 3 and y = 1 give
  // 24 % 16 = 8, so only plane 3 has its bit set there.
  const int index = (x * 7 + y * 3) % (1 << (s.bits * s.planes));
  if (s.planes == 1) return index;
  return (index >> p) & 1;  // bit planes
}

// Works out the colour from the samples and the maps without going through the packed bytes, so an
// error in the reader cannot cancel itself out.
uint32_t Expected(const PcxSpec& s, int x, int y) {
  const std::array<uint8_t, 48> hm = TestHeaderMap();
  if (s.bits == 8 && s.planes >= 3) return RgbOf(uint8_t(Sample(s, x, y, 0)), uint8_t(Sample(s, x, y, 1)), uint8_t(Sample(s, x, y, 2)));
  int index = 0;
  // Puts the index together again, with plane 0 as the lowest bit. The shift belongs to the last
  // branch only: bits 0, 0, 0, 1 from planes 0 to 3 give 8.
  for (int p = 0; p < s.planes; ++p) index |= s.planes == 1 ? Sample(s, x, y, 0) : Sample(s, x, y, p) << p;
  // One-bit pictures ignore the header map: 0 is black and 1 is white, although TestHeaderMap()
  // has other colours in its first two entries.
  if (s.bits == 1 && s.planes == 1) return index ? 0xFFFFFF : 0;
  if (s.bits == 8) return RgbOf(uint8_t(index), uint8_t(255 - index), uint8_t(index ^ 0x55));
  return RgbOf(hm[index * 3], hm[index * 3 + 1], hm[index * 3 + 2]);
}

// Packs the samples of every plane line MSB first.
Bytes PackLines(const PcxSpec& s) {
  const int bpl = PcxBytesPerLine(s);
  Bytes lines;
  for (int y = 0; y < s.height; ++y)
    for (int p = 0; p < s.planes; ++p) {
      // The line starts as zeros, so any padding behind the last pixel is 0.
      Bytes line(size_t(bpl), 0);
      for (int x = 0; x < s.width; ++x) {
        const int bit = x * s.bits;
        // Moves the sample to its place in the byte. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, the low half. The sample sizes used are 1, 2, 4 and 8, so no sample
        // crosses into the next byte.
        line[size_t(bit / 8)] |= uint8_t(Sample(s, x, y, p) << (8 - s.bits - bit % 8));
      }
      // The planes of one row follow each other before the next row starts, which is how PCX lays
      // out a scan line.
      lines.insert(lines.end(), line.begin(), line.end());
    }
  return lines;
}

// The spec is a copy, so the maps set here never reach the caller. Only one plane of 8 bits gets
// the 256-colour map.
Bytes BuildPcx(PcxSpec s) {
  s.headerMap = TestHeaderMap();
  if (s.bits == 8 && s.planes == 1) s.map256 = TestMap256();
  return MakePcx(s, PackLines(s));
}

// The name also becomes part of the test name. The three numbers at the end are what the record
// must say about the file, whatever the format of the bitmap.
struct LayoutCase {
  const char* name;
  int bits, planes, width;
  TPixelFormatId format;
  // Bit planes are combined into one index, so four planes of 1 bit count as one channel of 4 bits
  // with 16 colours. Planes of 8 bits are channels of their own and have no palette. The
  // four-plane picture reports 4 channels even though its bitmap is ie24RGB.
  int sampleBits, channelCount, paletteSize;
};

class PcxLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PcxLayouts, DecodesEveryPixelRawAndRunLength) {
  const LayoutCase& c = GetParam();
  // 0 is raw and 1 run-length coded; both must give the same pixels.
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    PcxSpec s;
    s.width = c.width;
    s.height = 5;
    s.bits = c.bits;
    s.planes = c.planes;
    s.encoding = encoding;
    auto d = RunReader(ReadPcxStream, BuildPcx(s));
    ASSERT_FALSE(d->aborted);
    ASSERT_EQ(d->bitmap.Width(), c.width);
    ASSERT_EQ(d->bitmap.Height(), 5);
    EXPECT_EQ(d->bitmap.PixelFormat(), c.format);
    EXPECT_EQ(d->params.SampleBits, c.sampleBits);
    EXPECT_EQ(d->params.ChannelCount, c.channelCount);
    EXPECT_EQ(d->params.PaletteSize(), c.paletteSize);
    EXPECT_EQ(d->params.FrameCount, 1);
    EXPECT_EQ(d->params.PcxVersion, 5);
    // ASSERT stops at the first wrong pixel, since a layout error would otherwise print a message
    // for nearly every one.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(Rgb(d->bitmap, x, y), Expected(s, x, y)) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, PcxLayouts,
    ::testing::Values(LayoutCase{"Index8", 8, 1, 9, ie24RGB, 8, 1, 256},
                      LayoutCase{"Index4OddWidth", 4, 1, 7, ie24RGB, 4, 1, 16},
                      LayoutCase{"Index2", 2, 1, 11, ie24RGB, 2, 1, 4},
                      LayoutCase{"Mono", 1, 1, 13, ie1g, 1, 1, 2},
                      LayoutCase{"Rgb24", 8, 3, 6, ie24RGB, 8, 3, 0},
                      LayoutCase{"Rgb32", 8, 4, 6, ie24RGB, 8, 4, 0},
                      LayoutCase{"Ega16Colours", 1, 4, 19, ie24RGB, 4, 1, 16},
                      LayoutCase{"Eight colours in three bit planes", 1, 3, 10, ie24RGB, 3, 1, 8},
                      LayoutCase{"Four colours in two bit planes", 1, 2, 10, ie24RGB, 2, 1, 4}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest does not accept spaces in the names of parameterised tests. The names must also
      // stay different once the spaces are gone.
      std::erase(n, ' ');
      return n;
    });

TEST(PcxReader, RunContinuesAcrossTheEndOfALine) {
  // 4 x 2, 8 bits: one run of 6 bytes of 7 fills the first line and half the second.
  PcxSpec s;
  s.width = 4;
  s.height = 2;
  s.map256 = TestMap256();
  // Without line data this gives the header and the colour map at the end. The body goes in
  // between them, at offset 128, so the map is still the last thing in the file.
  Bytes b = MakePcx(s, {});
  // The top two bits of 0xC6 mark a run and the low six give its length, 6. The bytes 1 and 2
  // stand for themselves, which makes 8 pixels for 4 x 2.
  const Bytes body = {0xC6, 7, 1, 2};
  b.insert(b.begin() + 128, body.begin(), body.end());
  auto d = RunReader(ReadPcxStream, b);
  ASSERT_FALSE(d->aborted);
  const uint32_t c7 = RgbOf(7, 248, 7 ^ 0x55);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(d->bitmap, x, 0), c7);
  // The two pixels the first row did not use must carry over; a decoder that began each line
  // afresh would put 1 and 2 here.
  EXPECT_EQ(Rgb(d->bitmap, 0, 1), c7);
  EXPECT_EQ(Rgb(d->bitmap, 1, 1), c7);
  EXPECT_EQ(Rgb(d->bitmap, 2, 1), RgbOf(1, 254, 1 ^ 0x55));
  EXPECT_EQ(Rgb(d->bitmap, 3, 1), RgbOf(2, 253, 2 ^ 0x55));
}

TEST(PcxReader, ResolutionsAndParamsOnly) {
  struct Case {
    int hres, vres, wantX, wantY;
  };
  // If either value is 0, both fall back to 300, even when the other is usable: 72 and 0 give 300
  // and 300.
  for (const Case& c : {Case{72, 0, 300, 300}, Case{0, 96, 300, 300}, Case{72, 96, 72, 96}}) {
    PcxSpec s;
    s.width = 3;
    s.height = 2;
    s.hres = c.hres;
    s.vres = c.vres;
    auto d = RunReader(ReadPcxStream, BuildPcx(s), {.paramsOnly = true});
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.ResolutionX, c.wantX);
    EXPECT_EQ(d->params.ResolutionY, c.wantY);
    EXPECT_EQ(d->params.ImageWidth, 3);
    EXPECT_EQ(d->params.ImageHeight, 2);
    EXPECT_EQ(d->params.StoredWidth, 3);
    // The palette is part of the record, so it is filled in even though no pixel is decoded.
    EXPECT_EQ(d->params.PaletteSize(), 256);
    EXPECT_FALSE(d->bitmap.HasPixels()) << "parameters only must not decode";
  }
}

TEST(PcxReader, TruncatedDataLeavesTheRestBlackWithoutAborting) {
  PcxSpec s;
  s.width = 8;
  s.height = 6;
  s.bits = 8;
  s.planes = 3;
  s.encoding = 0;
  Bytes b = BuildPcx(s);
  // That is 128 + 48 + 5 = 181 bytes. The five left over cover only part of the 8-byte red plane
  // of row 2, and its green and blue are missing entirely.
  b.resize(128 + 8 * 3 * 2 + 5);  // two whole rows and a few bytes of the third
  auto d = RunReader(ReadPcxStream, b);
  ASSERT_FALSE(d->aborted);
  ASSERT_EQ(d->bitmap.Height(), 6);
  EXPECT_EQ(Rgb(d->bitmap, 7, 1), Expected(s, 7, 1));
  // Column 7 lies behind the five red bytes that are present. Columns 0 to 4 of this row are not
  // checked, as they may have taken some red.
  EXPECT_EQ(Rgb(d->bitmap, 7, 2), 0u);
  for (int y = 3; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Rgb(d->bitmap, x, y), 0u);
}

TEST(PcxReader, EightBitImageTooShortForItsPaletteGetsABlackOne) {
  PcxSpec s;
  s.width = 2;
  s.height = 1;
  Bytes b = MakePcx(s, {5, 6});  // no 768-byte map at the end
  auto d = RunReader(ReadPcxStream, b);
  ASSERT_FALSE(d->aborted);
  // The index 5 is decoded, but every entry of the substitute palette is black. The palette still
  // has its full 256 entries.
  EXPECT_EQ(Rgb(d->bitmap, 0, 0), 0u);
  ASSERT_EQ(d->params.PaletteSize(), 256);
  EXPECT_EQ(d->params.Palette[5], TBGR{});
}

TEST(PcxReader, MalformedHeadersAbort) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    // False for the two faults that only matter to decoding. The record can be filled without a
    // usable line length or a matching decoder, so a parameters-only read of these files succeeds.
    bool paramsOnlyAborts;
    TLoadOutcome reason;
  };
  const Case cases[] = {
      {"manufacturer", 0, 9, true, TLoadOutcome::NotFormat},
      {"bits above 8", 3, 9, true, TLoadOutcome::BadHeader},
      {"encoding 2", 2, 2, true, TLoadOutcome::BadHeader},
      {"x max below x min", 8, 0, true, TLoadOutcome::BadHeader},  // with x min raised below
      {"bytes per line shorter than the width", 66, 1, false, TLoadOutcome::BadHeader},
      {"no decoder for 2 bits in 3 planes", 65, 3, false, TLoadOutcome::Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcxSpec s;
    s.width = 16;
    s.height = 2;
    // Two bits in one plane is a valid layout, so each case fails because of its one patched byte.
    // At this depth 16 pixels need 4 bytes, which makes a line length of 1 too short, and raising
    // the planes to 3 gives a layout without a decoder.
    s.bits = 2;
    s.encoding = 0;
    Bytes b = BuildPcx(s);
    b[c.offset] = c.value;
    // An x max of 0 alone would still be a valid picture one pixel wide; with x min at 5 the
    // window is turned inside out.
    if (c.offset == 8) PutU16(b, 4, 5);
    // The line length is a 16-bit field, low byte first. Clearing the high byte makes the value
    // exactly 1.
    if (c.offset == 66) b[67] = 0;
    auto d = RunReader(ReadPcxStream, b);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, c.reason);
    EXPECT_EQ(RunReader(ReadPcxStream, b, {.paramsOnly = true})->aborted, c.paramsOnlyAborts);
  }
  // The first byte is right, but the length is tested before the content can count.
  EXPECT_EQ(RunReader(ReadPcxStream, Bytes{10, 5, 1})->outcome, TLoadOutcome::Truncated) << "shorter than a header";
  EXPECT_EQ(RunReader(ReadPcxStream, Bytes{})->outcome, TLoadOutcome::Truncated);
}

TEST(PcxReader, HugeWindowInATinyFileIsRefusedWithoutAllocating) {
  // 12.9 GB is beyond any raster; 75 MB is refused because four bytes cannot fill it.
  for (int side : {65535, 5000}) {
    SCOPED_TRACE(side);
    PcxSpec s;
    s.width = side;
    s.height = side;
    s.bits = 8;
    s.planes = 3;
    Bytes b = MakePcx(s, {});
    // Two runs of 63 zeros: even unpacked they are only 126 bytes, against 75,000,000 for the
    // smaller picture.
    b.insert(b.end(), {0xFF, 0x00, 0xFF, 0x00});
    auto d = RunReader(ReadPcxStream, b);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, TLoadOutcome::OverLimits);
    EXPECT_FALSE(d->bitmap.HasPixels());
    // The record still describes the file when only the parameters are asked for.
    auto p = RunReader(ReadPcxStream, b, {.paramsOnly = true});
    // Reading the record needs no raster, so the size that stops the full load does not stop this
    // one.
    EXPECT_FALSE(p->aborted);
    EXPECT_EQ(p->params.ImageWidth, side);
  }
}

// ---------------------------------------------------------------- DCX

Bytes SolidPage(int width, int height, uint8_t r) {
  PcxSpec s;
  s.width = width;
  s.height = height;
  s.planes = 3;
  Bytes lines;
  // Only the first plane, which is red, gets the value; green and blue stay 0. The red level then
  // tells which page was loaded.
  for (int y = 0; y < height; ++y)
    for (int p = 0; p < 3; ++p) lines.insert(lines.end(), size_t(width), p == 0 ? r : 0);
  return MakePcx(s, lines);
}

TEST(DcxReader, FrameIndexChoosesAndIsClampedToThePages) {
  // Width and red differ from page to page, so a wrong page is noticed by either.
  const Bytes dcx = MakeDcx({SolidPage(3, 2, 10), SolidPage(5, 4, 20), SolidPage(7, 1, 30)});
  struct Case {
    int asked, page, width;
    uint8_t red;
  };
  // Indices past the end go to the last page (7 gives 2) and negative ones to the first (-3 gives
  // 0). The record must hold the page really loaded, not the one asked for.
  for (const Case& c : {Case{0, 0, 3, 10}, Case{1, 1, 5, 20}, Case{2, 2, 7, 30}, Case{7, 2, 7, 30}, Case{-3, 0, 3, 10}}) {
    SCOPED_TRACE(c.asked);
    auto d = RunReader(ReadDcxStream, dcx, {.frameIndex = c.asked});
    ASSERT_FALSE(d->aborted);
    EXPECT_EQ(d->params.FrameIndex, c.page);
    EXPECT_EQ(d->bitmap.Width(), c.width);
    EXPECT_EQ(Rgb(d->bitmap, c.width - 1, 0), RgbOf(c.red, 0, 0));
  }
  TIEMemoryStream stream(dcx.data(), dcx.size());
  stream.SetPosition(0);
  EXPECT_EQ(DcxPageCount(stream), 3);
  // Counting reads the page table but puts the stream back where it was, so a caller can go on to
  // load from the same stream.
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_TRUE(IsDcxStream(stream));
}

TEST(DcxReader, PageTableStopsAt1024Entries) {
  // The first table is exactly full and has no closing zero, so the count must stop without one.
  // The second runs on for 76 entries that must be ignored. Both end before offset 8000, and the
  // 8200 bytes of the file include that offset.
  for (int entries : {1024, 1100}) {
    Bytes b;
    AppendU32(b, 0x3ADE68B1);
    for (int i = 0; i < entries; ++i) AppendU32(b, 8000);
    b.resize(8200, 0);
    TIEMemoryStream stream(b.data(), b.size());
    EXPECT_EQ(DcxPageCount(stream), 1024);
  }
}

TEST(DcxReader, PageSizesReachToTheNextLargerOffset) {
  // Offsets need not be in order. From 100 the next larger one is 300, so the size is 200; 300
  // reaches to 600, and 600 to the end of the file at 1000.
  EXPECT_EQ(DcxPageSizes(1000, {100, 600, 300}), (std::vector<int64_t>{200, 400, 300}));
  // Equal offsets do not limit each other: both pages reach to the end, and neither gets a size of
  // 0.
  EXPECT_EQ(DcxPageSizes(1000, {500, 500}), (std::vector<int64_t>{500, 500}));
}

TEST(DcxReader, BadContainersAbort) {
  Bytes good = MakeDcx({SolidPage(2, 2, 1)});
  Bytes badId = good;
  // One changed bit is enough for the container mark not to match.
  badId[0] ^= 1;
  Bytes offsetPastEnd = good;
  // The page table follows the 4-byte mark, so offset 4 is the first entry. 0xFFFF lies far beyond
  // this small file.
  PutU16(offsetPastEnd, 4, 0xFFFF);
  Bytes noPages;
  AppendU32(noPages, 0x3ADE68B1);
  // A zero entry ends the table. As the first entry it leaves a container with a valid mark and no
  // pages, which is BadHeader and not NotFormat.
  AppendU32(noPages, 0);
  Bytes offsetAtTable = good;
  PutU16(offsetAtTable, 4, 0);
  offsetAtTable[4] = 1;  // page "starts" inside the table: no PCX manufacturer byte there
  const std::pair<const Bytes*, TLoadOutcome> cases[] = {{&badId, TLoadOutcome::NotFormat},
                                                          {&offsetPastEnd, TLoadOutcome::Truncated},
                                                          {&noPages, TLoadOutcome::BadHeader},
                                                          {&offsetAtTable, TLoadOutcome::NotFormat}};
  for (auto [b, reason] : cases) {
    auto d = RunReader(ReadDcxStream, *b);
    EXPECT_TRUE(d->aborted);
    EXPECT_EQ(d->outcome, reason);
  }
  TIEMemoryStream s1(badId.data(), badId.size());
  EXPECT_EQ(DcxPageCount(s1), 0);
  TIEMemoryStream s2(offsetPastEnd.data(), offsetPastEnd.size());
  // The mark is correct here, so recognition has to look at the page offset as well.
  EXPECT_FALSE(IsDcxStream(s2));
}

}  // namespace
}  // namespace vantrel::test
