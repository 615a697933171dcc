/*
 * Builds small DICOM files in memory and loads them through TImageIO, checking pixels, parameters
 * and the reported reason for a failure. Most tests go through DicomLoad, which sets the frame
 * index, loads from a memory stream and keeps the bitmap and TImageIO for inspection. The frame
 * count is checked separately by calling DicomImageCount on a stream of its own. Sample values are
 * chosen so that a wrong frame, column, channel or byte order changes the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "glue_fixtures.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

struct DicomLoad {
  // Must be declared before io, whose initializer takes its address; members are built in
  // declaration order.
  TIEBitmap bmp;
  TImageIO io{&bmp};
  bool Load(const Bytes& data, int frame = 0) {
    TIEMemoryStream s(data.data(), data.size());
    // The frame has to be chosen before the load, which takes it from the parameters.
    io.Params().SetFrameIndex(frame);
    io.LoadDICOMStream(s);
    return !io.Aborting();
  }
};

TEST(DicomGlue, FramesAreCountedAndSelected) {
  Bytes pixels;
  // Each sample is frame * 10 + column, so frame 2, column 3 holds 23 and a wrong frame or column
  // gives another value.
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 12; ++i) pixels.push_back(uint8_t(f * 10 + i % 4));
  const Bytes dcm = MakeDicom(4, 3, 3, 1, 8, "MONOCHROME2", pixels, "0.5\\0.25");
  TIEMemoryStream s(dcm.data(), dcm.size());
  EXPECT_EQ(DicomImageCount(s), 3);
  EXPECT_EQ(s.Position(), 0);
  for (int f : {0, 2}) {
    DicomLoad d;
    ASSERT_TRUE(d.Load(dcm, f)) << f;
    EXPECT_EQ(d.bmp.Width(), 4);
    EXPECT_EQ(d.bmp.Height(), 3);
    EXPECT_EQ(d.bmp.BGRAt(3, 1), (TBGR{uint8_t(f * 10 + 3), uint8_t(f * 10 + 3), uint8_t(f * 10 + 3)}));
    EXPECT_EQ(d.io.Params().FrameCount, 3);
    EXPECT_EQ(d.io.Params().SampleBits, 8);
    EXPECT_EQ(d.io.Params().ChannelCount, 1);
    // Dots per inch, rounded to nearest: 25.4 / 0.25 = 101.6 gives 102, and 25.4 / 0.5 = 50.8
    // gives 51. The spacing string names the row spacing first.
    EXPECT_EQ(d.io.Params().ResolutionX, 102);  // column spacing 0.25 mm
    EXPECT_EQ(d.io.Params().ResolutionY, 51);   // row spacing 0.5 mm
    EXPECT_EQ(d.io.Params().FileFormat, fmtDICOM);
  }
  DicomLoad beyond;
  // Frames count from 0, so 3 is the first index past the end.
  EXPECT_FALSE(beyond.Load(dcm, 3));
  EXPECT_EQ(beyond.io.LoadDetail(), "DICOM: no frame 3");
}

TEST(DicomGlue, DeepGreyIsStretchedAndMonochrome1Inverted) {
  Bytes pixels;
  // Samples are stored low byte first. The lowest and highest values, 100 and 1100, define the
  // stretch.
  for (uint16_t v : {100, 600, 1100, 100}) {
    pixels.push_back(uint8_t(v));
    pixels.push_back(uint8_t(v >> 8));
  }
  for (const auto& [pi, low] : std::vector<std::pair<std::string, uint8_t>>{{"MONOCHROME2", 0}, {"MONOCHROME1", 255}}) {
    DicomLoad d;
    ASSERT_TRUE(d.Load(MakeDicom(2, 2, 1, 1, 16, pi, pixels))) << pi;
    EXPECT_EQ(d.bmp.BGRAt(0, 0).g, low) << pi;
    EXPECT_EQ(d.bmp.BGRAt(0, 1).g, uint8_t(255 - low)) << pi;
    // 600 lies halfway: (600 - 100) / 1000 * 255 = 127.5, which may round either way and stays in
    // the middle when inverted.
    EXPECT_NEAR(d.bmp.BGRAt(1, 0).g, 128, 1) << pi;
    EXPECT_EQ(d.io.Params().SampleBits, 16);
  }
}

TEST(DicomGlue, ColourAndBrokenFiles) {
  const Bytes rgb = MakeDicom(2, 1, 1, 3, 8, "RGB", Bytes{200, 100, 50, 1, 2, 3});
  DicomLoad d;
  ASSERT_TRUE(d.Load(rgb));
  EXPECT_EQ(d.bmp.BGRAt(0, 0), (TBGR{50, 100, 200}));
  EXPECT_EQ(d.io.Params().ChannelCount, 3);

  const Bytes cutHeader(rgb.begin(), rgb.begin() + 200);  // ends inside the attributes
  const Bytes cutPixels(rgb.begin(), rgb.end() - 4);        // pixel data shorter than the frame
  Bytes hugeLength = rgb;                                   // a sequence length past the end
  // 132 skips the 128-byte preamble and the four-byte DICM mark.
  hugeLength[132 + 12 + 8] = 0xF0;
  const std::pair<Bytes, TLoadOutcome> cases[] = {{cutHeader, TLoadOutcome::BadHeader},
                                                   {cutPixels, TLoadOutcome::Truncated},
                                                   {hugeLength, TLoadOutcome::BadHeader},
                                                   {Bytes(300, 0), TLoadOutcome::BadHeader},
                                                   {Bytes{}, TLoadOutcome::BadHeader}};
  for (const auto& [data, why] : cases) {
    DicomLoad bad;
    EXPECT_FALSE(bad.Load(data)) << data.size();
    EXPECT_EQ(bad.io.LoadOutcome(), why) << data.size() << ": " << bad.io.LoadDetail();
    TIEMemoryStream s(data.data(), data.size());
    // Only an upper limit: damaged data may count as no frame or one, but not more.
    EXPECT_LE(DicomImageCount(s), 1);
  }
}

TEST(DicomGlue, BaselineJpegFramesAreDecoded) {
  // Red first, blue second, so picking the wrong frame swaps the channels checked below. The
  // tolerance of 4 leaves room for lossy coding and colour conversion.
  const std::vector<Bytes> frames = {SolidJpeg(16, 8, 250, 0, 0), SolidJpeg(16, 8, 0, 0, 250)};
  const Bytes dcm = MakeDicom(16, 8, 2, 3, 8, "YBR_FULL_422", {}, "", &frames);
  TIEMemoryStream s(dcm.data(), dcm.size());
  EXPECT_EQ(DicomImageCount(s), 2);
  for (int f : {0, 1}) {
    DicomLoad d;
    ASSERT_TRUE(d.Load(dcm, f)) << f;
    const TBGR c = d.bmp.BGRAt(3, 3);
    EXPECT_NEAR(f == 0 ? c.r : c.b, 250, 4) << f;
    EXPECT_NEAR(f == 0 ? c.b : c.r, 0, 4) << f;
  }
}

}  // namespace
}  // namespace vantrel::test
