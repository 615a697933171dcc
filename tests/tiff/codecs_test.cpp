// Fax and LZW row decoders on hand-coded bit streams.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/formats/tifccitt.h"
#include "imaging/formats/tiflzw.h"
#include "tiff/tiff_fixtures.h"

namespace vantrel::test {
namespace {

// T.4 codes used below.
constexpr const char* kEol = "000000000001";
constexpr const char* kW4B8W4 = "1011 000101 1011";    // white 4, black 8, white 4
constexpr const char* kW16 = "101010";                 // white 16
constexpr const char* kW2B12W2 = "0111 0000111 0111";  // white 2, black 12, white 2

std::vector<uint8_t> ForFillOrder(std::vector<uint8_t> data, int fillOrder) {
  return fillOrder == 2 ? ReverseBits(std::move(data)) : data;
}

std::vector<std::string> Decode1DRows(const std::vector<uint8_t>& data, int fillOrder, int width, int rows) {
  std::vector<std::string> out;
  std::vector<uint8_t> row(size_t(width + 7) / 8);
  int64_t pos = 0;
  for (int r = 0; r < rows; ++r) {
    pos = DecodeCcitt1DRow(row.data(), data.data(), int64_t(data.size()), fillOrder, pos, width);
    out.push_back(RowPixels(row.data(), width));
  }
  return out;
}

std::vector<std::string> Decode2DRows(const std::vector<uint8_t>& data, bool eol, int fillOrder, int width, int rows) {
  std::vector<std::string> out;
  std::vector<uint8_t> row(size_t(width + 7) / 8), ref(row.size(), 0xFF);
  int64_t pos = 0;
  for (int r = 0; r < rows; ++r) {
    pos = DecodeCcitt2DRow(row.data(), data.data(), int64_t(data.size()), eol, fillOrder, pos, ref.data(), width);
    out.push_back(RowPixels(row.data(), width));
    EXPECT_EQ(RowPixels(ref.data(), width), out.back()) << "the reference row receives the decoded row";
  }
  return out;
}

const std::string kRow1 = "wwwwbbbbbbbbwwww";
const std::string kWhite = "wwwwwwwwwwwwwwww";
const std::string kRow3 = "wwbbbbbbbbbbbbww";

class FaxFillOrder : public ::testing::TestWithParam<int> {};

TEST_P(FaxFillOrder, OneDimensionalRowsDecodeTheSameWithAndWithoutEols) {
  const int fo = GetParam();
  struct Case {
    const char* name;
    std::string bits;
  } cases[] = {
      {"no EOLs", std::string(kW4B8W4) + kW16 + kW2B12W2},
      {"EOL before every row", std::string(kEol) + kW4B8W4 + kEol + kW16 + kEol + kW2B12W2},
      {"EOLs with fill bits", std::string("0000") + kEol + kW4B8W4 + "000" + kEol + kW16 + kEol + kW2B12W2 + kEol + kEol},
  };
  for (const Case& c : cases) {
    auto data = ForFillOrder(BitWriter().Bits(c.bits).Bytes(), fo);
    EXPECT_EQ(Decode1DRows(data, fo, 16, 3), (std::vector<std::string>{kRow1, kWhite, kRow3})) << c.name;
  }
}

TEST_P(FaxFillOrder, TwoDimensionalRowWithTagBitOneIsDecodedOneDimensionally) {
  const int fo = GetParam();
  // Row 1 coded 1D, row 2 as V0 V0 V0 against row 1, row 3 coded 1D again.
  std::string bits = std::string(kEol) + "1" + kW4B8W4 + kEol + "0" + "111" + kEol + "1" + kW2B12W2;
  auto data = ForFillOrder(BitWriter().Bits(bits).Bytes(), fo);
  EXPECT_EQ(Decode2DRows(data, true, fo, 16, 3), (std::vector<std::string>{kRow1, kRow1, kRow3}));
}

TEST_P(FaxFillOrder, GroupFourRowsUseTheRowAboveAsReference) {
  const int fo = GetParam();
  // Horizontal (white 4, black 8) then V0; VR1 VL1 V0 against it; pass then V0; V0.
  std::string bits = std::string("001") + "1011" + "000101" + "1" +  // row 1
                     "011" + "010" + "1" +                           // a1 = 4 + 1, then 12 - 1
                     "0001" + "1" +                                  // pass over 5..11, V0 at 16
                     "1";                                            // white like the row above
  auto data = ForFillOrder(BitWriter().Bits(bits).Bytes(), fo);
  auto rows = Decode2DRows(data, false, fo, 16, 4);
  EXPECT_EQ(rows[0], kRow1);
  EXPECT_EQ(rows[1], "wwwwwbbbbbbwwwww");
  EXPECT_EQ(rows[2], kWhite);
  EXPECT_EQ(rows[3], kWhite);
}

TEST_P(FaxFillOrder, ZeroLengthRunsOfTheRowAboveCountAsChangingElements) {
  // Encoders other than libtiff's code runs of length 0 and count them in the next row's b1 and
  // b2. Row 1: horizontal white 0 black 0, white 4 black 4, white 8 black 0: pixels
  // wwwwbbbbwwwwwwww, changing elements 0 0 4 8 16 16. Row 2: pass over the empty black run at
  // 0, then V0 V0 V0 give the same pixels; row 3: V0 V0 V0 again. Taken from the pixels alone,
  // the pass would run to 8 and every later row would lose sync.
  const std::string bits = std::string("001 00110101 0000110111") + "001 1011 011" + "001 10011 0000110111" +
                           "0001 1 1 1" + "1 1 1";
  auto data = ForFillOrder(BitWriter().Bits(bits).Bytes(), GetParam());
  std::vector<uint8_t> row(2), ref(2, 0xFF);
  std::vector<int32_t> changes;
  int64_t pos = 0;
  for (int r = 0; r < 3; ++r) {
    pos = DecodeCcitt2DRow(row.data(), data.data(), int64_t(data.size()), false, GetParam(), pos, ref.data(), 16,
                           &changes);
    EXPECT_EQ(RowPixels(row.data(), 16), "wwwwbbbbwwwwwwww") << "row " << r;
  }
  // Through the reader: a Group 4 page of the same rows.
  TiffBuilder b;
  b.Page(16, 3, 1, 1, 0, 4).Short(266, {uint32_t(GetParam())}).Strips({data});
  TiffLoad l(b.Build());
  ASSERT_FALSE(l.Aborted());
  for (int y = 0; y < 3; ++y) EXPECT_EQ(RowPixels(l.bitmap.RowPointer(y), 16), "wwwwbbbbwwwwwwww") << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(FillOrders, FaxFillOrder, ::testing::Values(1, 2));

TEST(FaxModifiedHuffman, WhiteRowOf1728ConsumesWholeBytes) {
  // make-up 1728 + terminating 0 = 17 bits -> 3 bytes; the next row starts on byte 3.
  BitWriter w;
  w.Bits("010011011 00110101").AlignByte();
  w.Bits("011000 00010101").Bits("000011001100").AlignByte();  // white 1664+36, black 28
  auto data = w.Bytes();
  std::vector<uint8_t> row(1728 / 8);
  EXPECT_EQ(DecodeCcittMHRow(row.data(), data.data(), int64_t(data.size()), 1, 1728), 3);
  EXPECT_EQ(RowPixels(row.data(), 1728), std::string(1728, 'w'));
  EXPECT_EQ(DecodeCcittMHRow(row.data(), data.data() + 3, int64_t(data.size()) - 3, 1, 1728), 4);
  EXPECT_EQ(RowPixels(row.data(), 1728), std::string(1700, 'w') + std::string(28, 'b'));
}

TEST(FaxDecoders, NeverFailOnGarbageOrMissingData) {
  // Garbage bits are skipped, an EOL in the middle of a black run blackens the rest, and rows
  // past the end of the data are white.
  std::vector<uint8_t> row(2);
  auto data = BitWriter().Bits("1011").Bits(kEol).Bytes();  // white 4, then EOL where black begins
  int64_t pos = DecodeCcitt1DRow(row.data(), data.data(), int64_t(data.size()), 1, 0, 16);
  EXPECT_EQ(RowPixels(row.data(), 16), "wwwwbbbbbbbbbbbb");
  pos = DecodeCcitt1DRow(row.data(), data.data(), int64_t(data.size()), 1, pos, 16);
  EXPECT_EQ(RowPixels(row.data(), 16), kWhite);
  std::vector<uint8_t> zeros(64, 0), ones(64, 0xFF), ref(2, 0xFF);
  for (const auto* d : {&zeros, &ones}) {
    for (bool eol : {false, true}) {
      int64_t p = 0;
      for (int r = 0; r < 200; ++r) p = DecodeCcitt2DRow(row.data(), d->data(), int64_t(d->size()), eol, 1, p, ref.data(), 16);
      EXPECT_LE(p, int64_t(d->size()) * 8);
    }
  }
}

// ---- LZW ----

struct LzwRun {
  TTiffLzwState* state = nullptr;
  std::vector<uint8_t> data;
  int rowBytes;
  int fillOrder;
  LzwRun(std::vector<uint8_t> d, int rb, int fo = 1) : data(std::move(d)), rowBytes(rb), fillOrder(fo) {}
  ~LzwRun() { TiffLzwDecodeRow(nullptr, 0, 0, state, fillOrder); }
  // The next row as a string, or "<none>".
  std::string Next() {
    const uint8_t* r = TiffLzwDecodeRow(data.data(), int64_t(data.size()), rowBytes, state, fillOrder);
    return r ? std::string(reinterpret_cast<const char*>(r), size_t(rowBytes)) : "<none>";
  }
};

TEST(TiffLzw, LongStringsCarryOverIntoTheNextRow) {
  // Clear, 'a', then codes 258..262 (each the previous string plus 'a'), 260 again, then 'b'
  // codes: 25 bytes of 'a' and 5 of 'b' in rows of 10.
  BitWriter w;
  for (int c : std::initializer_list<int>{256, 'a', 258, 259, 260, 261, 262, 260, 'b', 'b', 'b', 'b', 'b', 257}) w.Code(uint32_t(c), 9);
  for (int fo : {1, 2}) {
    LzwRun run(ForFillOrder(w.Bytes(), fo), 10, fo);
    EXPECT_EQ(run.Next(), std::string(10, 'a'));
    EXPECT_EQ(run.Next(), std::string(10, 'a'));
    EXPECT_EQ(run.Next(), std::string(5, 'a') + std::string(5, 'b'));
    EXPECT_EQ(run.Next(), std::string(10, '\0')) << "rows after End of Information are zero";
  }
}

TEST(TiffLzw, CodeEqualToTheNextFreeCodeIsThePreviousStringPlusItsFirstByte) {
  LzwRun run(BitWriter().Code(256, 9).Code('x', 9).Code(258, 9).Code(257, 9).Bytes(), 4);
  EXPECT_EQ(run.Next(), std::string("xxx") + '\0');
}

TEST(TiffLzw, FailuresStickForTheRestOfTheStrip) {
  // A code beyond the table right after Clear.
  LzwRun bad(BitWriter().Code(256, 9).Code(300, 9).Bytes(), 4);
  EXPECT_EQ(bad.Next(), "<none>");
  EXPECT_EQ(bad.Next(), "<none>");

  // No Clear: the first literal is its own predecessor, every literal adds an entry, and the
  // entry after 4095 cannot be added.
  BitWriter w;
  const int literals = 3839;
  for (int i = 0; i < literals; ++i) {
    int nextFree = i == 0 ? 258 : 258 + i;
    int width = nextFree >= 2047 ? 12 : nextFree >= 1023 ? 11 : nextFree >= 511 ? 10 : 9;
    w.Code(uint32_t(i % 256), width);
  }
  LzwRun full(w.Bytes(), 1000);
  for (int r = 0; r < 3; ++r) {
    std::string row = full.Next();
    ASSERT_EQ(row.size(), 1000u);
    EXPECT_EQ(uint8_t(row[999]), uint8_t((r * 1000 + 999) % 256));
  }
  EXPECT_EQ(full.Next(), "<none>") << "the 3839th literal would add entry 4096";
}

TEST(TiffLzw, RoundTripOfTheTestEncoderOverManyClears) {
  std::vector<uint8_t> data;
  uint32_t x = 1;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245 + 12345;
    data.push_back(uint8_t((x >> 16) % 7 + (i / 5000)));
  }
  LzwRun run(LzwEncode(data), 6000);
  for (int r = 0; r < 10; ++r)
    EXPECT_EQ(run.Next(), std::string(data.begin() + r * 6000, data.begin() + (r + 1) * 6000)) << "row " << r;
}

}  // namespace
}  // namespace vantrel::test
