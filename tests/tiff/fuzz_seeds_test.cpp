// Writes the seeds of the tiff, fax and tiff_lzw fuzz targets (fuzz/seeds/<name>/) from the
// fixtures the tests use. Runs only when VANTREL_WRITE_FUZZ_SEEDS names the seeds folder:
//   VANTREL_WRITE_FUZZ_SEEDS=fuzz/seeds build/bin/test_tiff --gtest_filter='*FuzzSeeds*'
// Every TIFF seed is also checked to load, so that a seed that stops reaching a decoder is noticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "tiff/tiff_fixtures.h"

namespace vantrel::test {
namespace {

struct Seed {
  const char* target;
  std::string name;
  std::vector<uint8_t> bytes;
};

// Group 4 rows whose zero-length runs the next row counts as changing elements.
constexpr const char* kZeroRunsG4 =
    "001 00110101 0000110111 001 1011 011 001 10011 0000110111 0001 1 1 1 1 1 1";

std::vector<uint8_t> Ramp(size_t n, int step = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * size_t(step) + i / 5);
  return v;
}

std::vector<Seed> TiffSeeds() {
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name, TiffBuilder& b) { seeds.push_back({"tiff", name, b.Build()}); };
  const auto fax1D = BitWriter().Bits("000000000001 1011 000101 1011 000000000001 101010").Bytes();
  const auto fax2D = BitWriter().Bits("000000000001 1 1011 000101 1011 000000000001 0 111").Bytes();
  const auto g4 = BitWriter().Bits("001 1011 000101 1 011 010 1 0001 1").Bytes();
  {
    TiffBuilder b;
    b.Page(8, 4, 8, 3, 2).Strips({Ramp(48)});
    add("rgb", b);
  }
  {
    TiffBuilder b(false);
    b.Page(5, 3, 16, 1, 0).Strips({Ramp(30)}).Ascii(305, "Look@Molli v1.1");
    add("grey16_be", b);
  }
  {
    TiffBuilder b;
    b.Page(16, 2, 1, 1, 0, 3).Strips({fax1D});
    b.Page(16, 2, 1, 1, 0, 3).Long(292, {1}).Strips({fax2D});
    b.Page(16, 3, 1, 1, 0, 4).Strips({g4});
    b.Page(16, 1, 1, 1, 1, 2).Strips({BitWriter().Bits("1011 000101 1011").Bytes()});
    add("fax_pages", b);
  }
  {
    TiffBuilder b;
    b.Page(6, 4, 8, 3, 2, 5).Short(317, {2}).Strips({LzwEncode(PredictRows(Ramp(72), 18, 3))});
    add("lzw_predictor", b);
  }
  {
    TiffBuilder b;
    b.Page(6, 4, 8, 4, 2, 8).Short(338, {2}).Strips({DeflateEncode(Ramp(96))});
    add("deflate_rgba", b);
  }
  {
    TiffBuilder b;
    b.Page(6, 2, 8, 1, 3, 32773).Short(320, std::vector<uint32_t>(768, 300)).Strips({{0x80, 0x02, 1, 2, 3, 0xFD, 9, 5, 4, 4, 4, 4, 4, 4}});
    add("packbits_palette", b);
  }
  {
    TiffBuilder b;
    b.Page(20, 20, 8, 1, 1).Long(322, {16}).Long(323, {16}).Remove(278).Tiles({Ramp(256), Ramp(256, 3), Ramp(256, 5), Ramp(256, 9)});
    add("tiles", b);
  }
  {
    TiffBuilder b;
    b.Page(4, 2, 8, 4, 5).Short(284, {2}).Long(278, {2}).Strips({Ramp(8), Ramp(8, 2), Ramp(8, 3), Ramp(8, 4)});
    add("planar_cmyk", b);
  }
  {
    TiffBuilder b;
    b.Page(4, 2, 8, 3, 6).Short(530, {2, 1}).Strips({Ramp(16)});
    b.Page(2, 2, 8, 3, 8).Strips({Ramp(12)});
    b.Page(3, 1, 4, 1, 1).Strips({{0x12, 0x34}});
    add("ycbcr_lab_grey4", b);
  }
  {
    // The 16-bit sample path: deep integers, floats with both predictors, signed samples,
    // 16-bit palettes, L*a*b* with alpha and YCbCr without subsampling.
    TiffBuilder b;
    b.Page(5, 3, 12, 3, 2).Strips({Ramp(68)});
    b.Page(4, 2, 32, 1, 1, 8).Short(317, {3}).Short(339, {3}).Strips({DeflateEncode(Ramp(32, 3))});
    b.Page(4, 2, 16, 2, 1, 5).Short(317, {2}).Short(339, {2}).Short(338, {1}).Strips({LzwEncode(Ramp(32))});
    b.Page(3, 2, 16, 1, 3).Short(320, std::vector<uint32_t>(3 * 16, 0x8000)).Strips({Ramp(12)});  // a short map
    b.Page(3, 2, 16, 4, 8).Short(338, {2}).Strips({Ramp(48, 11)});
    b.Page(3, 2, 8, 3, 6).Short(530, {1, 1}).Strips({Ramp(18)});
    add("samples", b);
  }
  {
    // Planes of 10-bit samples in tiles, and a 4-bit RGBA page, in a big-endian BigTIFF file.
    TiffBuilder b(false, true);
    b.Page(20, 18, 10, 3, 2).Short(284, {2}).Long(322, {16}).Long(323, {16}).Remove(278).Tiles(
        {Ramp(320), Ramp(320, 3), Ramp(320, 5), Ramp(320, 9), Ramp(320, 2), Ramp(320, 4), Ramp(320, 6),
         Ramp(320, 8), Ramp(320, 10), Ramp(320, 12), Ramp(320, 13), Ramp(320, 14)});
    b.Page(6, 2, 4, 4, 2).Short(338, {2}).Strips({Ramp(24)});
    add("bigtiff_planar_tiles", b);
  }
  {
    TiffBuilder b;
    b.Page(16, 3, 1, 1, 0, 4).Strips({BitWriter().Bits(kZeroRunsG4).Bytes()});
    add("g4_zero_runs", b);
  }
  return seeds;
}

std::vector<Seed> FaxSeeds() {
  // Three bytes of settings (width 16, fill order, EOL recognition), then the data.
  auto with = [](std::vector<uint8_t> settings, std::vector<uint8_t> data) {
    settings.insert(settings.end(), data.begin(), data.end());
    return settings;
  };
  return {
      {"fax", "rows_1d", with({16, 0, 2}, BitWriter().Bits("000000000001 1011 000101 1011 101010 0111 0000111 0111").Bytes())},
      {"fax", "rows_2d", with({16, 0, 2}, BitWriter().Bits("000000000001 1 1011 000101 1011 000000000001 0 111 001 0111 11").Bytes())},
      {"fax", "g4_fill2", with({16, 0, 1}, ReverseBits(BitWriter().Bits("001 1011 000101 1 011 010 1 0001 1").Bytes()))},
      {"fax", "g4_zero_runs", with({15, 0, 0}, BitWriter().Bits(kZeroRunsG4).Bytes())},
      {"fax", "mh_1728", with({0xC0, 0x06, 0}, BitWriter().Bits("010011011 00110101").AlignByte().Bits("011000 00010101 000011001100").Bytes())},
  };
}

std::vector<Seed> LzwSeeds() {
  auto with = [](uint8_t hi, uint8_t lo, std::vector<uint8_t> data) {
    data.insert(data.begin(), {hi, lo});
    return data;
  };
  BitWriter kwk;
  for (int c : std::initializer_list<int>{256, 'a', 258, 259, 260, 'b', 257}) kwk.Code(uint32_t(c), 9);
  return {
      {"tiff_lzw", "ramp_rows", with(0, 99, LzwEncode(Ramp(2000)))},
      {"tiff_lzw", "kwkwk", with(0, 9, kwk.Bytes())},
      {"tiff_lzw", "fill2", with(0x80, 15, ReverseBits(LzwEncode(Ramp(300, 1))))},
  };
}

TEST(TiffFuzzSeeds, WriteSeeds) {
  const char* root = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  for (const Seed& s : TiffSeeds()) {
    // Each page of a seed loads.
    for (int page = 0; page < 4; ++page) {
      TiffLoad l(s.bytes, page);
      if (l.pageCount <= page) break;
      EXPECT_FALSE(l.Aborted()) << s.name << " page " << page;
    }
  }
  if (!root) GTEST_SKIP() << "set VANTREL_WRITE_FUZZ_SEEDS to write the seeds";
  std::vector<Seed> all = TiffSeeds();
  for (auto& s : FaxSeeds()) all.push_back(s);
  for (auto& s : LzwSeeds()) all.push_back(s);
  for (const Seed& s : all) {
    auto dir = std::filesystem::path(root) / s.target;
    std::filesystem::create_directories(dir);
    WriteFileBytes(dir / (s.name + ".bin"), s.bytes);
  }
}

}  // namespace
}  // namespace vantrel::test
