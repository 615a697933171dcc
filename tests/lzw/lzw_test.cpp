// GIF LZW coder: exact output of the encoder, round trips, the decoder's success and failure
// signalling through the stream position, and hostile coded data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/gif/giflzw.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& pixels, int width, int height, bool interlaced, int bpp) {
  TIEMemoryStream s;
  LzwEncodeImage(s, height, width, interlaced, pixels.data(), bpp);
  return s.Bytes();
}

// A pixel block with guard bytes on both sides, so that a stray write is seen even without ASan.
class GuardedBlock {
 public:
  GuardedBlock(size_t size, uint8_t fill) : size_(size), mem_(size + 2 * kGuard, fill) {
    std::fill(mem_.begin(), mem_.begin() + kGuard, kGuardByte);
    std::fill(mem_.end() - kGuard, mem_.end(), kGuardByte);
  }
  uint8_t* data() { return mem_.data() + kGuard; }
  Bytes contents() const { return Bytes(mem_.begin() + kGuard, mem_.begin() + kGuard + size_); }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (mem_[i] != kGuardByte || mem_[mem_.size() - 1 - i] != kGuardByte) return false;
    return true;
  }

 private:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;
  size_t size_;
  Bytes mem_;
};

struct DecodeOutcome {
  int64_t start;  // where the code-size byte was
  int64_t end;    // the stream position after the call
  Bytes block;
};

// Decodes coded bytes placed after `lead` junk bytes and followed by `trail` junk bytes.
DecodeOutcome Decode(const Bytes& coded, int width, int height, bool interlaced, uint8_t fill = 0xCD,
                     size_t lead = 3, size_t trail = 0) {
  Bytes file(lead + coded.size() + trail, 0x21);
  std::fill(file.begin(), file.begin() + int64_t(lead), 0x77);
  std::copy(coded.begin(), coded.end(), file.begin() + int64_t(lead));
  TIEMemoryStream s(file.data(), file.size());
  s.SetPosition(int64_t(lead));
  const size_t n = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  GuardedBlock block(n, fill);
  LzwDecodeImage(s, height, width, interlaced, block.data());
  EXPECT_TRUE(block.GuardsIntact()) << "decoder wrote outside the block";
  return {int64_t(lead), s.Position(), block.contents()};
}

// Rows in the order the coded data carries them.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int r = 0; r < height; ++r) rows.push_back(r);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int r = start[p]; r < height; r += step[p]) rows.push_back(r);
  return rows;
}

// The pixel sequence of the coded data, that is the block with its rows in coded order.
Bytes InCodedOrder(const Bytes& block, int width, int height, bool interlaced) {
  Bytes seq;
  for (int r : RowOrder(height, interlaced))
    seq.insert(seq.end(), block.begin() + int64_t(r) * width, block.begin() + int64_t(r + 1) * width);
  return seq;
}

// Splits encoder output into code size, sub-block lengths and data; checks the framing.
struct Framing {
  int codeSize = -1;
  std::vector<int> blocks;
  Bytes data;
};
Framing ParseFraming(const Bytes& coded) {
  Framing f;
  size_t i = 0;
  f.codeSize = coded.at(i++);
  for (;;) {
    const int len = coded.at(i++);
    if (len == 0) break;
    f.blocks.push_back(len);
    f.data.insert(f.data.end(), coded.begin() + int64_t(i), coded.begin() + int64_t(i + len));
    i += size_t(len);
  }
  EXPECT_EQ(i, coded.size()) << "bytes after the terminator";
  for (size_t b = 0; b + 1 < f.blocks.size(); ++b) EXPECT_EQ(f.blocks[b], 254) << "block " << b;
  return f;
}

// A plain textbook GIF LZW decoder, kept apart from the coder under test: dictionary of byte
// strings, deferred clear allowed. Records the width of every code it reads.
struct ReferenceResult {
  bool ok = true;
  Bytes pixels;
  std::vector<std::pair<int, int>> codes;  // (code, width)
};
ReferenceResult ReferenceDecode(const Bytes& coded) {
  ReferenceResult r;
  const Framing f = ParseFraming(coded);
  const int m = f.codeSize;
  const int clear = 1 << m, end = clear + 1;
  std::vector<Bytes> dict;
  int width = 0;
  auto reset = [&] {
    dict.clear();
    for (int i = 0; i < clear; ++i) dict.push_back(Bytes{uint8_t(i)});
    dict.push_back({});
    dict.push_back({});
    width = m + 1;
  };
  reset();
  size_t bit = 0;
  int prev = -1;
  while (bit + size_t(width) <= f.data.size() * 8) {
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) code |= ((f.data[bit / 8] >> (bit % 8)) & 1) << k;
    r.codes.emplace_back(code, width);
    if (code == clear) {
      reset();
      prev = -1;
      continue;
    }
    if (code == end) break;
    Bytes cur;
    if (prev < 0) {
      if (code >= clear) return r.ok = false, r;
      cur = dict[size_t(code)];
    } else {
      Bytes added = dict[size_t(prev)];
      if (code < int(dict.size())) {
        cur = dict[size_t(code)];
        added.push_back(cur[0]);
      } else if (code == int(dict.size())) {
        added.push_back(added[0]);
        cur = added;
      } else {
        return r.ok = false, r;
      }
      if (dict.size() < 4096) dict.push_back(added);
      if (int(dict.size()) == (1 << width) && width < 12) ++width;
    }
    r.pixels.insert(r.pixels.end(), cur.begin(), cur.end());
    prev = code;
  }
  return r;
}

Bytes Noise(size_t n, int bpp, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = uint8_t(rng() & ((1u << bpp) - 1));
  return b;
}

// Smooth gradients with a little grain, like a reduced photograph.
Bytes PhotoLike(int width, int height) {
  Bytes b(size_t(width) * size_t(height));
  std::mt19937 rng(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 128 + 50 * std::sin(x * 0.013 + y * 0.007) + 40 * std::cos(y * 0.021 - x * 0.004) +
                 20 * std::sin((x + y) * 0.05);
      v += int(rng() % 3) - 1;
      b[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
  return b;
}

// Packs codes least significant bit first and frames them as 254-byte sub-blocks, as the
// encoder does (with terminator unless `terminate` is false).
Bytes PackCodes(int codeSize, const std::vector<std::pair<int, int>>& codes, size_t extraZeroBytes = 0,
                bool terminate = true) {
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc |= uint32_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(uint8_t(acc));
  data.insert(data.end(), extraZeroBytes, 0);
  Bytes out{uint8_t(codeSize)};
  for (size_t i = 0; i < data.size(); i += 254) {
    const size_t n = std::min<size_t>(254, data.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + int64_t(i), data.begin() + int64_t(i + n));
  }
  if (terminate) out.push_back(0);
  return out;
}

// Code size 2: a clear code, then root codes that fill the table up to code 4095, with the
// widths a decoder grows to; the table is full afterwards.
std::vector<std::pair<int, int>> FillTableCodes() {
  std::vector<std::pair<int, int>> codes{{4, 3}, {0, 3}};
  int width = 3, next = 6;
  while (next < 4096) {
    codes.emplace_back(next % 4, width);
    if (++next == (1 << width) && width < 12) ++width;
  }
  return codes;
}

// ---------------------------------------------------------------------------------------------

TEST(LzwHooks, CoderIsInstalledAtStartUp) {
  EXPECT_EQ(DefaultGifDecoder, &LzwDecodeImage);
  EXPECT_EQ(DefaultGifEncoder, &LzwEncodeImage);
}

TEST(LzwEncode, ThreePixelImageCodesToKnownBytes) {
  const Bytes coded = Encode({0, 1, 2}, 3, 1, false, 2);
  EXPECT_EQ(coded, (Bytes{0x02, 0x02, 0x44, 0x54, 0x00}));
  const DecodeOutcome d = Decode(coded, 3, 1, false);
  EXPECT_EQ(d.block, (Bytes{0, 1, 2}));
  EXPECT_EQ(d.end, d.start + 5);
}

TEST(LzwEncode, CodeSizeFollowsPaletteDepth) {
  // {bitsPerPixel, code size}; depths beyond 8 are clamped so the codes stay within 12 bits.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {8, 8}, {12, 8}};
  for (auto [bpp, size] : cases) {
    const Bytes px = Noise(40, std::min(bpp, 8) < 1 ? 1 : std::min(bpp, 8), 3);
    const Bytes coded = Encode(px, 8, 5, false, bpp);
    ASSERT_EQ(coded[0], size) << "bpp " << bpp;
    const ReferenceResult ref = ReferenceDecode(coded);
    ASSERT_GE(ref.codes.size(), 1u);
    EXPECT_EQ(ref.codes[0], std::make_pair(1 << size, size + 1)) << "starts with a clear code";
    EXPECT_EQ(ref.pixels, px) << "bpp " << bpp;
  }
}

TEST(LzwEncode, TableFullWritesTwelveBitClearThenRestarts) {
  const Bytes px = Noise(20000, 8, 11);
  const ReferenceResult ref = ReferenceDecode(Encode(px, 200, 100, false, 8));
  ASSERT_TRUE(ref.ok);
  EXPECT_EQ(ref.pixels, px);
  // After the opening clear: 3838 codes assign 258..4095, one more carries the pending prefix,
  // then a clear code at 12 bits, after which codes are 9 bits again.
  ASSERT_GT(ref.codes.size(), 3842u);
  EXPECT_EQ(ref.codes[3838].second, 12);
  EXPECT_EQ(ref.codes[3839].second, 12) << "the pending prefix";
  EXPECT_EQ(ref.codes[3840], std::make_pair(256, 12));
  EXPECT_EQ(ref.codes[3841].second, 9);
  EXPECT_EQ(ref.codes.back().first, 257) << "ends with the end code";
}

// The encoder's exact output is part of its contract (the hash probing decides which strings
// are found, hence the bytes). Digests of fixed noise images; the first one depends on a probe
// ending at a slot that holds the key 0.
TEST(LzwEncode, OutputIsBitExact) {
  struct Case {
    int bpp, width, height;
    bool interlaced;
    uint32_t seed;
    size_t size;
    uint64_t fnv1a;
  };
  const Case cases[] = {
      {5, 115, 182, false, 8, 16284, 0xa0d77517455e7e46ull},
      {4, 182, 62, true, 9, 6926, 0xa81416b7b87ae096ull},
      {8, 300, 200, false, 10, 82436, 0xd08e53a650dac90eull},
      {1, 64, 64, true, 11, 661, 0x3a31b0eb7c4170f5ull},
  };
  for (const Case& c : cases) {
    const Bytes coded = Encode(Noise(size_t(c.width) * c.height, c.bpp, c.seed), c.width, c.height, c.interlaced, c.bpp);
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : coded) h = (h ^ b) * 1099511628211ull;
    EXPECT_EQ(coded.size(), c.size) << "seed " << c.seed;
    EXPECT_EQ(h, c.fnv1a) << "seed " << c.seed;
  }
}

TEST(LzwEncode, SubBlocksHold254BytesAndTheLastIsNeverEmpty) {
  // 1-bit noise grows the coded size a byte at a time, so every data size up to ~600 occurs.
  const Bytes px = Noise(5000, 1, 5);
  std::set<size_t> sizes;
  for (int n = 1; n < 5000; ++n) {
    const Bytes coded = Encode(Bytes(px.begin(), px.begin() + n), n, 1, false, 1);
    const Framing f = ParseFraming(coded);
    sizes.insert(f.data.size());
    if (f.data.size() == 254) {
      EXPECT_EQ(f.blocks, std::vector<int>{254});
    } else if (f.data.size() == 255) {
      EXPECT_EQ(f.blocks, (std::vector<int>{254, 1}));
    }
    if (f.data.size() > 600) break;
  }
  EXPECT_TRUE(sizes.count(254) && sizes.count(255)) << "scan did not reach both sizes";
}

TEST(LzwRoundTrip, EveryDepthHeightAndInterlace) {
  for (int bpp = 1; bpp <= 8; ++bpp)
    for (bool interlaced : {false, true})
      for (int height = 1; height <= 9; ++height)
        for (int width : {1, 6, 37}) {
          SCOPED_TRACE(testing::Message() << "bpp " << bpp << " interlaced " << interlaced << " " << width
                                          << "x" << height);
          const Bytes px = Noise(size_t(width) * height, bpp, uint32_t(bpp * 100 + height * 7 + width));
          const Bytes coded = Encode(px, width, height, interlaced, bpp);
          const ReferenceResult ref = ReferenceDecode(coded);
          ASSERT_TRUE(ref.ok);
          EXPECT_EQ(ref.pixels, InCodedOrder(px, width, height, interlaced));
          const DecodeOutcome d = Decode(coded, width, height, interlaced, 0xCD, 3, 4);
          EXPECT_EQ(d.block, px);
          EXPECT_EQ(d.end, d.start + int64_t(coded.size())) << "stops after the terminator";
        }
}

TEST(LzwRoundTrip, LargeImages) {
  const int w = 641, h = 479;
  const Bytes photo = PhotoLike(w, h);
  const Bytes noise = Noise(size_t(w) * h, 8, 99);
  for (const Bytes* px : {&photo, &noise})
    for (bool interlaced : {false, true}) {
      const Bytes coded = Encode(*px, w, h, interlaced, 8);
      ParseFraming(coded);
      const DecodeOutcome d = Decode(coded, w, h, interlaced);
      EXPECT_TRUE(d.block == *px) << "interlaced " << interlaced;
      EXPECT_EQ(d.end, d.start + int64_t(coded.size()));
      EXPECT_TRUE(ReferenceDecode(coded).pixels == InCodedOrder(*px, w, h, interlaced));
    }
}

TEST(LzwDecode, FailuresRestoreTheStreamPosition) {
  struct Case {
    const char* name;
    Bytes coded;
    bool success;
    size_t trail = 2;  // junk after the coded data, which must stay unread
  };
  auto full = FillTableCodes();
  auto fullThenCode = full;
  fullThenCode.emplace_back(1, 12);
  auto fullThenClear = fullThenCode;
  fullThenClear.back() = {4, 12};
  fullThenClear.emplace_back(0, 3);
  const Case cases[] = {
      {"code size 1", {1, 1, 0x04, 0}, false},
      {"code size 10", {10, 1, 0x00, 0}, false},
      {"no code-size byte", {}, false, 0},
      {"code beyond the next free code", PackCodes(2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}}), false},
      {"end right after clear, data left", PackCodes(2, {{4, 3}, {5, 3}}, 1), false},
      {"end right after clear, data used up", PackCodes(2, {{4, 3}, {5, 3}}), true},
      {"ordinary code after a full table (a deferred clear), data left", PackCodes(2, fullThenCode, 2), true},
      {"ordinary code after a full table (a deferred clear), data used up", PackCodes(2, fullThenCode), true},
      {"clear code after a full table", PackCodes(2, fullThenClear, 2), true},
      {"nothing collected", {2, 0}, true},
      {"no terminator", PackCodes(2, {{4, 3}, {1, 3}, {5, 3}}, 0, false), true, 0},
  };
  for (const Case& c : cases) {
    const DecodeOutcome d = Decode(c.coded, 64, 64, false, 0xCD, 3, c.trail);
    if (c.success)
      EXPECT_EQ(d.end, d.start + int64_t(c.coded.size())) << c.name;
    else
      EXPECT_EQ(d.end, d.start) << c.name;
  }
}

TEST(LzwDecode, CodingGoesOnAfterAFullTableWithoutAClearCode) {
  // The table fills up; codes of 12 bits follow, standing for existing entries (one of
  // them a string of two pixels), then a late clear code restarts at 3 bits.
  auto codes = FillTableCodes();
  for (const std::pair<int, int> more : {std::pair{1, 12}, {2, 12}, {4000, 12}, {3, 12}, {4, 12}, {2, 3}, {5, 3}})
    codes.push_back(more);
  const Bytes coded = PackCodes(2, codes);
  const ReferenceResult ref = ReferenceDecode(coded);
  ASSERT_TRUE(ref.ok);
  const DecodeOutcome d = Decode(coded, 64, 65, false);
  EXPECT_EQ(d.end, d.start + int64_t(coded.size()));
  ASSERT_LE(ref.pixels.size(), d.block.size());
  EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(), d.block.begin()));
  EXPECT_EQ(d.block[ref.pixels.size() - 1], 2);  // the pixel after the late clear
  EXPECT_EQ(d.block[ref.pixels.size()], 0xCD);   // nothing beyond the coded pixels
}

TEST(LzwDecode, FailureKeepsThePixelsAlreadyPlaced) {
  // Pixels 1, 2 and 3 (the table grows to 8 codes and 4 bits), then code 9, beyond the table.
  const DecodeOutcome d = Decode(PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {9, 4}}), 5, 1, false);
  EXPECT_EQ(d.end, d.start);
  EXPECT_EQ(d.block, (Bytes{1, 2, 3, 0xCD, 0xCD}));
}

TEST(LzwDecode, DataEndingEarlyFillsTheFirstPartOfTheBlock) {
  const int w = 23, h = 17;
  for (bool interlaced : {false, true}) {
    const Bytes px = Noise(size_t(w) * h, 4, 21);
    const Bytes coded = Encode(px, w, h, interlaced, 4);
    const Bytes seq = InCodedOrder(px, w, h, interlaced);
    size_t lastReached = 0;
    for (size_t cut = 2; cut < coded.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "interlaced " << interlaced << " cut " << cut);
      const Bytes part(coded.begin(), coded.begin() + int64_t(cut));
      const DecodeOutcome d = Decode(part, w, h, interlaced);
      EXPECT_EQ(d.end, d.start + int64_t(cut)) << "success, after the collected data";
      // The pixels reached are right and the rest is untouched (the fill is not a 4-bit value).
      const Bytes got = InCodedOrder(d.block, w, h, interlaced);
      size_t reached = 0;
      while (reached < got.size() && got[reached] != 0xCD) ++reached;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + int64_t(reached), seq.begin()));
      EXPECT_TRUE(std::all_of(got.begin() + int64_t(reached), got.end(), [](uint8_t v) { return v == 0xCD; }));
      EXPECT_GE(reached, lastReached);
      lastReached = reached;
    }
    EXPECT_GT(lastReached, seq.size() * 9 / 10);
  }
}

TEST(LzwDecode, SurplusPixelsAreDropped) {
  // Data for twice as many rows as the block has.
  const int w = 7, h = 11;
  const Bytes px = Noise(size_t(w) * h * 2, 8, 4);
  const Bytes coded = Encode(px, w, 2 * h, false, 8);
  for (bool interlaced : {false, true}) {
    const DecodeOutcome d = Decode(coded, w, h, interlaced);
    EXPECT_EQ(d.end, d.start + int64_t(coded.size()));
    // The first w*h pixels land in coded row order; none of the surplus overwrites them.
    const Bytes seq = InCodedOrder(d.block, w, h, interlaced);
    EXPECT_TRUE(std::equal(seq.begin(), seq.end(), px.begin())) << "interlaced " << interlaced;
  }
}

TEST(LzwDecode, EmptyOrNegativeBlockIsNeverWritten) {
  const Bytes coded = Encode(Noise(30, 3, 1), 6, 5, false, 3);
  for (auto [w, h] : {std::pair{0, 5}, {6, 0}, {-6, 5}, {6, -5}, {-1, -1}}) {
    TIEMemoryStream s(coded.data(), coded.size());
    GuardedBlock block(0, 0);
    LzwDecodeImage(s, h, w, true, block.data());
    EXPECT_TRUE(block.GuardsIntact()) << w << "x" << h;
    EXPECT_EQ(s.Position(), int64_t(coded.size()));
  }
}

TEST(LzwEncode, EmptyBlockWritesAnEmptyImage) {
  const Bytes coded = Encode({}, 0, 0, false, 8);
  const ReferenceResult ref = ReferenceDecode(coded);
  EXPECT_TRUE(ref.ok);
  EXPECT_TRUE(ref.pixels.empty());
  EXPECT_EQ(ref.codes.back().first, 257);
}

TEST(LzwDecode, HostileDataTerminatesInsideTheBlock) {
  std::mt19937 rng(1234);
  const Bytes valid = Encode(PhotoLike(40, 30), 40, 30, true, 8);
  for (int iter = 0; iter < 3000; ++iter) {
    Bytes coded;
    switch (iter % 3) {
      case 0:  // pure garbage
        coded.resize(rng() % 600);
        for (auto& b : coded) b = uint8_t(rng());
        break;
      case 1:  // plausible framing, garbage codes, any code size
        coded.push_back(uint8_t(rng() % 12));
        for (int blocks = int(rng() % 5); blocks > 0; --blocks) {
          const int len = int(rng() % 256);
          coded.push_back(uint8_t(len));
          for (int i = 0; i < len; ++i) coded.push_back(uint8_t(rng()));
        }
        if (rng() % 2) coded.push_back(0);
        break;
      default:  // a valid stream with a few bytes flipped
        coded = valid;
        for (int k = int(rng() % 8) + 1; k > 0; --k) coded[rng() % coded.size()] ^= uint8_t(1u << (rng() % 8));
        break;
    }
    const int w = int(rng() % 50) + 1, h = int(rng() % 40) + 1;
    const size_t trail = rng() % 3;
    const DecodeOutcome d = Decode(coded, w, h, rng() % 2 == 0, 0xCD, 3, trail);
    ASSERT_GE(d.end, d.start);
    ASSERT_LE(d.end, d.start + int64_t(coded.size() + trail));
    if (HasFailure()) FAIL() << "iteration " << iter;
  }
}

// Writes the fuzz seeds (3 parameter bytes, then coded data); run explicitly with
// --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds*'.
TEST(LzwDecode, DISABLED_WriteFuzzSeeds) {
  const auto dir = std::filesystem::path(VANTREL_TEST_DATA) / ".." / ".." / "fuzz" / "seeds" / "lzw_decode";
  std::filesystem::create_directories(dir);
  struct Seed {
    int w, h, bpp;
    bool interlaced;
  };
  const Seed seeds[] = {{3, 1, 2, false}, {8, 8, 1, false}, {12, 9, 4, true}, {16, 16, 8, false}, {20, 13, 8, true}};
  int n = 0;
  for (const Seed& s : seeds) {
    const Bytes px = s.bpp == 8 ? PhotoLike(s.w, s.h) : Noise(size_t(s.w) * s.h, s.bpp, uint32_t(n));
    Bytes file{uint8_t(s.h - 1), uint8_t(s.w - 1), uint8_t((s.interlaced ? 1 : 0) | ((s.bpp - 1) << 1))};
    const Bytes coded = Encode(px, s.w, s.h, s.interlaced, s.bpp);
    file.insert(file.end(), coded.begin(), coded.end());
    test::WriteFileBytes(dir / ("seed" + std::to_string(n++) + ".bin"), file);
  }
  // Data for more pixels than the largest block, enough to fill the code table once.
  Bytes file{31, 31, 7 << 1};
  const Bytes coded = Encode(Noise(80 * 80, 8, 77), 80, 80, false, 8);
  file.insert(file.end(), coded.begin(), coded.end());
  test::WriteFileBytes(dir / ("seed" + std::to_string(n++) + ".bin"), file);
  // A full table, then codes without a clear code (a deferred clear).
  auto codes = FillTableCodes();
  for (const std::pair<int, int> more : {std::pair{1, 12}, {4000, 12}, {3, 12}, {5, 12}}) codes.push_back(more);
  file = Bytes{31, 31, 1 << 1};
  const Bytes deferred = PackCodes(2, codes);
  file.insert(file.end(), deferred.begin(), deferred.end());
  test::WriteFileBytes(dir / ("seed" + std::to_string(n) + ".bin"), file);
}

}  // namespace
}  // namespace vantrel
