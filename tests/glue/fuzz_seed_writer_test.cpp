// Writes the fuzz seeds of the glue targets (fuzz/seeds/{jpeg,png,j2k,raw,dicom}) when
// VANTREL_WRITE_FUZZ_SEEDS names the seeds folder; otherwise skipped.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "glue_fixtures.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Nothing is asserted here; the test exists for the files it writes. Each seed turns on a
// different set of format features.
TEST(GlueFuzzSeeds, Write) {
  const char* root = std::getenv("VANTREL_WRITE_FUZZ_SEEDS");
  if (!root) GTEST_SKIP() << "set VANTREL_WRITE_FUZZ_SEEDS to the seeds folder to write them";
  const std::filesystem::path dir(root);
  auto put = [&](const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir / target);
    WriteFileBytes(dir / target / name, bytes);
  };
  // Fills exactly three bytes, so it only suits three-component pictures. Red and green wrap after
  // 16 pixels: x = 16 gives 0 again.
  auto gradient = [](int x, int y, uint8_t* o) { o[0] = uint8_t(x * 16); o[1] = uint8_t(y * 16); o[2] = uint8_t(x ^ y); };

  JpegSpec rgb;
  rgb.pixel = gradient;
  put("jpeg", "rgb16.jpg", EncodeJpeg(rgb));
  JpegSpec grey;
  grey.components = 1;
  grey.inColorSpace = JCS_GRAYSCALE;
  grey.progressive = true;
  // Unit 2 is dots per centimetre, so 118 is about 300 dots per inch (118 * 2.54 = 299.7).
  grey.densityUnit = 2;
  grey.xDensity = grey.yDensity = 118;
  put("jpeg", "grey_progressive.jpg", EncodeJpeg(grey));
  JpegSpec cmyk;
  cmyk.components = 4;
  cmyk.inColorSpace = JCS_CMYK;
  put("jpeg", "cmyk.jpg", EncodeJpeg(cmyk));
  JpegSpec exif;
  exif.width = 32;
  // JPEG_APP0 + 1 is APP1, the marker that carries Exif data; the thumbnail inside it is a
  // complete JPEG of its own.
  exif.markers = {{JPEG_APP0 + 1, ExifWithThumbnail(SolidJpeg(8, 8, 0, 0, 255))}, {JPEG_COM, {'c'}}};
  put("jpeg", "exif_thumbnail.jpg", EncodeJpeg(exif));
  Bytes tables;
  JpegSpec abbr;
  abbr.abbreviated = true;
  // The tables are delivered through this pointer while the return value holds the image, so
  // `tables` is only filled once EncodeJpeg has run.
  abbr.tablesOut = &tables;
  Bytes image = EncodeJpeg(abbr);
  // The fuzz target decodes the second half with the first as tables: pad both to one length.
  const size_t half = std::max(tables.size(), image.size());
  Bytes split = tables;
  // Zeros go after the data of each half. With 300 bytes of tables and 500 of image, both become
  // 500 and the image starts at exactly the middle of 1000.
  split.resize(half, 0);
  image.resize(half, 0);
  split.insert(split.end(), image.begin(), image.end());
  put("jpeg", "tables_and_image.bin", split);

  PngSpec pal;
  pal.width = 5;
  pal.height = 3;
  pal.colorType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {TBGR{0, 0, 255}, TBGR{0, 255, 0}};
  // One alpha per palette entry: index 0 (red) is opaque and index 1 (green) fully transparent.
  pal.trnsAlpha = {255, 0};
  pal.rows.assign(3, Bytes{0, 1, 0, 1, 1});
  pal.texts = {{"Title", "seed"}};
  pal.hasBackground = true;
  pal.bkIndex = 1;
  put("png", "palette_trns.png", EncodePng(pal));
  PngSpec rgba;
  rgba.width = rgba.height = 9;
  rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.interlaced = true;
  // Nine pixels of four channels make 36 bytes a row. A side of 9 also goes one pixel past the 8 x
  // 8 pattern of PNG interlacing.
  rgba.rows.assign(9, Bytes(36, 0x5A));
  put("png", "rgba_interlaced.png", EncodePng(rgba));
  PngSpec g16;
  g16.width = 4;
  g16.height = 2;
  g16.bitDepth = 16;
  g16.colorType = PNG_COLOR_TYPE_GRAY;
  g16.rows.assign(2, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  g16.hasPhys = true;
  // PNG stores pixels per metre: 11811 * 0.0254 is 300 dots per inch.
  g16.physX = g16.physY = 11811;
  put("png", "grey16.png", EncodePng(g16));
  PngSpec bits;
  bits.width = 10;
  bits.height = 2;
  bits.bitDepth = 1;
  bits.colorType = PNG_COLOR_TYPE_PALETTE;
  bits.palette = {TBGR{1, 2, 3}, TBGR{4, 5, 6}};
  // Ten one-bit pixels need two bytes a row; only the top two bits of the second byte are pixels,
  // the other six are padding.
  bits.rows.assign(2, Bytes{0xA5, 0xC0});
  put("png", "palette_1bit.png", EncodePng(bits));
  PngSpec bitsTrns = bits;
  // One alpha for two colours: PNG treats palette entries beyond the list as opaque.
  bitsTrns.trnsAlpha = {0};
  bitsTrns.interlaced = true;
  put("png", "palette_1bit_trns_interlaced.png", EncodePng(bitsTrns));
  // A text chunk that declares 1.7 GB in a short file: libpng must not be let allocate it.
  Bytes huge = EncodePng(bits);
  // 8 bytes of signature plus 25 of IHDR (length 4, type 4, data 13, checksum 4).
  huge.resize(33);  // signature and IHDR
  // The first four bytes are the length, high byte first: 0x66FFFF0A is 1728053002. Only four
  // bytes of chunk data follow the type, so the file ends at byte 45.
  const uint8_t text[12] = {0x66, 0xFF, 0xFF, 0x0A, 't', 'E', 'X', 't', 'T', 'i', 't', 0};
  huge.insert(huge.end(), text, text + 12);
  put("png", "huge_text_length.png", huge);

  // Takes the size of the full picture and derives the component's own, rounding up: 8 x 8 with dx
  // = 2 gives (8 + 1) / 2 = 4 a side, 16 samples. Values count up from 0 and wrap at 1 << prec,
  // which keeps them within the precision.
  auto plane = [](int w, int h, int prec, int dx = 1) {
    J2kComponent c;
    c.prec = prec;
    c.dx = c.dy = dx;
    for (int i = 0; i < ((w + dx - 1) / dx) * ((h + dx - 1) / dx); ++i) c.data.push_back(i % (1 << prec));
    return c;
  };
  J2kSpec jrgb;
  jrgb.colorSpace = OPJ_CLRSPC_SRGB;
  jrgb.comps = {plane(8, 8, 8), plane(8, 8, 8), plane(8, 8, 8)};
  put("j2k", "rgb.jp2", EncodeJ2k(jrgb));
  J2kSpec jgrey;
  // Writes a bare codestream without the JP2 boxes around it.
  jgrey.jp2 = false;
  jgrey.width = 7;
  jgrey.height = 5;
  jgrey.comps = {plane(7, 5, 12)};
  put("j2k", "grey12.j2k", EncodeJ2k(jgrey));
  J2kSpec ycc;
  ycc.colorSpace = OPJ_CLRSPC_SYCC;
  // Both chroma planes are halved in each direction, which is 4:2:0 sampling.
  ycc.comps = {plane(8, 8, 8), plane(8, 8, 8, 2), plane(8, 8, 8, 2)};
  put("j2k", "ycc420.jp2", EncodeJ2k(ycc));
  J2kSpec four = jrgb;
  // The fourth component is not marked as alpha here, unlike in the two channel definition seeds
  // below.
  four.comps.push_back(plane(8, 8, 8));
  put("j2k", "rgba.jp2", EncodeJ2k(four));
  // Opacity named by a channel definition box, on grey and on YCbCr; signed samples.
  J2kSpec greyAlpha;
  greyAlpha.colorSpace = OPJ_CLRSPC_GRAY;
  greyAlpha.comps = {plane(8, 8, 10), plane(8, 8, 8)};
  greyAlpha.comps[1].alpha = 1;
  put("j2k", "grey_alpha_cdef.jp2", EncodeJ2k(greyAlpha));
  J2kSpec yccAlpha = ycc;
  yccAlpha.comps.push_back(plane(8, 8, 8));
  yccAlpha.comps.back().alpha = 1;
  put("j2k", "ycc_alpha_cdef.jp2", EncodeJ2k(yccAlpha));
  J2kSpec sgnd = jgrey;
  sgnd.comps[0].sgnd = true;
  // Moves the samples into the signed 12-bit range of -2048 to 2047: the 35 values 0 to 34 become
  // -2048 to -2014.
  for (int32_t& v : sgnd.comps[0].data) v -= 2048;
  put("j2k", "signed12.j2k", EncodeJ2k(sgnd));

  put("raw", "dng_plain.dng", MakeDng(16, 12, 0, 0, TBGR{}));
  put("raw", "dng_preview.dng", MakeDng(16, 12, 6, 4, TBGR{10, 20, 30}));

  Bytes grey16;
  for (int i = 0; i < 2 * 4 * 3; ++i) grey16.push_back(uint8_t(i * 7));
  put("dicom", "grey16_two_frames.dcm", MakeDicom(4, 3, 2, 1, 16, "MONOCHROME2", grey16, "0.5\\0.5"));
  put("dicom", "rgb8.dcm", MakeDicom(2, 2, 1, 3, 8, "RGB", Bytes(12, 0x80)));
  // The frames are passed by pointer and the raw pixel argument stays empty, as the picture data
  // is already compressed.
  const std::vector<Bytes> jpegFrames = {SolidJpeg(8, 8, 1, 2, 3), SolidJpeg(8, 8, 4, 5, 6)};
  put("dicom", "jpeg_frames.dcm", MakeDicom(8, 8, 2, 3, 8, "YBR_FULL_422", {}, "", &jpegFrames));
}

}  // namespace
}  // namespace vantrel::test
