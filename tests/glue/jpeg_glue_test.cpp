/*
 * Encodes small JPEGs in memory with chosen sizes, densities, colour layouts and markers, decodes
 * them, and compares pixels, parameter record and load outcome with known values. Many tests go
 * through TImageIO, whose parameters are set before the load and read back after it. Others call
 * the stream functions with their own bitmap, record and abort flag, and the ProgressRecord must
 * point at that flag before the call. JPEG is lossy, so decoded colours are compared within a
 * tolerance.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>

#include "glue_fixtures.h"
#include "imaging/core/jpeg_glue.h"
#include "imaging/core/readers.h"
#include "imaging/frames/frame_prep.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Both bounds are inclusive: by default 196 and 204 match 200, and 205 does not.
bool Near(int a, int b, int tol = 4) { return std::abs(a - b) <= tol; }

// The bitmap is declared first because io is initialised with its address, and members are built
// in order and destroyed in reverse.
struct JpegIo {
  TIEBitmap bmp;
  TImageIO io{&bmp};
};

TEST(JpegGlue, StartOfImageIsFoundWithin149LeadingBytes) {
  const Bytes jpeg = SolidJpeg(16, 8, 255, 0, 0);
  // Zero padding holds no 0xFF byte, so it cannot be taken for a marker. Offset 149 is the last
  // that still loads.
  for (const auto& [lead, loads] : std::vector<std::pair<int, bool>>{{0, true}, {100, true}, {149, true}, {150, false}}) {
    Bytes data(size_t(lead), 0x00);
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    JpegIo t;
    const Loaded r = LoadJpeg(t.io, data);
    EXPECT_EQ(r.aborting, !loads) << lead << " leading bytes";
    EXPECT_EQ(r.outcome, loads ? TLoadOutcome::Done : TLoadOutcome::NotFormat) << lead << " leading bytes";
    if (loads) {
      EXPECT_EQ(t.bmp.Width(), 16);
      EXPECT_EQ(t.bmp.Height(), 8);
      EXPECT_EQ(r.fileFormat, fmtJPEG);
    }
  }
}

TEST(JpegGlue, DensityUnitsGiveDotsPerInch) {
  struct Case { int unit, x, y, dpiX, dpiY; };
  // Unit 2 is dots per centimetre, and the fraction is dropped: 118 x 2.54 = 299.72 gives 299, and
  // 40 x 2.54 = 101.6 gives 101. Unit 1 is already per inch. Unit 0 carries only an aspect ratio,
  // so the 300 default is expected.
  for (const Case& c : {Case{2, 118, 118, 299, 299}, Case{2, 40, 20, 101, 50}, Case{1, 72, 150, 72, 150},
                        Case{0, 1, 1, 300, 300}}) {
    JpegSpec s;
    s.densityUnit = c.unit;
    s.xDensity = c.x;
    s.yDensity = c.y;
    JpegIo t;
    ASSERT_FALSE(LoadJpeg(t.io, EncodeJpeg(s)).aborting);
    EXPECT_EQ(t.io.Params().ResolutionX, c.dpiX) << "unit " << c.unit;
    EXPECT_EQ(t.io.Params().ResolutionY, c.dpiY) << "unit " << c.unit;
  }
}

TEST(JpegGlue, ColourRowsArriveBlueGreenRed) {
  JpegIo t;
  ASSERT_FALSE(LoadJpeg(t.io, SolidJpeg(24, 16, 250, 20, 90)).aborting);
  ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
  const uint8_t* p = t.bmp.RowPointer(7) + 3 * 5;
  EXPECT_TRUE(Near(p[0], 90) && Near(p[1], 20) && Near(p[2], 250)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  const TIOParamsVals& pr = t.io.Params();
  EXPECT_EQ(pr.ChannelCount, 3);
  EXPECT_EQ(pr.SampleBits, 8);
  EXPECT_EQ(pr.JpegColorSpace, ioJPEG_YCbCr);
  EXPECT_EQ(pr.StoredWidth, 24);
  EXPECT_EQ(pr.ImageHeight, 16);
}

TEST(JpegGlue, GreyFillsAllThreeBytesOrStaysGreyWhenNative) {
  JpegSpec s;
  s.width = 32;
  s.components = 1;
  s.inColorSpace = JCS_GRAYSCALE;
  // A ramp that tops out at 31 x 8 = 248, so no column wraps. Column 20 holds 160, the value both
  // passes look for.
  s.pixel = [](int x, int, uint8_t* o) { *o = uint8_t(x * 8); };
  const Bytes jpeg = EncodeJpeg(s);
  for (bool native : {false, true}) {
    JpegIo t;
    t.io.SetNativePixelFormat(native);
    ASSERT_FALSE(LoadJpeg(t.io, jpeg).aborting);
    EXPECT_EQ(t.io.Params().ChannelCount, 1);
    EXPECT_EQ(t.io.Params().JpegColorSpace, ioJPEG_GRAYLEV);
    if (native) {
      ASSERT_EQ(t.bmp.PixelFormat(), ie8g);
      EXPECT_TRUE(Near(t.bmp.ByteAt(20, 3), 160));
    } else {
      ASSERT_EQ(t.bmp.PixelFormat(), ie24RGB);
      const TBGR c = t.bmp.BGRAt(20, 3);
      EXPECT_TRUE(c.r == c.g && c.g == c.b && Near(c.r, 160)) << int(c.r);
    }
  }
}

// Adobe CMYK JPEGs store 255 for no ink, as ieCMYK does; TIFF data stores 0 for no ink.
TEST(JpegGlue, CmykFollowsTheCmykRuleOrStaysNative) {
  JpegSpec s;
  s.components = 4;
  s.inColorSpace = JCS_CMYK;
  s.quality = 100;
  s.pixel = [](int, int, uint8_t* o) {
    o[0] = 255;
    o[1] = 0;
    o[2] = 255;
    o[3] = 200;
  };
  const Bytes jpeg = EncodeJpeg(s);
  {
    JpegIo t;
    ASSERT_FALSE(LoadJpeg(t.io, jpeg).aborting);
    EXPECT_EQ(t.io.Params().ChannelCount, 4);
    EXPECT_EQ(t.io.Params().JpegColorSpace, ioJPEG_CMYK);
    // With 255 as no ink, a colour is its ink value times black over 255: red 255 x 200 / 255 =
    // 200, green 0 x 200 / 255 = 0.
    const TBGR c = t.bmp.BGRAt(3, 3);
    EXPECT_TRUE(Near(c.r, 200) && Near(c.g, 0) && Near(c.b, 200)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  {
    JpegIo t;
    t.io.SetNativePixelFormat(true);
    ASSERT_FALSE(LoadJpeg(t.io, jpeg).aborting);
    ASSERT_EQ(t.bmp.PixelFormat(), ieCMYK);
    const uint8_t* p = t.bmp.RowPointer(3) + 12;
    EXPECT_TRUE(Near(p[0], 255) && Near(p[1], 0) && Near(p[2], 255) && Near(p[3], 200));
  }
  {
    TIEBitmap bmp;
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    ProgressRecord pr;
    pr.aborting = &abort;
    TIEMemoryStream ms(jpeg.data(), jpeg.size());
    TJpegDecodeOptions opt;
    opt.CmykZeroIsNoInk = true;
    DecodeJpegStream(ms, bmp, params, false, pr, opt);
    ASSERT_FALSE(abort.load());
    const TBGR c = bmp.BGRAt(3, 3);  // inverted: (0, 255, 0, 55)
    // Black 55 now scales the colours, so green is 255 x 55 / 255 = 55 while red and blue stay 0.
    EXPECT_TRUE(Near(c.r, 0) && Near(c.g, 55) && Near(c.b, 0)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(JpegGlue, ScaleChoice) {
  struct Case { int w, h; TJpegScale mode; int reqW, reqH; int outW, outH; };
  const Bytes big = SolidJpeg(1024, 1024, 10, 200, 10);
  const Bytes wide = SolidJpeg(1024, 768, 10, 200, 10);
  // The automatic choice takes the smallest of 1/8, 1/4, 1/2 and full size that still covers both
  // requested sides. For 1024 x 768 at 120 x 120, 1/8 gives 128 x 96, which is too low, so 1/4
  // gives 256 x 192. At 600 even 1/2 is short with 512. A request of 0 on one side keeps full
  // size.
  const Case cases[] = {
      {1024, 1024, ioJPEG_AUTOCALC, 120, 120, 128, 128}, {1024, 1024, ioJPEG_AUTOCALC, 200, 200, 256, 256},
      {1024, 1024, ioJPEG_AUTOCALC, 600, 600, 1024, 1024}, {1024, 1024, ioJPEG_AUTOCALC, 120, 0, 1024, 1024},
      {1024, 768, ioJPEG_AUTOCALC, 120, 120, 256, 192},    {1024, 1024, ioJPEG_FULLSIZE, 120, 120, 1024, 1024},
      {1024, 1024, ioJPEG_HALF, 0, 0, 512, 512},           {1024, 1024, ioJPEG_QUARTER, 0, 0, 256, 256},
      {1024, 1024, ioJPEG_EIGHTH, 0, 0, 128, 128},
  };
  for (const Case& c : cases) {
    JpegIo t;
    t.io.Params().JpegScale = c.mode;
    t.io.Params().JpegRequestedWidth = c.reqW;
    t.io.Params().JpegRequestedHeight = c.reqH;
    t.io.Params().JpegDCTMethod = ioJPEG_IFAST;
    ASSERT_FALSE(LoadJpeg(t.io, c.h == 1024 ? big : wide).aborting);
    EXPECT_EQ(t.bmp.Width(), c.outW) << int(c.mode) << " " << c.reqW;
    EXPECT_EQ(t.bmp.Height(), c.outH) << int(c.mode) << " " << c.reqW;
    EXPECT_EQ(t.io.Params().ImageWidth, c.outW);
    // StoredWidth keeps the width in the file, while ImageWidth follows the reduced bitmap.
    EXPECT_EQ(t.io.Params().StoredWidth, 1024);
    EXPECT_TRUE(Near(t.bmp.BGRAt(c.outW / 2, c.outH / 2).g, 200));
  }
}

TEST(JpegGlue, ParamsOnlyReportsFullSizeMarkersAndProgressive) {
  JpegSpec s;
  s.width = 64;
  s.height = 40;
  s.progressive = true;
  s.markers = {{JPEG_COM, {'h', 'i'}}, {JPEG_APP0 + 15, {1, 2, 3}}};
  s.pixel = [](int x, int y, uint8_t* o) { o[0] = uint8_t(x); o[1] = uint8_t(y); o[2] = 0; };
  const Bytes jpeg = EncodeJpeg(s);
  TIEBitmap bmp;
  TIOParamsVals params;
  // The scale is set to show that a parameters-only read does not apply it: the size must be 64 x
  // 40 and not 8 x 5.
  params.JpegScale = ioJPEG_EIGHTH;
  std::atomic<bool> abort{false};
  ProgressRecord pr;
  pr.aborting = &abort;
  TIEMemoryStream ms(jpeg.data(), jpeg.size());
  ReadJpegStream(ms, bmp, params, true, pr, nullptr);
  ASSERT_FALSE(abort.load());
  EXPECT_FALSE(bmp.HasPixels());
  EXPECT_EQ(params.ImageWidth, 64);
  EXPECT_EQ(params.ImageHeight, 40);
  EXPECT_TRUE(params.JpegProgressive);
  // APP0 (JFIF) first, then the markers written after it, in file order.
  ASSERT_EQ(params.JpegMarkers.size(), 3u);
  EXPECT_EQ(params.JpegMarkers[0].Marker, JPEG_APP0);
  EXPECT_EQ(params.JpegMarkers[1].Marker, JPEG_COM);
  EXPECT_EQ(params.JpegMarkers[1].Data, (Bytes{'h', 'i'}));
  EXPECT_EQ(params.JpegMarkers[2].Marker, JPEG_APP0 + 15);
  EXPECT_EQ(params.JpegMarkers[2].Data, (Bytes{1, 2, 3}));
  // Clearing drops what was read from the file but keeps the scale the caller set.
  params.ClearInfo();
  EXPECT_TRUE(params.JpegMarkers.empty());
  EXPECT_EQ(params.JpegScale, ioJPEG_EIGHTH);
}

TEST(JpegGlue, EmbeddedExifThumbnailIsUsedWhenAskedAndDecodable) {
  const Bytes thumb = SolidJpeg(16, 8, 0, 0, 255);
  Bytes broken = thumb;
  // Cut to 40 bytes, the thumbnail cannot be decoded, so the loader has to fall back to the main
  // picture without aborting.
  broken.resize(40);
  for (const auto& [thumbnail, expectThumb] : std::vector<std::pair<Bytes, bool>>{{thumb, true}, {broken, false}}) {
    JpegSpec s;
    s.width = 256;
    s.height = 200;
    s.markers = {{JPEG_APP0 + 1, ExifWithThumbnail(thumbnail)}};
    // The main picture is red and the thumbnail blue, so one pixel tells which of them was
    // decoded.
    s.pixel = [](int, int, uint8_t* o) { o[0] = 255; o[1] = 0; o[2] = 0; };
    const Bytes jpeg = EncodeJpeg(s);
    for (bool ask : {false, true}) {
      JpegIo t;
      t.io.Params().JpegUseEmbeddedThumbnail = ask;
      ASSERT_FALSE(LoadJpeg(t.io, jpeg).aborting);
      const bool usedThumb = ask && expectThumb;
      EXPECT_EQ(t.io.Params().JpegLoadedEmbeddedThumbnail, usedThumb);
      EXPECT_EQ(t.bmp.Width(), usedThumb ? 16 : 256);
      EXPECT_EQ(t.io.Params().StoredWidth, 256);
      const TBGR c = t.bmp.BGRAt(4, 4);
      EXPECT_TRUE(usedThumb ? Near(c.b, 255) && Near(c.r, 0) : Near(c.r, 255) && Near(c.b, 0));
    }
  }
}

// The TIFF reader's requests: data that is RGB, abbreviated streams with separate tables,
// and a row limit.
TEST(JpegGlue, StreamEntryPointForOtherReaders) {
  // The tables stream is declared outside the if block because the options hold only a raw pointer
  // to it, so it must live until the decode returns. A maxRows of -1 sets no limit.
  auto decode = [](const Bytes& jpeg, const Bytes* tables, bool rgb, int maxRows, TIEBitmap& bmp) {
    TIOParamsVals params;
    std::atomic<bool> abort{false};
    ProgressRecord pr;
    pr.aborting = &abort;
    TIEMemoryStream ms(jpeg.data(), jpeg.size());
    std::unique_ptr<TIEMemoryStream> ts;
    TJpegDecodeOptions opt;
    if (tables) {
      ts = std::make_unique<TIEMemoryStream>(tables->data(), tables->size());
      opt.Tables = ts.get();
    }
    opt.DataIsRGB = rgb;
    opt.MaxRows = maxRows;
    const int rows = DecodeJpegStream(ms, bmp, params, false, pr, opt);
    return std::make_pair(rows, abort.load());
  };

  JpegSpec raw;  // RGB samples stored without colour conversion, labelled YCbCr
  raw.width = 16;
  raw.height = 64;
  raw.inColorSpace = JCS_YCbCr;
  raw.jpegColorSpace = JCS_YCbCr;
  raw.quality = 100;
  raw.pixel = [](int, int, uint8_t* o) { o[0] = 200; o[1] = 50; o[2] = 10; };
  const Bytes rawJpeg = EncodeJpeg(raw);
  {
    TIEBitmap bmp;
    auto [rows, aborted] = decode(rawJpeg, nullptr, true, -1, bmp);
    EXPECT_EQ(rows, 64);
    EXPECT_FALSE(aborted);
    const TBGR c = bmp.BGRAt(2, 2);
    EXPECT_TRUE(Near(c.r, 200) && Near(c.g, 50) && Near(c.b, 10)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    // Without the RGB flag the same samples go through the YCbCr conversion: red becomes about 200
    // + 1.402 x (10 - 128) = 35, far from 200.
    TIEBitmap converted;
    decode(rawJpeg, nullptr, false, -1, converted);
    EXPECT_FALSE(Near(converted.BGRAt(2, 2).r, 200));
  }
  {
    TIEBitmap bmp;
    // Reaching the row limit is a normal end, so the abort flag stays clear.
    auto [rows, aborted] = decode(rawJpeg, nullptr, true, 16, bmp);
    EXPECT_EQ(rows, 16);
    EXPECT_FALSE(aborted);
  }

  Bytes tables;
  JpegSpec abbr;
  abbr.abbreviated = true;
  abbr.tablesOut = &tables;
  abbr.pixel = [](int, int, uint8_t* o) { o[0] = 0; o[1] = 0; o[2] = 255; };
  const Bytes image = EncodeJpeg(abbr);
  ASSERT_FALSE(tables.empty());
  {
    TIEBitmap bmp;
    auto [rows, aborted] = decode(image, &tables, false, -1, bmp);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(rows, 16);
    EXPECT_TRUE(Near(bmp.BGRAt(1, 1).b, 255));
  }
  {
    TIEBitmap bmp;
    // An abbreviated stream carries no tables of its own, so without the second stream decoding
    // fails before the first row.
    auto [rows, aborted] = decode(image, nullptr, false, -1, bmp);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(rows, 0);
  }
}

TEST(JpegGlue, BrokenDataAbortsWithoutCrashing) {
  JpegSpec noisy;  // mostly scan data, so that half the file is half the rows
  noisy.width = noisy.height = 64;
  noisy.pixel = [](int x, int y, uint8_t* o) { o[0] = uint8_t(x * 37 ^ y * 91); o[1] = uint8_t(x * y); o[2] = uint8_t(x + 7 * y); };
  const Bytes good = EncodeJpeg(noisy);
  Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
  Bytes badHeader = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 0x08, 0x00};  // SOF cut short
  Bytes noImage(good.begin(), good.begin() + 20);
  Bytes zeroSize = good;  // SOF0 with height 0
  // After the two marker bytes come a two-byte length and one byte of precision, so the height is
  // at offsets 5 and 6. The bound of i + 8 keeps height and width inside the data.
  for (size_t i = 0; i + 8 < zeroSize.size(); ++i)
    if (zeroSize[i] == 0xFF && zeroSize[i + 1] == 0xC0) {
      zeroSize[i + 5] = 0;
      zeroSize[i + 6] = 0;
      break;
    }
  // The point of failure decides the outcome: running out inside the scan is Truncated, failing
  // before it is BadHeader, and empty data, with no start marker, is NotFormat.
  const std::pair<Bytes, TLoadOutcome> cases[] = {{truncated, TLoadOutcome::Truncated},
                                                   {badHeader, TLoadOutcome::BadHeader},
                                                   {noImage, TLoadOutcome::BadHeader},
                                                   {zeroSize, TLoadOutcome::BadHeader},
                                                   {Bytes{}, TLoadOutcome::NotFormat}};
  for (const auto& [data, why] : cases) {
    JpegIo t;
    const Loaded r = LoadJpeg(t.io, data);
    EXPECT_TRUE(r.aborting) << data.size() << " bytes";
    EXPECT_EQ(r.outcome, why) << data.size() << " bytes: " << r.detail;
    EXPECT_EQ(r.detail.rfind("JPEG", 0), 0u) << r.detail;
  }
  // What a truncated file decoded before the end stays in the raster.
  JpegIo t;
  LoadJpeg(t.io, truncated);
  EXPECT_EQ(t.bmp.Width(), 64);
}

// Frames brought to an output size decode a large JPEG at a reduced scale, but never below
// twice the output size on either side, so the box reduction after it still has pixels to average.
TEST(JpegGlue, FramesDecodeAtTheSmallestScaleTwiceTheOutputSize) {
  TempDir dir;
  const auto file = dir / "big.jpg";
  WriteFileBytes(file, SolidJpeg(256, 128, 40, 120, 200));
  struct Case { int outW, outH, decodedW, decodedH; };
  // For a 256 x 128 source, 16 x 8 needs 32 x 16, which 1/8 meets exactly. 64 x 20 needs 128 x 40,
  // so the width forces 1/2. 64 x 64 needs a height of 128, which only full size gives.
  for (const Case& c : {Case{16, 8, 32, 16}, Case{32, 16, 64, 32}, Case{64, 20, 128, 64}, Case{100, 50, 256, 128},
                        Case{64, 64, 256, 128}}) {
    TWorkView view;
    // The request goes into the view's parameters, so it must be made before the frame is loaded.
    RequestDecodeScaleFor(view.Params(), c.outW, c.outH);
    ASSERT_TRUE(LoadFrame(view, file, 0)) << c.outW << "x" << c.outH;
    EXPECT_EQ(view.Bitmap().Width(), c.decodedW) << c.outW << "x" << c.outH;
    EXPECT_EQ(view.Bitmap().Height(), c.decodedH) << c.outW << "x" << c.outH;
  }
}

}  // namespace
}  // namespace vantrel::test
