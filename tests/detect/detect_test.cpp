/*
 * Builds small synthetic image files in memory and checks which format code detection gives them,
 * first from streams and then from files whose extension may agree or disagree with the content.
 * The byte-writing helpers feed the format builders, and those feed the case tables. Later tests
 * cover the table of registered formats and the loader, which uses detection and that table to
 * pick a reader and reports failure through its aborting flag and outcome. The last test runs
 * detection over a shared set of real files and is skipped when that set is absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/core/imageio.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using Bytes = std::vector<uint8_t>;

// A plain literal passed here becomes a std::string and so ends at its first zero byte; use Lit
// when the zeros matter.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A literal with embedded zero bytes.
template <size_t N>
Bytes Lit(const char (&s)[N]) {
  // N counts the terminating zero of the literal, so N - 1 drops that one and keeps the embedded
  // ones.
  return Bytes(s, s + N - 1);
}

// A buffer of n bytes of filler (0x20, which no test accepts as a signature) with `head` at 0.
Bytes Filled(size_t n, const Bytes& head = {}, uint8_t filler = 0x20) {
  // The result is never shorter than head: a small n only means that no filler is added.
  Bytes b(std::max(n, head.size()), filler);
  std::copy(head.begin(), head.end(), b.begin());
  return b;
}
// Grows the buffer with zeros when the field lies past its end, so builders can start from an
// empty buffer. Only the low 16 bits of v are stored.
void Put16(Bytes& b, size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at + (big ? 1 : 0)] = uint8_t(v);
  b[at + (big ? 0 : 1)] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  // i = 0 is the lowest byte of v; it goes to at for little-endian and to at + 3 for big-endian.
  for (int i = 0; i < 4; ++i) b[at + size_t(big ? 3 - i : i)] = uint8_t(v >> (8 * i));
}

int Detect(const Bytes& b) {
  TIEMemoryStream s(b.data(), b.size());
  return DetectStreamFormat(s);
}

// A TIFF-structured file: header and one IFD at offset 8 with the given (tag, type, value).
struct Tag {
  uint16_t tag, type;
  // value is always written inside the entry, even when count is above 1, so no entry gets data
  // stored elsewhere in the file.
  uint32_t count, value;
};
// Entries take 12 bytes each from offset 10 and are followed by a zero link that ends the IFD
// chain. With two tags the entries end at 34 and the link at 38; zeros then pad the file to 256
// bytes. Tags are written in the order given.
Bytes Tiff(bool big, const std::vector<Tag>& tags, size_t padTo = 256) {
  Bytes b = big ? Text("MM") : Text("II");
  Put16(b, 2, 42, big);
  Put32(b, 4, 8, big);
  Put16(b, 8, uint32_t(tags.size()), big);
  size_t at = 10;
  for (const Tag& t : tags) {
    Put16(b, at, t.tag, big);
    Put16(b, at + 2, t.type, big);
    Put32(b, at + 4, t.count, big);
    // A 16-bit value belongs in the first two bytes of the four-byte field. Written as 32 bits in
    // big-endian order, it would land in the last two.
    if (t.type == 3) {
      Put16(b, at + 8, t.value, big);
      Put16(b, at + 10, 0, big);
    } else {
      Put32(b, at + 8, t.value, big);
    }
    at += 12;
  }
  Put32(b, at, 0, big);
  if (b.size() < padTo) b.resize(padTo, 0);
  return b;
}

// Builds a 6-byte header, 16-byte entries and a 64-byte tail. By default each entry points just
// past the directory, for example to 6 + 16 * 3 = 54 with three entries. The declared size of 100
// is more than the tail holds, and the tests still expect such directories to be accepted.
Bytes IconDir(int type, int count, const std::function<void(Bytes&, size_t entry, int i)>& edit = nullptr) {
  Bytes b;
  Put16(b, 0, 0);
  Put16(b, 2, uint32_t(type));
  Put16(b, 4, uint32_t(count));
  for (int i = 0; i < count; ++i) {
    size_t e = 6 + size_t(i) * 16;
    b.resize(e + 16, 0);
    b[e] = 16;
    b[e + 1] = 16;
    Put32(b, e + 8, 100);
    Put32(b, e + 12, uint32_t(6 + 16 * count));
    // edit runs after the defaults are set, so it can overwrite them. At that moment the buffer
    // ends with entry i; later entries and the tail do not exist yet.
    if (edit) edit(b, e, i);
  }
  b.resize(b.size() + 64, 0);
  return b;
}

// Only the fields under test are set; the rest of the header and the bytes after it stay zero.
Bytes Tga(uint8_t type, uint8_t depth, uint8_t cmap, int w, int h) {
  Bytes b(40, 0);
  b[1] = cmap;
  b[2] = type;
  Put16(b, 12, uint32_t(w));
  Put16(b, 14, uint32_t(h));
  b[16] = depth;
  return b;
}

Bytes Wmf(bool placeable, uint16_t type = 1, uint16_t headerSize = 9, uint16_t params = 0) {
  Bytes b(80, 0);
  size_t at = 0;
  // The placeable form puts a 22-byte prefix in front, so the fields of the standard header all
  // move by at.
  if (placeable) {
    Put32(b, 0, 0x9AC6CDD7);
    at = 22;
  }
  Put16(b, at, type);
  Put16(b, at + 2, headerSize);
  Put16(b, at + 16, params);
  return b;
}

// PSD fields are big-endian, hence the true in every Put16. The arguments go in unchecked so that
// cases can pass values that must be refused.
Bytes Psd(uint16_t version, uint16_t channels, uint16_t depth, uint16_t mode) {
  Bytes b = Filled(40, Text("8BPS"), 0);
  Put16(b, 4, version, true);
  Put16(b, 12, channels, true);
  Put16(b, 22, depth, true);
  Put16(b, 24, mode, true);
  return b;
}

// The tag is 13 letters long, so the count starts at the odd offset 13, in little-endian order.
Bytes Lyr(int32_t count) {
  Bytes b = Filled(40, Text("VANTRELLAYERS"), 0);
  Put32(b, 13, uint32_t(count));
  return b;
}

// Puts the three marker bytes after offset bytes of filler, so a case can set how far detection
// has to search.
Bytes JpegAt(size_t offset) {
  Bytes b = Filled(offset + 40);
  b[offset] = 0xFF;
  b[offset + 1] = 0xD8;
  b[offset + 2] = 0xFF;
  return b;
}

// ---------------------------------------------------------------- content detection

TEST(DetectStream, SignaturesAndStructuralTests) {
  const Bytes png = Filled(40, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  Bytes dicom = Filled(200);
  std::memcpy(&dicom[128], "DICM", 4);
  Bytes jp2(40, 0);
  Put32(jp2, 0, 12, true);
  Put32(jp2, 4, 0x6A502020, true);
  Put32(jp2, 8, 0x0D0A870A, true);
  Bytes j2k(40, 0);
  Put16(j2k, 0, 0xFF4F, true);
  Put16(j2k, 2, 0xFF51, true);
  Bytes dcx(64, 0);
  // The two page offsets, 20 and 40, lie inside the 64 bytes, and the zero after them ends the
  // list.
  Put32(dcx, 0, 0x3ADE68B1);
  Put32(dcx, 4, 20);
  Put32(dcx, 8, 40);
  Bytes dcxBad = dcx;
  Put32(dcxBad, 8, 64);  // a page offset at the end of the stream
  Bytes emf(100, 0);
  Put32(emf, 0, 1);
  Put32(emf, 40, 0x464D4520);
  Bytes all = Filled(100, {}, 0);
  // The first four bytes hold 60, which is where the IEV tag is placed. The 17 bytes copied to
  // offset 4 are the 13-letter layer tag and its four-byte count.
  Put32(all, 0, 60);
  {
    Bytes lyr = Lyr(2);
    std::copy(lyr.begin(), lyr.begin() + 17, all.begin() + 4);
    std::memcpy(&all[60], "IEV1", 4);
  }
  // This IFD has neither tag 256 nor tag 257, so the result has to come from the 0xBCxx tags.
  Bytes hdp = Tiff(false, {{0xBC01, 1, 1, 0}, {0xBC80, 4, 1, 1}, {0xBC81, 4, 1, 1}, {0xBCC0, 4, 1, 1}, {0xBCC1, 4, 1, 1}});
  Bytes pcxRle = Filled(200, Bytes{0x0A, 5, 1, 8});

  // Each row goes through the whole chain of tests, so it passes only if no other format claims
  // the bytes. Size limits come in pairs one byte apart: a GIF header is recognised in 14 bytes
  // but not in 13, and a JPEG marker is found at offset 149 but not at 150.
  struct Case {
    const char* name;
    Bytes bytes;
    int expected;
  } cases[] = {
      {"JFIF stream tag", Filled(13, Bytes{'J', 'F', 'I', 'F', 0}), fmtJPEG},
      {"JFIF tag needs more than 12 bytes", Filled(12, Bytes{'J', 'F', 'I', 'F', 0}), fmtUnknown},
      {"GIF", Filled(14, Text("GIF89a")), fmtGIF},
      {"GIF needs more than 13 bytes", Filled(13, Text("GIF89a")), fmtUnknown},
      {"PCX2 stream tag", Filled(13, Bytes{'P', 'C', 'X', '2', 0}), fmtPCX},
      {"PCX stream tag", Bytes{'P', 'C', 'X', 0, 1}, fmtPCX},
      {"BMP of 15 bytes", Filled(15, Text("BM")), fmtBMP},
      {"BMP of 14 bytes is not detected", Filled(14, Text("BM")), fmtUnknown},
      {"PCX header", pcxRle, fmtPCX},
      {"PCX version 6 is not", Filled(200, Bytes{0x0A, 6}), fmtUnknown},
      {"PCX needs more than 128 bytes", Filled(128, Bytes{0x0A, 5}), fmtUnknown},
      {"TIFF stream tag", Filled(13, Bytes{'T', 'I', 'F', 'F', 0}), fmtTIFF},
      {"HD Photo tags", hdp, fmtHDP},
      {"TIFF little-endian", Tiff(false, {{256, 3, 1, 10}, {257, 3, 1, 10}}), fmtTIFF},
      {"TIFF big-endian", Tiff(true, {{256, 4, 1, 10}, {257, 4, 1, 10}}), fmtTIFF},
      {"TIFF without ImageLength", Tiff(false, {{256, 3, 1, 10}}), fmtUnknown},
      {"PNG", png, fmtPNG},
      {"DICOM preamble", dicom, fmtDICOM},
      {"ICO", IconDir(1, 2), fmtICO},
      {"CUR", IconDir(2, 1), fmtCUR},
      {"TGA", Tga(2, 24, 0, 10, 10), fmtTGA},
      {"PNM", Text("P6\n3 2\n255\n......"), fmtPXM},
      {"JP2 signature box", jp2, fmtJP2},
      {"J2K code stream", j2k, fmtJ2K},
      {"AVI", Filled(40, Lit("RIFF\0\0\0\0AVI LIST")), fmtAVI},
      {"RIFF that is not AVI", Filled(40, Lit("RIFF\0\0\0\0WAVEfmt ")), fmtUnknown},
      {"DCX", dcx, fmtDCX},
      {"DCX page offset beyond the stream", dcxBad, fmtUnknown},
      {"WMF", Wmf(false), fmtWMF},
      {"placeable WMF", Wmf(true), fmtWMF},
      {"WMF with parameters", Wmf(false, 1, 9, 3), fmtUnknown},
      {"EMF", emf, fmtEMF},
      {"PSD", Psd(1, 3, 8, 3), fmtPSD},
      {"PSB (version 2)", Psd(2, 3, 8, 3), fmtPSD},
      {"PSD version 3", Psd(3, 3, 8, 3), fmtUnknown},
      {"PSD 32-bit", Psd(1, 3, 32, 3), fmtPSD},
      {"PSD depth 33", Psd(1, 3, 33, 3), fmtUnknown},
      {"PSD with 25 channels", Psd(1, 25, 8, 3), fmtUnknown},
      {"PSD depth 0", Psd(1, 3, 0, 3), fmtUnknown},
      {"PSD mode 10", Psd(1, 3, 8, 10), fmtUnknown},
      {"IEV", Filled(20, Text("IEV1")), fmtIEV},
      {"IEV version 0", Filled(20, Text("IEV0")), fmtUnknown},
      {"layers", Lyr(3), fmtLYR},
      {"layers with no layer", Lyr(0), fmtUnknown},
      {"layers and objects", all, fmtALL},
      {"JPEG at 0", JpegAt(0), fmtJPEG},
      {"JPEG after 149 bytes", JpegAt(149), fmtJPEG},
      {"JPEG after 150 bytes", JpegAt(150), fmtUnknown},
      {"nothing", Filled(300), fmtUnknown},
      {"empty", Bytes{}, fmtUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.name;
}

TEST(DetectStream, OrderDecidesBetweenOverlappingSignatures) {
  // A BMP header wins over a JPEG marker further on; a TIFF whose IFD shows camera-RAW signs
  // falls through every test (the RAW decoder refuses this synthetic file).
  Bytes bmpThenJpeg = JpegAt(20);
  // The buffer is 60 bytes long, above the 15 that a BMP needs, and the marker at 20 is well
  // inside the JPEG search range. Both tests could therefore match, and only their order decides.
  bmpThenJpeg[0] = 'B';
  bmpThenJpeg[1] = 'M';
  EXPECT_EQ(Detect(bmpThenJpeg), fmtBMP);
  // The three letters are followed by filler, so the GIF match does not depend on the version
  // digits.
  Bytes gifAndPcx = Filled(200, Text("GIF"));
  EXPECT_EQ(Detect(gifAndPcx), fmtGIF);
}

TEST(DetectStream, CameraRawSignsInATiff) {
  // A DNG version tag of type 1, or photometric value 32803 or 34892, is enough alone. Sub-IFDs
  // (330) count only together with the EP id (37398) and a small first image: 160x120 is taken as
  // RAW, 640x120 is not.
  struct Case {
    const char* name;
    std::vector<Tag> tags;
    bool raw;
  } cases[] = {
      {"plain TIFF", {{256, 3, 1, 640}, {257, 3, 1, 480}, {262, 3, 1, 2}}, false},
      {"DNG version", {{256, 3, 1, 640}, {257, 3, 1, 480}, {50706, 1, 4, 0x01010000}}, true},
      {"DNG version with the wrong type", {{256, 3, 1, 640}, {257, 3, 1, 480}, {50706, 3, 4, 0}}, false},
      {"colour filter array", {{256, 3, 1, 640}, {257, 3, 1, 480}, {262, 3, 1, 32803}}, true},
      {"linear raw", {{256, 3, 1, 640}, {257, 3, 1, 480}, {262, 3, 1, 34892}}, true},
      {"sub-IFDs and EP id with a small first image", {{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 300}, {37398, 1, 4, 0}}, true},
      {"sub-IFDs and EP id with a large first image", {{256, 3, 1, 640}, {257, 3, 1, 120}, {330, 4, 1, 300}, {37398, 1, 4, 0}}, false},
      {"small image with sub-IFDs only", {{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 300}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same tags are written in both byte orders, and the answer must not depend on the order.
    for (bool big : {false, true}) {
      Bytes b = Tiff(big, c.tags);
      TIEMemoryStream s(b.data(), b.size());
      EXPECT_EQ(detect::IsCameraRawTiff(s), c.raw);
      // IsTiff accepts camera files too, so keeping them away from the TIFF reader rests on
      // IsCameraRawTiff. The stream is not rewound between these calls, so a predicate that left
      // the position elsewhere could change the next result.
      EXPECT_TRUE(detect::IsTiff(s));
      // Camera files fall through to the RAW decoder, which may or may not take this stub.
      int code = DetectStreamFormat(s);
      if (c.raw) EXPECT_TRUE(code == fmtUnknown || code == fmtRAW) << code;
      else EXPECT_EQ(code, fmtTIFF);
    }
  }
}

TEST(DetectStream, TiffHeaderRules) {
  Bytes offsetPastEnd = Tiff(false, {{256, 3, 1, 1}, {257, 3, 1, 1}});
  // The IFD offset becomes 256, the size of the stream, which is the first position with nothing
  // left to read.
  Put32(offsetPastEnd, 4, uint32_t(offsetPastEnd.size()));
  EXPECT_EQ(Detect(offsetPastEnd), fmtUnknown);
  Bytes mmBa = Tiff(true, {{256, 3, 1, 1}, {257, 3, 1, 1}});
  // Byte 8 is the high byte of the big-endian entry count, so the count goes from 2 to 0xBA02, or
  // 47618, far more than 256 bytes can hold.
  mmBa[8] = 0xBA;
  EXPECT_FALSE(detect::IsTiff(*std::make_unique<TIEMemoryStream>(mmBa.data(), mmBa.size())));
  Bytes hugeIfd = Tiff(false, {});
  Put16(hugeIfd, 8, 0xFFFF);  // more entries than the stream holds
  EXPECT_EQ(Detect(hugeIfd), fmtUnknown);
}

TEST(DetectStream, IconDirectoryRules) {
  // Several rows spoil only the second entry, so checking the first one alone would not pass. With
  // two entries the directory ends at 6 + 32 = 38, so an offset of 30 falls inside it; with one
  // entry it ends at 22, and 22 is accepted. A count of 500 would need 8006 bytes.
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"three entries", IconDir(1, 3), true},
      {"no entries", IconDir(1, 0), false},
      {"reserved byte set", IconDir(1, 2, [](Bytes& b, size_t e, int i) { if (i == 1) b[e + 3] = 1; }), false},
      {"zero size", IconDir(1, 2, [](Bytes& b, size_t e, int) { Put32(b, e + 8, 0); }), false},
      {"offset inside the directory", IconDir(1, 2, [](Bytes& b, size_t e, int i) { if (i == 1) Put32(b, e + 12, 30); }), false},
      {"offset just after its own entry", IconDir(1, 1, [](Bytes& b, size_t e, int) { Put32(b, e + 12, 22); }), true},
      {"more entries than the stream holds", [] { Bytes b = IconDir(1, 1); Put16(b, 4, 500); return b; }(), false},
      {"shorter than 23 bytes", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 4, 0, 1, 0, 0, 0, 22, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    TIEMemoryStream s(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(detect::IsIconDirectory(s, 1), c.ok) << c.name;
    // Every directory here is of type 1, so asking for type 2 must fail even where the directory
    // itself is valid.
    EXPECT_FALSE(detect::IsIconDirectory(s, 2)) << c.name;
  }
}

TEST(DetectStream, TgaHeaderRules) {
  // The arguments are type, depth, colour-map flag, width and height. Each refused row spoils just
  // one of them: type 4, depth 15, flag 2, zero width or zero height.
  struct Case {
    Bytes bytes;
    bool ok;
  } cases[] = {
      {Tga(1, 8, 1, 4, 4), true},   {Tga(10, 32, 0, 1, 1), true}, {Tga(4, 24, 0, 4, 4), false},
      {Tga(2, 15, 0, 4, 4), false}, {Tga(2, 24, 2, 4, 4), false}, {Tga(2, 24, 0, 0, 4), false},
      {Tga(2, 24, 0, 4, 0), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TIEMemoryStream s(cases[i].bytes.data(), cases[i].bytes.size());
    EXPECT_EQ(detect::IsTga(s), cases[i].ok) << i;
  }
}

TEST(DetectStream, PnmTokenRules) {
  // P1 to P6 need whitespace after the magic and then two positive decimal numbers, with comments
  // allowed between tokens. P7 instead needs named WIDTH and HEIGHT lines with non-zero values and
  // a closing ENDHDR; DEPTH may be left out, and bare numbers after P7 are refused.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"P1 4 4 0101", true},
      {"P6\n# made by hand\n3 2\n255\n", true},
      {"  \n\tP3\r\n10\t20 255", true},
      {"P5\n#a\n#b c d\n7 # trailing comment\n8\n", true},
      {"P7\n3 2\n", false},
      {"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", true},
      {"P7\n# made by hand\n\n  WIDTH 3\r\nHEIGHT\t2\nENDHDR\n", true},
      {"P7\nWIDTH 3\nDEPTH 1\nENDHDR\n", false},
      {"P7\nWIDTH 3\nHEIGHT 0\nENDHDR\n", false},
      {"P7\nWIDTH 3\nHEIGHT 2\n", false},
      {"P7 332\n#END_OF_COMMENTS\n3 2 255\n", false},
      {"P\n3 2\n", false},
      {"P61 3 2", false},
      {"X P6 3 2", false},
      {"P6 0 2 255", false},
      {"P6 3 -2 255", false},
      {"P6 3x 2 255", false},
      {"P6 3", false},
      {"P6", false},
  };
  for (const Case& c : cases) {
    Bytes b = Text(c.text);
    TIEMemoryStream s(b.data(), b.size());
    EXPECT_EQ(detect::IsPnm(s), c.ok) << c.text;
  }
  // More comment lines than the token limit allows.
  std::string manyComments = "P6\n";
  for (int i = 0; i < 600; ++i) manyComments += "#\n";
  manyComments += "3 2\n";
  Bytes b = Text(manyComments);
  TIEMemoryStream s(b.data(), b.size());
  EXPECT_FALSE(detect::IsPnm(s));
}

TEST(DetectStream, StartsAtTheCurrentPositionAndRestoresIt) {
  Bytes b = Filled(10, Text("junk"));
  // Only the first four signature bytes are written, and they start at offset 10 of the combined
  // buffer. Detection must measure its offsets from there and put the position back to 10, not to
  // 0.
  Bytes png = Filled(40, Bytes{0x89, 'P', 'N', 'G'});
  b.insert(b.end(), png.begin(), png.end());
  TIEMemoryStream s(b.data(), b.size());
  s.SetPosition(10);
  EXPECT_EQ(DetectStreamFormat(s), fmtPNG);
  EXPECT_EQ(s.Position(), 10);
}

// ---------------------------------------------------------------- file detection

class DetectFiles : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    auto path = dir_ / name;
    test::WriteFileBytes(path, bytes);
    return path;
  }
  // Google Test builds a new fixture object for each test, so every test has its own dir_ and
  // names can be reused between tests.
  test::TempDir dir_;
};

TEST_F(DetectFiles, ExtensionSwitch) {
  const Bytes png = Filled(40, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  const Bytes ico = IconDir(1, 1);
  const Bytes tiff = Tiff(false, {{256, 3, 1, 640}, {257, 3, 1, 480}});
  // Unchecked detection mostly follows the content, so PNG bytes named .jpg are still PNG. Checked
  // detection turns that mismatch into fmtUnknown, but for icon content the extension wins: .cur
  // gives CUR and .bmp gives BMP. The same TIFF bytes are RAW under .nef and TIFF under .tif in
  // both modes.
  struct Case {
    const char* name;
    Bytes bytes;
    int unchecked, checked;
  } cases[] = {
      {"a.png", png, fmtPNG, fmtPNG},
      {"a.PNG", png, fmtPNG, fmtPNG},
      {"png.jpg", png, fmtPNG, fmtUnknown},
      {"png.xyz", png, fmtPNG, fmtUnknown},
      {"png", png, fmtPNG, fmtUnknown},
      {"icon.cur", ico, fmtICO, fmtCUR},
      {"icon.ico", ico, fmtICO, fmtICO},
      {"icon.bmp", ico, fmtICO, fmtBMP},
      {"camera.nef", tiff, fmtRAW, fmtRAW},
      {"camera.NEF", tiff, fmtRAW, fmtRAW},
      {"camera.tif", tiff, fmtTIFF, fmtTIFF},
      {"tiny.bmp", Filled(14, Text("BM")), fmtUnknown, fmtUnknown},
      {"noise.jpg", Filled(50), fmtUnknown, fmtUnknown},
  };
  for (const Case& c : cases) {
    auto path = Write(c.name, c.bytes);
    EXPECT_EQ(DetectFileFormat(path, false), c.unchecked) << c.name;
    EXPECT_EQ(DetectFileFormat(path, true), c.checked) << c.name;
  }
  // An empty name, a missing file and a directory all give fmtUnknown; none of them may throw.
  EXPECT_EQ(DetectFileFormat("", false), fmtUnknown);
  EXPECT_EQ(DetectFileFormat(dir_.path() / "missing.png", false), fmtUnknown);
  EXPECT_EQ(DetectFileFormat(dir_.path(), false), fmtUnknown);
}

TEST_F(DetectFiles, FrameCountsByRoute) {
  // The extension picks the route. Entries are counted for icon content under .ico, while a .cur
  // with three entries counts as 1, and so does a .bmp holding nothing but filler. An unknown
  // extension or a missing file gives 0.
  EXPECT_EQ(FileFrameCount(Write("three.ico", IconDir(1, 3))), 3);
  EXPECT_EQ(FileFrameCount(Write("bitmap.ico", Filled(40, Text("BM")))), 1);
  EXPECT_EQ(FileFrameCount(Write("anything.bmp", Filled(40))), 1);
  EXPECT_EQ(FileFrameCount(Write("cursor.cur", IconDir(2, 3))), 1);
  EXPECT_EQ(FileFrameCount(Write("noise.xyz", Filled(40))), 0);
  EXPECT_EQ(FileFrameCount(dir_.path() / "missing.ico"), 0);
}

// ---------------------------------------------------------------- the format table

TEST(FormatTable, RowsInRegistrationOrder) {
  // The order is part of the check, so a newly registered built-in format needs its code added
  // here at the same place.
  const int codes[] = {fmtTIFF, fmtGIF, fmtJPEG, fmtPCX, fmtBMP, fmtRawBitmap, fmtICO, fmtCUR, fmtPNG,
                       fmtDICOM, fmtWMF, fmtEMF, fmtTGA, fmtPXM, fmtWBMP, fmtJP2, fmtJ2K, fmtPS,
                       fmtPDF, fmtDCX, fmtRAW, fmtPSD, fmtIEV, fmtLYR, fmtALL,
#ifdef VANTREL_HAVE_HDP
                       fmtHDP,  // registered only when built with jxrlib
#endif
  };
  auto entries = FileFormatTable().Entries();
  // This must stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(entries.size(), std::size(codes));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]->FormatCode, codes[i]) << i;
    EXPECT_TRUE(entries[i]->BuiltIn);
  }
  // AVI can be detected from content but has no row, so a code returned by detection may still
  // look up to null.
  for (int code : {22, 23, int(fmtAVI), int(fmtUnknown)}) EXPECT_EQ(FormatByCode(code), nullptr) << code;
#ifdef VANTREL_HAVE_HDP
  ASSERT_NE(FormatByCode(fmtHDP), nullptr);
  EXPECT_NE(FormatByCode(fmtHDP)->ReadProc, nullptr);
#else
  EXPECT_EQ(FormatByCode(fmtHDP), nullptr);
#endif
  EXPECT_EQ(FormatByCode(fmtTGA)->DisplayName, "Targa Bitmap");
  EXPECT_EQ(FormatByCode(fmtPNG)->DialogPages, 128);
  EXPECT_NE(FormatByCode(fmtGIF)->ReadProc, nullptr);
  EXPECT_NE(FormatByCode(fmtGIF)->WriteProc, nullptr);
  // A row does not promise a reader: PostScript is listed with a null ReadProc.
  EXPECT_EQ(FormatByCode(fmtPS)->ReadProc, nullptr);
}

TEST(FormatTable, ExtensionLookup) {
  // Lookup ignores case and skips one leading dot, so ".JPG" and "jpeg" both work while "..jpg"
  // does not. The whole extension has to match: "jp" finds nothing although "jph" and "jpc" exist.
  struct Case {
    const char* ext;
    int code;
  } cases[] = {
      {".JPG", fmtJPEG}, {"jpeg", fmtJPEG}, {"jif", fmtJPEG}, {".tif", fmtTIFF}, {"xif", fmtTIFF},
      {"DIB", fmtBMP},   {"rle", fmtBMP},   {"v2", fmtDICOM}, {"pix", fmtTGA},   {"pbm", fmtPXM},
      {"jpc", fmtJ2K},   {"eps", fmtPS},    {"sr2", fmtRAW},  {"all", fmtALL},   {".wbmp", fmtWBMP},
      {".jph", fmtJP2},  {"JHC", fmtJ2K},
  };
  for (const Case& c : cases) {
    const TIEFileFormatInfo* e = FormatByExtension(c.ext);
    ASSERT_NE(e, nullptr) << c.ext;
    EXPECT_EQ(e->FormatCode, c.code) << c.ext;
  }
  for (const char* none : {"", ".", "..jpg", "avi", "xyz", "jp"}) EXPECT_EQ(FormatByExtension(none), nullptr) << none;
#ifdef VANTREL_HAVE_HDP
  ASSERT_NE(FormatByExtension("hdp"), nullptr);
  EXPECT_EQ(FormatByExtension("WDP")->FormatCode, fmtHDP);
#else
  EXPECT_EQ(FormatByExtension("hdp"), nullptr);
#endif

  EXPECT_EQ(FormatExtensionCount(fmtTIFF), 6);
  EXPECT_EQ(FormatExtensionCount(fmtRawBitmap), 0);
  EXPECT_EQ(FormatExtensionCount(99), 0);
  // An index past the last extension, or a code without a row, gives an empty string instead of an
  // error.
  EXPECT_EQ(FormatExtension(fmtRAW, 2), "NEF");
  EXPECT_EQ(FormatExtension(fmtRAW, 13), "");
  EXPECT_EQ(FormatExtension(99, 0), "");
  // The argument is a file name or path, not a bare extension. PDF has a table row but no reader,
  // AVI has no row, and both answer false.
  EXPECT_TRUE(HasReaderForExtension("picture.Bmp"));
  EXPECT_TRUE(HasReaderForExtension("/some/dir/scan.tiff"));
  EXPECT_FALSE(HasReaderForExtension("document.pdf"));
  EXPECT_FALSE(HasReaderForExtension("movie.avi"));
  EXPECT_FALSE(HasReaderForExtension("noextension"));
}

TEST(FormatTable, RegisterAndUnregister) {
  auto entry = std::make_unique<TIEFileFormatInfo>();
  entry->FormatCode = 99;
  entry->DisplayName = "Test";
  entry->Extensions = "TST;TS2";
  // The table takes ownership, so entry is null after this call. The new row goes to the end and
  // is found by either extension in any case.
  RegisterFileFormat(std::move(entry));
  ASSERT_NE(FormatByExtension(".ts2"), nullptr);
  EXPECT_EQ(FormatByExtension(".ts2")->FormatCode, 99);
  EXPECT_EQ(FileFormatTable().Entries().back()->FormatCode, 99);
  // The table outlives this test, and other tests expect the built-in rows alone and nothing under
  // code 99, so the row has to be removed.
  UnregisterFileFormat(99);
  EXPECT_EQ(FormatByCode(99), nullptr);
  EXPECT_EQ(FormatByExtension("tst"), nullptr);
}

// ---------------------------------------------------------------- load dispatch

// A 2x1 24-bit BMP: left pixel blue, right pixel red.
Bytes SmallBmp() {
  // One row is 2 * 3 = 6 pixel bytes, padded to a multiple of four, so 8. The pixels start at 14 +
  // 40 = 54 and the file size is 54 + 8 = 62.
  Bytes b = Text("BM");
  Put32(b, 2, 62);
  Put32(b, 6, 0);
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, 2);
  Put32(b, 22, 1);
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  // Zero-fills the rest of the info header, which also sets its compression field to 0, meaning
  // uncompressed pixels.
  b.resize(54, 0);
  b.insert(b.end(), {255, 0, 0, 0, 0, 255, 0, 0});
  return b;
}

TEST_F(DetectFiles, LoadFromFileDispatchesByContent) {
  auto path = Write("picture.jpg", SmallBmp());  // the name does not matter
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  // Later lines read pixels, so a failed load has to end the test here.
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtBMP);
  EXPECT_EQ(io.Params().LastFileName, path.string());
  EXPECT_EQ(bitmap.ColorAt(0, 0), (TBGR{255, 0, 0}));
  EXPECT_EQ(bitmap.ColorAt(1, 0), (TBGR{0, 0, 255}));
}

TEST_F(DetectFiles, UndetectedFilesFallBackToTheirExtension) {
  // 14 bytes of "BM" are not detected, but the extension routes them to the BMP reader,
  // which refuses the file.
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  // Counts the finish events: one is expected per load, even when the reader refuses the file or
  // no reader is found.
  int finished = 0;
  io.OnFinishWork = [&](void*) { ++finished; };
  io.LoadFromFile(Write("tiny.bmp", Filled(14, Text("BM"))));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.Params().FileFormat, fmtBMP);
  EXPECT_EQ(finished, 1);

  io.LoadFromFile(Write("noise.xyz", Filled(40)));
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(finished, 2);
}

TEST_F(DetectFiles, LoadOutcomeKeepsCancelApartFromFailure) {
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(Write("ok.bmp", SmallBmp()));
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Done);

  // Setting the aborting flag from the progress handler is what makes the outcome Cancelled. A
  // failed load sets the same flag, so callers need LoadOutcome to tell the two apart.
  io.OnProgress = [&](void*, int) { io.SetAborting(true); };  // the user cancels at once
  io.LoadBMPFile(Write("ok.bmp", SmallBmp()));
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::Cancelled);
  // Left attached, the handler could cancel the next load as well and hide the IoError expected
  // from the missing file.
  io.OnProgress = nullptr;

  io.LoadBMPFile(dir_.path() / "missing.bmp");
  EXPECT_EQ(io.LoadOutcome(), TLoadOutcome::IoError);
  EXPECT_TRUE(io.Aborting());

  ProgressRecord progress;
  progress.Fail(TLoadOutcome::Unsupported, "TIFF compression 34712");
  progress.Fail(TLoadOutcome::Truncated);  // the first reason stays
  // The text joins the description of the outcome and the stored detail; the second Fail replaces
  // neither.
  EXPECT_EQ(DescribeLoadOutcome(progress.Outcome(), progress.failureDetail),
            "unsupported variant: TIFF compression 34712");
}

TEST_F(DetectFiles, LoadsThatCannotStartSetAborting) {
  auto bmp = Write("ok.bmp", SmallBmp());
  // The rows reach the loader by code, by extension and by stream. They capture by reference
  // because they use the fixture's Write and bmp, so they must run within this test.
  struct Case {
    const char* name;
    std::function<void(TImageIO&)> run;
  } cases[] = {
      {"code without an entry", [&](TImageIO& io) { io.LoadFromFileFormat(bmp, 77); }},
      {"AVI code", [&](TImageIO& io) { io.LoadFromFileFormat(bmp, fmtAVI); }},
      {"recognised-only format", [&](TImageIO& io) { io.LoadFromFileFormat(bmp, fmtLYR); }},
      {"PostScript by code", [&](TImageIO& io) { io.LoadFromFileFormat(Write("x.ps", SmallBmp()), fmtPS); }},
      {"PDF by extension", [&](TImageIO& io) { io.LoadFromFileByExtension(Write("x.pdf", SmallBmp())); }},
      {"unknown extension", [&](TImageIO& io) { io.LoadFromFileByExtension(Write("x.xyz", SmallBmp())); }},
      {"empty name", [&](TImageIO& io) { io.LoadFromFileByExtension(""); }},
      {"AVI that does not open", [&](TImageIO& io) { io.LoadFromFileByExtension(Write("x.avi", SmallBmp())); }},
      {"stream of an unknown code", [&](TImageIO& io) {
         Bytes b = SmallBmp();
         TIEMemoryStream s(b.data(), b.size());
         io.LoadFromStreamFormat(s, 77);
       }},
  };
  for (const Case& c : cases) {
    TIEBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params().FileFormat = fmtGIF;
    // The flag is cleared first, so a true value afterwards can only come from the call under
    // test. A fresh bitmap per row shows that a refused load creates no pixels.
    io.SetAborting(false);
    c.run(io);
    EXPECT_TRUE(io.Aborting()) << c.name;
    EXPECT_FALSE(bitmap.HasPixels()) << c.name;
  }
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  // A code left from earlier work must not survive: after the refused PDF, FileFormat is
  // fmtUnknown and no longer GIF.
  io.Params().FileFormat = fmtGIF;
  io.LoadFromFileByExtension(Write("y.pdf", SmallBmp()));
  EXPECT_EQ(io.Params().FileFormat, fmtUnknown);

  // With no bitmap attached, even a good file has nowhere to go; the load must abort rather than
  // use a null target.
  TImageIO noTarget;
  noTarget.LoadFromFileByExtension(bmp);
  EXPECT_TRUE(noTarget.Aborting());
}

TEST_F(DetectFiles, LoadByCodeAndByStream) {
  auto path = Write("wrongname.png", SmallBmp());
  TIEBitmap bitmap;
  TImageIO io(&bitmap);
  // The given code chooses the reader, and the .png name plays no part. The stream variant below
  // has no file name at all.
  io.LoadFromFileFormat(path, fmtBMP);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(bitmap.Width(), 2);

  TIEBitmap other;
  TImageIO streamIo(&other);
  Bytes b = SmallBmp();
  TIEMemoryStream s(b.data(), b.size());
  streamIo.LoadFromStreamFormat(s, fmtBMP);
  ASSERT_FALSE(streamIo.Aborting());
  EXPECT_EQ(other.ColorAt(1, 0), (TBGR{0, 0, 255}));
}

TEST_F(DetectFiles, ParamsFromFileNeedsContentAndExtensionToAgree) {
  TIEBitmap bitmap;
  // The 5x5 raster serves as a marker: if reading parameters replaced it, the width would become
  // 2.
  bitmap.Reallocate(5, 5, ie8g);
  TImageIO io(&bitmap);
  io.ParamsFromFile(Write("ok.bmp", SmallBmp()));
  EXPECT_EQ(io.Params().FileFormat, fmtBMP);
  EXPECT_EQ(io.Params().ImageWidth, 2);
  EXPECT_EQ(io.Params().ImageHeight, 1);
  EXPECT_EQ(bitmap.Width(), 5);  // the raster is not touched

  // BMP content under a .png name gives fmtUnknown, the same result as checked detection of a
  // mismatched extension.
  io.ParamsFromFile(Write("bmp.png", SmallBmp()));
  EXPECT_EQ(io.Params().FileFormat, fmtUnknown);

  Bytes broken = SmallBmp();
  // Twenty bytes pass the 15-byte minimum for BMP detection but cut off the header, so the refusal
  // comes from the reader and resets the format.
  broken.resize(20);
  io.ParamsFromFile(Write("short.bmp", broken));  // detected by content, refused by the reader
  EXPECT_EQ(io.Params().FileFormat, fmtUnknown);

  io.ParamsFromFile(dir_.path() / "missing.bmp");
  EXPECT_EQ(io.Params().FileFormat, fmtUnknown);

  Bytes b = SmallBmp();
  TIEMemoryStream s(b.data(), b.size());
  // Unlike loading by this code, which aborts, asking only for parameters leaves the aborting flag
  // clear.
  io.ParamsFromStreamFormat(s, fmtPS);  // no reader: only the code is recorded
  EXPECT_EQ(io.Params().FileFormat, fmtPS);
  EXPECT_FALSE(io.Aborting());
}

// ---------------------------------------------------------------- real files

TEST(DetectCorpus, ReadableFilesAreDetectedAsTheirFolderSays) {
  struct Folder {
    const char* name;
    int code;
  } folders[] = {{"bmp", fmtBMP}, {"ico", fmtICO}, {"cur", fmtCUR}, {"gif", fmtGIF}, {"png", fmtPNG},
                 {"pcx", fmtPCX}, {"dcx", fmtDCX}, {"psd", fmtPSD}, {"jp2", fmtJP2}};
  // The GIF suite keeps its expected frames as PNG.
  const std::map<std::string, int> byExtension = {{".j2k", fmtJ2K}, {".j2c", fmtJ2K}, {".png", fmtPNG}};
  const std::map<std::string, int> byName = {};
  int checked = 0;
  for (const Folder& f : folders) {
    if (!test::CorpusDir(f.name)) continue;
    for (const auto& row : test::ManifestRows(f.name)) {
      // Only rows outside a bad folder whose note contains "IM: ok" are used, because the folder
      // name predicts the format only for readable files.
      if (row.relativePath.find("/bad/") != std::string::npos || row.note.find("IM: ok") == std::string::npos) continue;
      const std::string ext = row.fullPath.extension().string();
      auto special = byExtension.find(ext);
      auto named = byName.find(row.fullPath.filename().string());
      // A match on file name comes first, then one on extension, then the folder's own code. A
      // .j2k file in the jp2 folder is therefore expected to be fmtJ2K, not fmtJP2.
      const int expected = named != byName.end()       ? named->second
                           : special != byExtension.end() ? special->second
                                                          : f.code;
      EXPECT_EQ(DetectFileFormat(row.fullPath, false), expected) << row.relativePath;
      ++checked;
    }
  }
  // Having checked no file is reported as a skip, so a machine without the corpus does not show a
  // pass that tested nothing.
  if (checked == 0) GTEST_SKIP() << "shared corpus not found; skipping real-file test";
}

}  // namespace
}  // namespace vantrel
