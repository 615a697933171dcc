#include <gtest/gtest.h>

#include <string>

#include "glue_fixtures.h"
#include "imaging/core/readers.h"

namespace vantrel::test {
namespace {

// A minimal DICOM Part 10 file, explicit VR little endian.
class DicomBuilder {
 public:
  void Element(uint16_t group, uint16_t elem, const char vr[2], Bytes value) {
    if (value.size() & 1) value.push_back(std::string(vr) == "UI" || std::string(vr) == "OB" ? 0 : ' ');
    auto& out = group == 2 ? meta_ : data_;
    Put16(out, group);
    Put16(out, elem);
    out.push_back(uint8_t(vr[0]));
    out.push_back(uint8_t(vr[1]));
    const std::string v(vr, 2);
    if (v == "OB" || v == "OW" || v == "UN" || v == "SQ" || v == "UT") {
      Put16(out, 0);
      Put32(out, uint32_t(value.size()));
    } else {
      Put16(out, uint16_t(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
  }
  void Text(uint16_t g, uint16_t e, const char vr[2], const std::string& s) { Element(g, e, vr, Bytes(s.begin(), s.end())); }
  void Short(uint16_t g, uint16_t e, uint16_t v) { Element(g, e, "US", Bytes{uint8_t(v), uint8_t(v >> 8)}); }
  void Raw(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  // Encapsulated pixel data: an empty offset table, then one fragment per entry.
  void Fragments(const std::vector<Bytes>& frags) {
    Raw({0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    Raw({0xFE, 0xFF, 0x00, 0xE0, 0, 0, 0, 0});
    for (Bytes f : frags) {
      if (f.size() & 1) f.push_back(0);
      Raw({0xFE, 0xFF, 0x00, 0xE0});
      Bytes len;
      Put32(len, uint32_t(f.size()));
      Raw(len);
      Raw(f);
    }
    Raw({0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0});
  }

  Bytes Build() const {
    Bytes out(128, 0);
    out.insert(out.end(), {'D', 'I', 'C', 'M'});
    Bytes groupLength;
    Put16(groupLength, 2);
    Put16(groupLength, 0);
    groupLength.insert(groupLength.end(), {'U', 'L', 4, 0});
    Put32(groupLength, uint32_t(meta_.size()));
    out.insert(out.end(), groupLength.begin(), groupLength.end());
    out.insert(out.end(), meta_.begin(), meta_.end());
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
  }

 private:
  static void Put16(Bytes& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  static void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  Bytes meta_, data_;
};

Bytes MakeDicom(int w, int h, int frames, int samples, int bits, const std::string& photometric, const Bytes& pixels,
                const std::string& spacing = "", const std::vector<Bytes>* fragments = nullptr) {
  DicomBuilder b;
  b.Element(0x0002, 0x0001, "OB", Bytes{0, 1});
  b.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
  b.Text(0x0002, 0x0003, "UI", "1.2.3.4.5");
  b.Text(0x0002, 0x0010, "UI", fragments ? "1.2.840.10008.1.2.4.50" : "1.2.840.10008.1.2.1");
  b.Text(0x0002, 0x0012, "UI", "1.2.3.4");
  b.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  b.Text(0x0008, 0x0018, "UI", "1.2.3.4.5");
  // A sequence of undefined length holding an item of undefined length, to be skipped.
  b.Raw({0x08, 0x00, 0x40, 0x11, 'S', 'Q', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF,
         0xFF, 0x08, 0x00, 0x50, 0x11, 'U', 'I', 2, 0, '1', 0, 0xFE, 0xFF, 0x0D, 0xE0, 0, 0, 0, 0, 0xFE, 0xFF,
         0xDD, 0xE0, 0, 0, 0, 0});
  b.Short(0x0028, 0x0002, uint16_t(samples));
  b.Text(0x0028, 0x0004, "CS", photometric);
  if (samples == 3) b.Short(0x0028, 0x0006, 0);
  if (frames > 1) b.Text(0x0028, 0x0008, "IS", std::to_string(frames));
  b.Short(0x0028, 0x0010, uint16_t(h));
  b.Short(0x0028, 0x0011, uint16_t(w));
  if (!spacing.empty()) b.Text(0x0028, 0x0030, "DS", spacing);
  b.Short(0x0028, 0x0100, uint16_t(bits));
  b.Short(0x0028, 0x0101, uint16_t(bits));
  b.Short(0x0028, 0x0102, uint16_t(bits - 1));
  b.Short(0x0028, 0x0103, 0);
  if (fragments) b.Fragments(*fragments);
  else b.Element(0x7FE0, 0x0010, bits > 8 ? "OW" : "OB", pixels);
  return b.Build();
}

struct DicomLoad {
  TIEBitmap bmp;
  TImageIO io{&bmp};
  bool Load(const Bytes& data, int frame = 0) {
    TIEMemoryStream s(data.data(), data.size());
    io.Params().SetFrameIndex(frame);
    io.LoadDICOMStream(s);
    return !io.Aborting();
  }
};

TEST(DicomGlue, FramesAreCountedAndSelected) {
  Bytes pixels;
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
    EXPECT_EQ(d.io.Params().ResolutionX, 102);  // column spacing 0.25 mm
    EXPECT_EQ(d.io.Params().ResolutionY, 51);   // row spacing 0.5 mm
    EXPECT_EQ(d.io.Params().FileFormat, fmtDICOM);
  }
  DicomLoad beyond;
  EXPECT_FALSE(beyond.Load(dcm, 3));
}

TEST(DicomGlue, DeepGreyIsStretchedAndMonochrome1Inverted) {
  Bytes pixels;
  for (uint16_t v : {100, 600, 1100, 100}) {
    pixels.push_back(uint8_t(v));
    pixels.push_back(uint8_t(v >> 8));
  }
  for (const auto& [pi, low] : std::vector<std::pair<std::string, uint8_t>>{{"MONOCHROME2", 0}, {"MONOCHROME1", 255}}) {
    DicomLoad d;
    ASSERT_TRUE(d.Load(MakeDicom(2, 2, 1, 1, 16, pi, pixels))) << pi;
    EXPECT_EQ(d.bmp.BGRAt(0, 0).g, low) << pi;
    EXPECT_EQ(d.bmp.BGRAt(0, 1).g, uint8_t(255 - low)) << pi;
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
  hugeLength[132 + 12 + 8] = 0xF0;
  for (const Bytes& data : {cutHeader, cutPixels, hugeLength, Bytes(300, 0), Bytes{}}) {
    DicomLoad bad;
    EXPECT_FALSE(bad.Load(data)) << data.size();
    TIEMemoryStream s(data.data(), data.size());
    EXPECT_LE(DicomImageCount(s), 1);
  }
}

TEST(DicomGlue, BaselineJpegFramesAreDecoded) {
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
