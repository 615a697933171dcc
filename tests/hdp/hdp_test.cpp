// HD Photo reading: fixtures encoded by jxrlib's own encoder, loaded through the program's load
// paths; damaged and oversized files fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "hdp_fixtures.h"
#include "imaging/core/detect.h"
#include "imaging/core/glue_limits.h"
#include "imaging/core/hdp_container.h"
#include "imaging/core/imageio.h"
#include "imaging/core/readers.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// What a test keeps of a load after its TImageIO is gone: the abort flag and a copy of the
// parameter record.
struct Loaded {
  bool aborting = true;
  TIOParamsVals params;
};

// Writes the bytes to a temporary file and loads that by path, so the tests take the same route as
// a file on disk. The frame index is set before the load, which reads it. The pixels land in the
// caller's bitmap and outlive the TImageIO.
Loaded LoadBytes(const std::vector<uint8_t>& bytes, TIEBitmap& bitmap, int frameIndex = 0) {
  TempDir dir;
  const auto path = dir / "picture.wdp";
  WriteFileBytes(path, bytes);
  TImageIO io(&bitmap);
  io.Params().SetFrameIndex(frameIndex);
  io.LoadFromFile(path);
  return {io.Aborting(), io.Params()};
}

// For tests that only ask whether a file is refused; the bitmap is thrown away.
bool Aborts(const std::vector<uint8_t>& bytes) {
  TIEBitmap bitmap;
  return LoadBytes(bytes, bitmap).aborting;
}

// Largest difference between the picture and the fixture's colours (grey: channel 0).
int ColourError(TIEBitmap& bitmap, bool grey) {
  // The loops follow the bitmap's own size, so an empty bitmap gives 0. Tests therefore have to
  // check the abort flag or the size as well.
  int worst = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.RowPointer(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const int want = HdpSample(x, y, grey ? 0 : c);
        // Rows hold blue, green, red, while c counts from red, hence the 2 - c: red of pixel 1 is
        // byte 5. The bitmap must be 24-bit.
        worst = std::max(worst, std::abs(int(row[x * 3 + 2 - c]) - want));
      }
  }
  return worst;
}

// Puts the number together byte by byte, so neither alignment nor the host's byte order matters.
// There is no bounds check: at + 3 must lie inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// Byte position of the value field of an IFD entry of the first IFD.
size_t EntryValueAt(const std::vector<uint8_t>& b, uint16_t tag) {
  // Bytes 4 to 7 of the file hold the position of the first IFD, which starts with a 2-byte count
  // followed by 12-byte entries. An entry is tag (2), type (2), count (4) and value (4), so the
  // value sits 8 bytes in. With the IFD at 32, entry 2 starts at 32 + 2 + 24 = 58 and its value at
  // 66.
  const size_t ifd = Le32(b, 4);
  const size_t count = size_t(b[ifd] | (b[ifd + 1] << 8));
  for (size_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (size_t(b[e] | (b[e + 1] << 8)) == tag) return e + 8;
  }
  // A missing tag marks the test as failed but does not stop it; the caller goes on with position
  // 0.
  ADD_FAILURE() << "tag " << tag << " missing";
  return 0;
}

// DecodeLimits() gives a reference to shared settings. The guard copies them and puts them back
// when the scope ends, also when an ASSERT leaves the test early, so changed limits don't leak
// into later tests.
class LimitsGuard {
 public:
  LimitsGuard() : saved_(DecodeLimits()) {}
  ~LimitsGuard() { DecodeLimits() = saved_; }

 private:
  TDecodeLimits saved_;
};

// Fields not named keep their defaults, so this is a lossless 7 x 5 Bgr24 picture and its colours
// must match exactly. The two resolutions differ so that a swap of X and Y would show.
TEST(HdpRead, ColourPictureLoadsWithItsSizeColoursAndResolution) {
  const auto bytes = EncodeHdp({.dpiX = 300, .dpiY = 150});
  ASSERT_FALSE(bytes.empty());
  TempDir dir;
  WriteFileBytes(dir / "colour.wdp", bytes);
  EXPECT_EQ(DetectFileFormat(dir / "colour.wdp", false), fmtHDP);
  EXPECT_EQ(FileFrameCount(dir / "colour.wdp"), 1);

  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(dir / "colour.wdp");
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtHDP);
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(bitmap.Height(), 5);
  EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(io.Params().ImageWidth, 7);
  EXPECT_EQ(io.Params().ImageHeight, 5);
  EXPECT_EQ(io.Params().SampleBits, 8);
  EXPECT_EQ(io.Params().ChannelCount, 3);
  EXPECT_EQ(io.Params().ResolutionX, 300);
  EXPECT_EQ(io.Params().ResolutionY, 150);
  EXPECT_EQ(io.Params().FrameCount, 1);
  EXPECT_FALSE(bitmap.HasAlphaPlane());
  EXPECT_EQ(ColourError(bitmap, false), 0);
}

// The colour check does not look at alpha, so the alpha plane is compared on its own with channel
// 3. The loop bounds 5 and 7 are the default height and width of HdpPicture. A difference of one
// step is accepted.
TEST(HdpRead, AlphaGoesToTheAlphaPlane) {
  for (HdpPixels pixels : {HdpPixels::Bgra32, HdpPixels::Rgba64}) {
    SCOPED_TRACE(int(pixels));
    TIEBitmap bitmap;
    const Loaded r = LoadBytes(EncodeHdp({.pixels = pixels}), bitmap);
    ASSERT_FALSE(r.aborting);
    EXPECT_EQ(r.params.ChannelCount, 4);
    EXPECT_LE(ColourError(bitmap, false), 1);
    ASSERT_TRUE(bitmap.HasAlphaPlane());
    TIEBitmap& alpha = bitmap.AlphaPlane();
    int worst = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) worst = std::max(worst, std::abs(alpha.RowPointer(y)[x] - HdpSample(x, y, 3)));
    EXPECT_LE(worst, 1);
  }
}

// Deeper and grey formats reach 24-bit BGR through jxrlib's converters.
TEST(HdpRead, OtherPixelFormatsAreConverted) {
  struct Case {
    HdpPixels pixels;
    bool grey;
    int sampleBits, channels;
  };
  // SampleBits and ChannelCount must describe the file, not the 24-bit bitmap it is turned into.
  // For the grey cases all three bytes of a pixel are compared with channel 0, so they also have
  // to agree with each other.
  for (const Case& c : {Case{HdpPixels::Grey8, true, 8, 1}, Case{HdpPixels::Grey16, true, 16, 1},
                        Case{HdpPixels::Rgb48, false, 16, 3}}) {
    SCOPED_TRACE(int(c.pixels));
    TIEBitmap bitmap;
    const Loaded r = LoadBytes(EncodeHdp({.pixels = c.pixels}), bitmap);
    ASSERT_FALSE(r.aborting);
    EXPECT_EQ(r.params.SampleBits, c.sampleBits);
    EXPECT_EQ(r.params.ChannelCount, c.channels);
    ASSERT_EQ(bitmap.Width(), 7);
    EXPECT_LE(ColourError(bitmap, c.grey), 1);
    EXPECT_FALSE(bitmap.HasAlphaPlane());
  }
}

// The sample formula wraps at 256, which puts hard jumps in the picture that quantising smears;
// hence the wide bound of 48. Neither 40 nor 33 is a multiple of the codec's 16-pixel blocks, so
// partly filled blocks are decoded too.
TEST(HdpRead, LossyPictureIsClose) {
  TIEBitmap bitmap;
  const Loaded r = LoadBytes(EncodeHdp({.width = 40, .height = 33, .lossless = false}), bitmap);
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(bitmap.Width(), 40);
  EXPECT_EQ(bitmap.Height(), 33);
  EXPECT_LE(ColourError(bitmap, false), 48);
}

// The record must be filled from the header while the bitmap stays without pixels. The name ends
// in .hdp here, where the other tests use .wdp.
TEST(HdpRead, ParametersOnlyFillsTheRecordWithoutPixels) {
  TempDir dir;
  WriteFileBytes(dir / "p.hdp", EncodeHdp({.pixels = HdpPixels::Rgb48, .width = 9, .height = 4, .dpiX = 72, .dpiY = 72}));
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.ParamsFromFile(dir / "p.hdp");
  EXPECT_EQ(io.Params().FileFormat, fmtHDP);
  EXPECT_EQ(io.Params().ImageWidth, 9);
  EXPECT_EQ(io.Params().ImageHeight, 4);
  EXPECT_EQ(io.Params().SampleBits, 16);
  EXPECT_EQ(io.Params().ChannelCount, 3);
  EXPECT_EQ(io.Params().ResolutionX, 72);
  EXPECT_FALSE(bitmap.HasPixels());
}

TEST(HdpRead, OnlyTheFirstFrameExists) {
  const auto bytes = EncodeHdp({});
  TIEBitmap bitmap;
  EXPECT_FALSE(LoadBytes(bytes, bitmap, 0).aborting);
  // An index past the only frame must fail rather than fall back to frame 0.
  EXPECT_TRUE(LoadBytes(bytes, bitmap, 1).aborting);
  TIEMemoryStream stream(bytes.data(), bytes.size());
  EXPECT_EQ(HdpFrameCount(stream), 1);
  // Starting one byte late spoils the signature, and the count must then be 0, not 1.
  TIEMemoryStream garbage(bytes.data() + 1, bytes.size() - 1);
  EXPECT_EQ(HdpFrameCount(garbage), 0);
}

TEST(HdpRead, TruncatedFilesFail) {
  const auto bytes = EncodeHdp({.width = 33, .height = 20});
  ASSERT_FALSE(bytes.empty());
  // The lengths cut the file at different stages: 0 has nothing, 7 ends inside the IFD offset at
  // bytes 4 to 7, and size - 1 lacks just the last byte, which must be noticed as well.
  for (size_t keep : {size_t(0), size_t(7), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(keep);
    EXPECT_TRUE(Aborts({bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)}));
  }
}

TEST(HdpRead, DamagedHeadersFail) {
  const auto good = EncodeHdp({});
  ASSERT_FALSE(good.empty());
  // These are positions of value fields, which the cases overwrite. The value of 0xBC01 is itself
  // a file position, that of the 16-byte pixel format GUID, so it is read once more with Le32;
  // adding 15 reaches the GUID's last byte. Subtracting 8 from a value position gives the start of
  // the entry, where the tag is.
  const size_t imageOffset = EntryValueAt(good, 0xBCC0), imageBytes = EntryValueAt(good, 0xBCC1);
  const size_t pixelFormat = Le32(good, EntryValueAt(good, 0xBC01));
  struct Damage {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Damage cases[] = {
      {"signature", 2, {0x2A}},
      {"IFD offset beyond the file", 4, {0xF0, 0xFF, 0xFF, 0x7F}},
      {"image offset beyond the file", imageOffset, {0xF0, 0xFF, 0xFF, 0x00}},
      {"image size beyond the file", imageBytes, {0xF0, 0xFF, 0xFF, 0x00}},
      {"unknown pixel format", pixelFormat + 15, {0xEE}},
      {"code stream signature", Le32(good, imageOffset), {'X'}},
      {"orientation out of range", EntryValueAt(good, 0xBC80) - 8, {0x02, 0xBC, 0x04, 0x00, 1, 0, 0, 0, 9, 0}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Each case damages a fresh copy, so that one damage cannot hide behind another.
    auto bytes = good;
    std::memcpy(bytes.data() + d.at, d.bytes.data(), d.bytes.size());
    EXPECT_TRUE(Aborts(bytes));
  }
}

// Bytes flipped inside the code stream reach jxrlib itself: the load may fail, never crash.
TEST(HdpRead, DamagedCodeStreamNeverCrashes) {
  const auto good = EncodeHdp({.width = 40, .height = 24});
  const size_t start = Le32(good, EntryValueAt(good, 0xBCC0));
  // Skips the first 8 bytes of the code stream, so its signature stays intact and the decoder is
  // reached. Each round flips bits in a single byte of a fresh copy; the step of 13 keeps the
  // number of loads low.
  for (size_t at = start + 8; at < good.size(); at += 13) {
    auto bytes = good;
    bytes[at] ^= 0xA5;
    TIEBitmap bitmap;
    const Loaded r = LoadBytes(bytes, bitmap);
    // Damage may go unnoticed by the decoder; then the bitmap and the record must still agree on
    // the size.
    if (!r.aborting) {
      EXPECT_EQ(bitmap.Width(), r.params.ImageWidth) << at;
      EXPECT_EQ(bitmap.Height(), r.params.ImageHeight) << at;
    }
  }
}

TEST(HdpRead, PicturesBeyondTheDecodeLimitsAreRefused) {
  LimitsGuard guard;
  const auto bytes = EncodeHdp({});
  // The picture is 7 wide: a limit of 6 refuses it and 7 lets it pass, so the limit itself is
  // allowed.
  DecodeLimits().MaxWidth = 6;
  EXPECT_TRUE(Aborts(bytes));
  DecodeLimits().MaxWidth = 7;
  EXPECT_FALSE(Aborts(bytes));
  // The pixels need 7 * 5 * 3 = 105 bytes; the limit is set to 104.
  DecodeLimits().MaxPixelBytes = 7 * 5 * 3 - 1;
  EXPECT_TRUE(Aborts(bytes));

  // A header claiming 65536 x 65536 is refused from the header alone.
  auto huge = EncodeHdp({});
  // Back to the default limits, so the small values set above cannot be what refuses the huge
  // picture.
  DecodeLimits() = TDecodeLimits{};
  const size_t stream = Le32(huge, EntryValueAt(huge, 0xBCC0));
  HdpLayout layout;
  ASSERT_TRUE(ParseHdpContainer(huge.data(), huge.size(), layout));
  ASSERT_EQ(huge[stream + 10] & 0x80, 0x80);  // short header: 16-bit sizes
  // Bytes 12 to 15 hold width and height as 16-bit numbers, each stored less one: 0xFFFF means
  // 65536. The header must still parse afterwards, which shows that the refusal comes from the
  // size and not from a malformed header.
  for (size_t i = 12; i < 16; ++i) huge[stream + i] = 0xFF;
  ASSERT_TRUE(ParseHdpContainer(huge.data(), huge.size(), layout));
  EXPECT_EQ(layout.width, 65536);
  EXPECT_TRUE(Aborts(huge));
}

// Readers run on several threads at once; each decode has its own child process.
TEST(HdpRead, ConcurrentLoadsAgree) {
  const auto bytes = EncodeHdp({.width = 30, .height = 17});
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The workers only count good loads, and the one assertion runs after the joins: 4 threads
      // times 5 loads make 20. The encoded bytes are shared but only read; bitmap, stream and
      // reader belong to each round.
      for (int i = 0; i < 5; ++i) {
        TIEBitmap bitmap;
        TIEMemoryStream stream(bytes.data(), bytes.size());
        TImageIO io(&bitmap);
        io.LoadHDPStream(stream);
        if (!io.Aborting() && bitmap.Width() == 30 && ColourError(bitmap, false) == 0) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
}

}  // namespace
}  // namespace vantrel::test
