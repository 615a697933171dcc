// TIFF reader: directory walk, tags, record, and the decoding of strips and tiles.
#include "imaging/formats/tiff_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/core/jpeg_glue.h"
#include "imaging/core/readers.h"
#include "imaging/formats/nested_progress.h"
#include "imaging/formats/tiff_bits.h"
#include "imaging/formats/tiff_blocks.h"
#include "imaging/formats/tiff_convert.h"
#include "imaging/formats/tiff_ifd.h"
#include "imaging/formats/tiff_rows.h"
#include "imaging/formats/tiff_tags.h"

namespace vantrel {

namespace {

using namespace tiff;

// A stored row longer than this is not believed (a real one is a few megabytes at most).
constexpr int64_t kMaxRowBytes = int64_t(1) << 28;
// Rasters may be large for small, well-compressed files, but not without bound.
constexpr uint64_t kRasterFloorBytes = uint64_t(16) << 20;
constexpr uint64_t kRasterBytesPerFileByte = 2048;
// The conversions read at most four colour samples and the ten extra samples the ExtraSamples
// tag can describe to them; pages with many more unseen (spot) channels still load, but tens
// of thousands of samples per pixel only cost time.
constexpr int32_t kMaxSamplesPerPixel = 64;

struct TTiffVars {
  int32_t width = 0, height = 0, spp = 1, bps = 1, rowsPerStrip = 0, tileW = -1, tileL = -1;
  uint16_t photometric = 2, planar = 1, orientation = 1, compression = 1;
  int32_t predictor = 1, resUnit = 2;
  double xres = kDefaultDpi, yres = kDefaultDpi;
  int32_t t4 = 0, t6 = 0, fillOrder = 1;
  double xpos = 0, ypos = 0;
  std::string docName, description, pageName, software, artist;
  int32_t pageNumber = 0, pageTotal = 0, inkSet = 1, numInks = 4;
  int32_t jpegProc = 0, jpegIfOffset = 0, jpegIfLength = 0, jpegRestart = 0;
  int32_t jpegQ[7] = {}, jpegDC[7] = {}, jpegAC[7] = {};
  int extraCount = 0;
  int32_t extra[10] = {};
  int32_t extraFirst = 0;
  int32_t ycbcrH = 2, ycbcrV = 2;
  bool hasStripOffsets = false, hasStripCounts = false, hasTileOffsets = false, hasTileCounts = false;
  std::vector<uint64_t> stripOffsets, stripCounts, tileOffsets, tileCounts;
  int32_t sampleFormat = 1;  // 1 unsigned, 2 signed, 3 float
  bool hasJpegTables = false;
  std::vector<uint8_t> jpegTables;
  std::vector<TBGR> colorMap;
  bool little = true;
};

int ClampToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

// The colour map: red, green and blue channels of count / 3 values each, 16-bit values scaled
// to 8 bits by their high byte unless every value is below 256 (writers that store 8-bit ones).
void ReadColorMap(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  v.colorMap.clear();
  if (!dir.Has(kTagColorMap) || v.bps < 1 || v.bps > 16) return;
  std::vector<uint64_t> values;
  if (!IntArray(src, dir, kTagColorMap, values) || values.size() < 3) return;
  const size_t perChannel = values.size() / 3;
  const size_t entries = size_t(1) << v.bps;
  uint64_t maxValue = 0;
  for (size_t i = 0; i < perChannel * 3; ++i) maxValue = std::max<uint64_t>(maxValue, values[i] & 0xFFFF);
  const int shift = maxValue < 256 ? 0 : 8;
  v.colorMap.assign(entries, TBGR{});
  for (size_t i = 0; i < std::min(entries, perChannel); ++i) {
    auto ch = [&](size_t c) { return uint8_t((values[c * perChannel + i] & 0xFFFF) >> shift); };
    v.colorMap[i] = TBGR{ch(2), ch(1), ch(0)};
  }
}

// The bits per sample, one value for every sample. False when the values differ.
bool ReadBitsPerSample(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  const TTiffEntry* bpsEntry = dir.Find(kTagBitsPerSample);
  if (!bpsEntry) {
    v.bps = 1;
  } else if (bpsEntry->count <= 1) {
    v.bps = Scalar(src, dir, kTagBitsPerSample, 1);
  } else {
    std::vector<uint64_t> all;
    if (IntArray(src, dir, kTagBitsPerSample, all)) {
      for (uint64_t b : all)
        if (uint16_t(b) != uint16_t(all[0])) return false;
      v.bps = uint16_t(all[0]);
    } else {
      v.bps = Element(src, dir, kTagBitsPerSample, 0, 1);
    }
  }
  return true;
}

// Resolution, position, texts, page number and inks: what the record describes but the decoding
// does not use.
void ReadDescriptiveVars(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  v.resUnit = Scalar(src, dir, kTagResolutionUnit, 2);
  v.xres = Rational(src, dir, kTagXResolution, 0, kDefaultDpi);
  v.yres = Rational(src, dir, kTagYResolution, 0, kDefaultDpi);
  v.xpos = Rational(src, dir, kTagXPosition, 0, 0);
  v.ypos = Rational(src, dir, kTagYPosition, 0, 0);
  v.docName = Ascii(src, dir, kTagDocumentName);
  v.description = Ascii(src, dir, kTagImageDescription);
  v.pageName = Ascii(src, dir, kTagPageName);
  v.software = Ascii(src, dir, kTagSoftware);
  v.artist = Ascii(src, dir, kTagArtist);
  v.pageNumber = Element(src, dir, kTagPageNumber, 0, 0);
  v.pageTotal = Element(src, dir, kTagPageNumber, 1, 0);
  v.inkSet = Scalar(src, dir, kTagInkSet, 1);
  v.numInks = Scalar(src, dir, kTagNumberOfInks, 4);
}

// The JPEG tags: old-style process, interchange format and per-sample tables, and the shared
// tables of new-style JPEG.
void ReadJpegVars(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  v.jpegProc = Scalar(src, dir, kTagJpegProc, 0);
  v.jpegIfOffset = Scalar(src, dir, kTagJpegInterchangeFormat, 0);
  v.jpegIfLength = Scalar(src, dir, kTagJpegInterchangeFormatLength, 0);
  v.jpegRestart = Scalar(src, dir, kTagJpegRestartInterval, 0);
  const int tables = std::clamp(v.spp, 0, 7);
  for (int i = 0; i < tables; ++i) {
    v.jpegQ[i] = Element(src, dir, kTagJpegQTables, uint32_t(i), 0);
    v.jpegDC[i] = Element(src, dir, kTagJpegDCTables, uint32_t(i), 0);
    v.jpegAC[i] = Element(src, dir, kTagJpegACTables, uint32_t(i), 0);
  }
  if (const TTiffEntry* e = dir.Find(kTagJpegTables)) {
    TTiffEntry bytes = *e;
    bytes.type = kUndefined;  // count bytes, whatever the declared type
    v.hasJpegTables = ValueBytes(src, bytes, v.jpegTables, src.Size());
  }
}

// Extra samples, sample format, YCbCr subsampling and the strip and tile arrays.
void ReadSampleVars(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  if (const TTiffEntry* e = dir.Find(kTagExtraSamples)) {
    v.extraCount = int(std::min<uint64_t>(e->count, 10));
    for (int i = 0; i < v.extraCount; ++i) v.extra[i] = Element(src, dir, kTagExtraSamples, uint32_t(i), 0);
  }
  v.extraFirst = Scalar(src, dir, kTagExtraSamples, 0);
  v.sampleFormat = Element(src, dir, kTagSampleFormat, 0, 1);
  if (v.sampleFormat < 1 || v.sampleFormat > 3) v.sampleFormat = 1;  // 4 (undefined) read as unsigned
  v.ycbcrH = Element(src, dir, kTagYCbCrSubSampling, 0, 2);
  v.ycbcrV = Element(src, dir, kTagYCbCrSubSampling, 1, 2);
  if (v.ycbcrH == 0) v.ycbcrH = 2;
  if (v.ycbcrV == 0) v.ycbcrV = 2;
  v.hasStripOffsets = IntArray(src, dir, kTagStripOffsets, v.stripOffsets);
  v.hasStripCounts = IntArray(src, dir, kTagStripByteCounts, v.stripCounts);
  v.hasTileOffsets = IntArray(src, dir, kTagTileOffsets, v.tileOffsets);
  v.hasTileCounts = IntArray(src, dir, kTagTileByteCounts, v.tileCounts);
}

// Reads the tags that describe the page's layout, coding and texts into v, with the defaults
// of absent tags. False when the bits-per-sample values differ.
bool ReadVars(TTiffSource& src, const TTiffDir& dir, TTiffVars& v) {
  v.little = src.Little();
  v.width = Scalar(src, dir, kTagImageWidth, 0);
  v.height = Scalar(src, dir, kTagImageLength, 0);
  v.tileW = Scalar(src, dir, kTagTileWidth, -1);
  v.tileL = Scalar(src, dir, kTagTileLength, -1);
  v.spp = Scalar(src, dir, kTagSamplesPerPixel, 1);
  if (!ReadBitsPerSample(src, dir, v)) return false;
  v.compression = uint16_t(Scalar(src, dir, kTagCompression, 1));
  v.photometric = uint16_t(Scalar(src, dir, kTagPhotometric, 2));
  // A one-bit, one-sample page said to be RGB (the value of an absent tag), uncompressed or fax
  // coded, reads as white-is-zero, as fax pages are.
  if (v.spp == 1 && v.bps == 1 && v.compression >= kCompressionNone && v.compression <= kCompressionFax4 &&
      v.photometric == kPhotometricRgb)
    v.photometric = kPhotometricMinIsWhite;
  int32_t rps = Scalar(src, dir, kTagRowsPerStrip, v.height);
  rps = std::min(rps, v.height);
  v.rowsPerStrip = rps <= 0 ? v.height : rps;
  v.planar = uint16_t(Scalar(src, dir, kTagPlanarConfig, 1));
  v.orientation = uint16_t(Scalar(src, dir, kTagOrientation, 1));
  v.predictor = Scalar(src, dir, kTagPredictor, 1);
  v.t4 = Scalar(src, dir, kTagT4Options, 0);
  v.t6 = Scalar(src, dir, kTagT6Options, 0);
  v.fillOrder = Scalar(src, dir, kTagFillOrder, 1);
  if (v.fillOrder != 1 && v.fillOrder != 2) v.fillOrder = 1;
  ReadDescriptiveVars(src, dir, v);
  ReadJpegVars(src, dir, v);
  ReadSampleVars(src, dir, v);
  ReadColorMap(src, dir, v);
  return true;
}

// ---- failures ----

// The load outcome of each refusal the record names.
TLoadOutcome OutcomeOf(TTiffFailure failure) {
  switch (failure) {
    case TTiffFailure::None: return TLoadOutcome::Done;
    case TTiffFailure::NotTiff: return TLoadOutcome::NotFormat;
    case TTiffFailure::NoSuchPage: return TLoadOutcome::BadHeader;
    case TTiffFailure::MixedBitsPerSample: return TLoadOutcome::Unsupported;
    case TTiffFailure::NoPixels: return TLoadOutcome::BadHeader;
    case TTiffFailure::NoLzwDecoder: return TLoadOutcome::Unsupported;
    case TTiffFailure::UnsupportedCompression: return TLoadOutcome::Unsupported;
    case TTiffFailure::UnsupportedLayout: return TLoadOutcome::Unsupported;
    case TTiffFailure::TooManySamples: return TLoadOutcome::OverLimits;
    case TTiffFailure::UnsupportedOldJpeg: return TLoadOutcome::Unsupported;
    case TTiffFailure::TooLarge: return TLoadOutcome::OverLimits;
    case TTiffFailure::NoStripOffsets: return TLoadOutcome::BadHeader;
    case TTiffFailure::BadTileGrid: return TLoadOutcome::BadHeader;
    case TTiffFailure::DecodeFailed: return TLoadOutcome::BadData;
    case TTiffFailure::OutOfMemory: return TLoadOutcome::OutOfMemory;
  }
  return TLoadOutcome::Failed;
}

// Fails the page for reason, which the record keeps when there is one.
void FailPage(TTiffFailure reason, std::string detail, TIOParamsVals* params, ProgressRecord& progress) {
  if (params) params->TiffFailure = reason;
  progress.Fail(OutcomeOf(reason), std::move(detail));
}

std::string SizeText(const TTiffVars& v) { return "TIFF " + std::to_string(v.width) + "x" + std::to_string(v.height); }

std::string LayoutText(const TTiffVars& v) {
  return "TIFF photometric " + std::to_string(v.photometric) + ", " + std::to_string(v.spp) + " samples of " +
         std::to_string(v.bps) + " bits, sample format " + std::to_string(v.sampleFormat);
}

// ---- record ----

const uint16_t kExifTags[] = {33434, 33437, 34850, 34855, 36864, 36867, 36868, 37122, 37377, 37378, 37379,
                              37380, 37381, 37382, 37383, 37384, 37385, 37386, 37500, 37510, 37520, 37521,
                              37522, 40960, 40961, 40962, 40963, 40964, 41486, 41487, 41488, 41493, 41495,
                              41728, 41729, 41986, 41987, 41988, 41989, 41990, 41991, 41992, 41993, 41994,
                              41996, 42016};

void CopyMetaTags(TTiffSource& src, const TTiffDir& dir, bool (*wanted)(uint16_t), std::vector<TTiffMetaTag>& out) {
  out.clear();
  for (const TTiffEntry& e : dir.entries) {
    if (!wanted(e.tag)) continue;
    TTiffMetaTag m;
    m.Tag = e.tag;
    m.Type = e.type;
    m.Count = e.count;
    if (!ValueBytes(src, e, m.Data, src.Size())) continue;
    out.push_back(std::move(m));
  }
}

bool IsExifTag(uint16_t tag) { return std::find(std::begin(kExifTags), std::end(kExifTags), tag) != std::end(kExifTags); }
bool IsGpsTag(uint16_t tag) { return tag <= 26 || tag == 29; }

void ReadUserComment(TTiffSource& src, const TTiffDir& exif, TIOParamsVals& p) {
  const TTiffEntry* e = exif.Find(kTagExifUserComment);
  if (!e) return;
  std::vector<uint8_t> raw;
  TTiffEntry bytes = *e;
  bytes.type = kUndefined;
  if (!ValueBytes(src, bytes, raw, src.Size())) return;
  if (raw.size() <= 8) {
    p.TiffExifUserCommentCode = "UNICODE";
    p.TiffExifUserComment.clear();
    return;
  }
  std::string code(reinterpret_cast<const char*>(raw.data()), 8);
  code.resize(std::min(code.find('\0'), code.size()));
  p.TiffExifUserCommentCode = code;
  if (code == "UNICODE") {
    std::vector<uint16_t> units;
    for (size_t i = 8; i + 1 < raw.size(); i += 2) {
      uint16_t u = src.Little() ? uint16_t(raw[i] | (raw[i + 1] << 8)) : uint16_t((raw[i] << 8) | raw[i + 1]);
      if (u == 0) break;
      units.push_back(u);
    }
    p.TiffExifUserComment = Utf16ToUtf8(units);
  } else {
    std::string text(reinterpret_cast<const char*>(raw.data()) + 8, raw.size() - 8);
    text.resize(std::min(text.find('\0'), text.size()));
    p.TiffExifUserComment = text;
  }
}

int CompressionCode(int c, int t4) {
  switch (c) {
    case kCompressionNone: return ioTIFF_UNCOMPRESSED;
    case kCompressionCcittRle: return ioTIFF_CCITT1D;
    case kCompressionFax3: return (t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case kCompressionFax4: return ioTIFF_G4FAX;
    case kCompressionLzw: return ioTIFF_LZW;
    case kCompressionOldJpeg: return ioTIFF_OLDJPEG;
    case kCompressionJpeg: return ioTIFF_JPEG;
    case kCompressionPackBits: return ioTIFF_PACKBITS;
    case kCompressionDeflate: return ioTIFF_ZIP;
    case kCompressionAdobeDeflate: return ioTIFF_DEFLATE;
    default: return ioTIFF_UNKNOWN;
  }
}

// Fills the record: metadata blocks, EXIF and GPS tags, layout, texts and resolution.
void FillRecord(TTiffSource& src, const TTiffDir& dir, const TTiffDir* exif, const TTiffDir* gps, const TTiffVars& v,
                int pageCount, TIOParamsVals& p) {
  const int64_t limit = src.Size();
  if (const TTiffEntry* e = dir.Find(kTagIptc)) ValueBytes(src, *e, p.TiffIPTC, limit);
  if (const TTiffEntry* e = dir.Find(kTagXmp); e && (e->type == kByte || e->type == kUndefined)) {
    std::vector<uint8_t> raw;
    if (ValueBytes(src, *e, raw, limit)) p.TiffXMP.assign(raw.begin(), raw.end());
  }
  if (const TTiffEntry* e = dir.Find(kTagIccProfile)) ValueBytes(src, *e, p.TiffICCProfile, limit);
  if (const TTiffEntry* e = dir.Find(kTagImagingAnnotation)) ValueBytes(src, *e, p.TiffAnnotation, limit);
  if (exif) {
    p.TiffExifPresent = true;
    CopyMetaTags(src, *exif, IsExifTag, p.TiffExifTags);
    ReadUserComment(src, *exif, p);
  }
  if (gps) CopyMetaTags(src, *gps, IsGpsTag, p.TiffGpsTags);

  p.SampleBits = v.bps;
  p.ChannelCount = v.spp;
  p.ImageWidth = p.StoredWidth = v.width;
  p.ImageHeight = p.StoredHeight = v.height;
  p.TiffLittleEndian = v.little;
  p.SetFrameCount(pageCount);
  p.TiffOrientation = v.orientation;
  p.TiffCompression = CompressionCode(v.compression, v.t4);
  if (v.photometric <= 6)
    p.TiffPhotometric = v.photometric;
  else if (v.photometric == 8)
    p.TiffPhotometric = ioTIFF_CIELAB;

  p.TiffPlanarConfig = v.planar;
  p.TiffDocumentName = v.docName;
  p.TiffImageDescription = v.description;
  p.TiffPageName = v.pageName;
  p.TiffPageNumber = v.pageNumber;
  p.TiffPageTotal = v.pageTotal;
  p.TiffFillOrder = v.fillOrder;
  p.TiffMake = Ascii(src, dir, kTagMake);
  p.TiffModel = Ascii(src, dir, kTagModel);
  p.TiffDateTime = Ascii(src, dir, kTagDateTime);
  p.TiffSoftware = v.software;
  p.TagArtist = v.artist;
  p.TiffRating = Scalar(src, dir, kTagRating, -1);
  p.TagXPTitle = XPText(src, dir, kTagXPTitle);
  p.TagXPComment = XPText(src, dir, kTagXPComment);
  p.TagXPAuthor = XPText(src, dir, kTagXPAuthor);
  p.TagXPKeywords = XPText(src, dir, kTagXPKeywords);
  p.TagXPSubject = XPText(src, dir, kTagXPSubject);
  p.TiffCopyright = Ascii(src, dir, kTagCopyright);
  for (uint32_t i = 0; i < 6; ++i) p.TiffPrimaryChromaticities[i] = Rational(src, dir, kTagPrimaryChromaticities, i, -1);
  for (uint32_t i = 0; i < 3; ++i) p.TiffYCbCrCoefficients[i] = Rational(src, dir, kTagYCbCrCoefficients, i, -1);
  for (uint32_t i = 0; i < 6; ++i) p.TiffReferenceBlackWhite[i] = Rational(src, dir, kTagReferenceBlackWhite, i, -1);
  p.TiffYCbCrPositioning = Scalar(src, dir, kTagYCbCrPositioning, -1);

  p.Palette = v.colorMap;

  const double f = v.resUnit == 3 ? 2.54 : 1.0;
  p.ResolutionXF = v.xres * f;
  p.ResolutionYF = v.yres * f;
  p.ResolutionX = ClampToInt(p.ResolutionXF);
  p.ResolutionY = ClampToInt(p.ResolutionYF);
  p.TiffXPos = ClampToInt(v.xpos * f);
  p.TiffYPos = ClampToInt(v.ypos * f);
}

// ---- pixels ----

// Copies `count` bits from src (from bit 0) into dst from bit dstBit.
void CopyBits(const uint8_t* src, int64_t count, uint8_t* dst, int64_t dstBit) {
  if ((dstBit & 7) == 0) {
    int64_t whole = count >> 3;
    std::memcpy(dst + (dstBit >> 3), src, size_t(whole));
    for (int64_t i = whole * 8; i < count; ++i) {
      bool set = src[i >> 3] & (0x80 >> (i & 7));
      int64_t d = dstBit + i;
      if (set)
        dst[d >> 3] |= uint8_t(0x80 >> (d & 7));
      else
        dst[d >> 3] &= uint8_t(~(0x80 >> (d & 7)));
    }
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    bool set = src[i >> 3] & (0x80 >> (i & 7));
    int64_t d = dstBit + i;
    if (set)
      dst[d >> 3] |= uint8_t(0x80 >> (d & 7));
    else
      dst[d >> 3] &= uint8_t(~(0x80 >> (d & 7)));
  }
}

// Copies a decoded block into the raster at (x, y), cut to the raster.
void PlaceBlock(TIEBitmap& block, TIEBitmap& raster, int64_t x, int64_t y) {
  if (!block.HasPixels() || x >= raster.Width() || y >= raster.Height()) return;
  if (block.PixelFormat() != raster.PixelFormat()) block.ChangePixelFormat(raster.PixelFormat());
  if (block.PixelFormat() != raster.PixelFormat()) return;
  const int64_t w = std::min<int64_t>(block.Width(), raster.Width() - x);
  const int64_t h = std::min<int64_t>(block.Height(), raster.Height() - y);
  const int bpp = raster.BitsPerPixel();
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* s = block.RowPointer(int(r));
    std::vector<uint8_t> row(s, s + block.RowBytes());
    uint8_t* d = raster.RowPointer(int(y + r));
    if (bpp == 1)
      CopyBits(row.data(), w, d, x);
    else
      std::memcpy(d + x * (bpp / 8), row.data(), size_t(w * (bpp / 8)));
  }
}

// Forward scan of a JPEG stream for its end (the byte after EOI), markers skipped by length.
int64_t ScanJpegLength(TTiffSource& src, int64_t start) {
  const int64_t size = src.Size();
  std::vector<uint8_t> window(1 << 16);
  int64_t winStart = -1, winLen = 0;
  auto byteAt = [&](int64_t pos) -> int {
    if (pos < 0 || pos >= size) return -1;
    if (pos < winStart || pos >= winStart + winLen) {
      winStart = pos;
      winLen = src.ReadSomeAt(pos, window.data(), int64_t(window.size()));
      if (winLen <= 0) return -1;
    }
    return window[size_t(pos - winStart)];
  };
  int64_t pos = start;
  while (pos + 1 < size) {
    if (byteAt(pos) != 0xFF) {
      ++pos;
      continue;
    }
    int m = byteAt(pos + 1);
    if (m == 0xD9) return pos + 2 - start;
    if ((m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE)) {
      int hi = byteAt(pos + 2), lo = byteAt(pos + 3);
      if (hi < 0 || lo < 0) return -1;
      pos += 2 + ((hi << 8) | lo);
    } else {
      ++pos;
    }
  }
  return -1;
}

// Which code decodes a page's pixels: the byte-row conversions (common 8-bit, 16-bit and
// bilevel layouts, written in their native raster formats), or the 16-bit sample path (any
// depth, sample format and planar layout, written as ie24RGB).
enum class TRoute : uint8_t { Rows, Samples, Unsupported };

TConvInput ConvInput(const TTiffVars& v) {
  TConvInput in;
  in.photometric = v.photometric;
  in.spp = v.spp;
  in.bps = v.bps;
  in.ycbcrH = v.ycbcrH;
  in.ycbcrV = v.ycbcrV;
  return in;
}

bool IsFax(int compression) { return compression >= kCompressionCcittRle && compression <= kCompressionFax4; }
bool UsesPredictor(int compression) {
  return compression == kCompressionLzw || compression == kCompressionAdobeDeflate || compression == kCompressionDeflate;
}

// The row conversions read these layouts right; a fourth 16-bit RGB sample, palette alpha and
// associated grey or CMYK alpha are left to the sample path.
bool RowsConvert(const TTiffVars& v) {
  if (v.sampleFormat != 1 || v.planar == 2) return false;
  switch (ChooseConversion(ConvInput(v))) {
    case TConv::None:
    case TConv::PalAlpha8:
      return false;
    case TConv::RGB16:
      return v.spp == 3;
    case TConv::GreyAlpha8:
    case TConv::CMYKExtra8:
      return v.extraFirst != 1;
    default:
      return true;
  }
}

bool ColorModelOf(const TTiffVars& v, TColorModel& model) {
  switch (v.photometric) {
    case kPhotometricMinIsWhite: model = TColorModel::MinIsWhite; return true;
    case kPhotometricMinIsBlack: model = TColorModel::MinIsBlack; return true;
    case kPhotometricRgb: model = TColorModel::RGB; return true;
    case kPhotometricPalette: model = TColorModel::Palette; return v.sampleFormat != 3 && v.bps <= 16;
    case kPhotometricSeparated: model = TColorModel::CMYK; return true;
    case kPhotometricYCbCr: model = TColorModel::YCbCr; return v.ycbcrH == 1 && v.ycbcrV == 1;  // subsampled only through JPEG
    case kPhotometricCieLab: model = TColorModel::CIELab; return v.bps == 8 || v.bps == 16;
    case kPhotometricIccLab: model = TColorModel::ICCLab; return v.bps == 8 || v.bps == 16;
    default: return false;
  }
}

// The alpha sample among the extra samples: the first marked associated or unassociated, else
// the first one when it is listed without a meaning. Without the ExtraSamples tag only grey,
// palette and RGB pages with one extra sample have alpha.
void ChooseAlpha(const TTiffVars& v, int colorSamples, TPixelRule& rule) {
  const int extras = v.spp - colorSamples;
  if (extras <= 0) return;
  const int listed = std::min(v.extraCount, extras);
  for (int i = 0; i < listed; ++i)
    if (v.extra[i] == 1 || v.extra[i] == 2) {
      rule.alphaIndex = colorSamples + i;
      rule.associated = v.extra[i] == 1;
      return;
    }
  const bool unlisted = listed == 0 && extras == 1 &&
                        (rule.model == TColorModel::RGB || rule.model == TColorModel::MinIsBlack ||
                         rule.model == TColorModel::MinIsWhite || rule.model == TColorModel::Palette);
  if (unlisted || (listed > 0 && v.extra[0] == 0)) rule.alphaIndex = colorSamples;
}

TSampleLayout SampleLayout(const TTiffVars& v) {
  TSampleLayout l;
  l.bps = v.bps;
  l.format = TSampleFormat(v.sampleFormat);
  l.fileLittle = v.little;
  l.predictor = UsesPredictor(v.compression) ? v.predictor : 1;
  return l;
}

// False when the sample path cannot convert the page.
bool MakeSampleRule(const TTiffVars& v, TPixelRule& rule) {
  if (IsFax(v.compression) || !UnpackableSamples(v.bps, TSampleFormat(v.sampleFormat))) return false;
  if (!PredictorSupported(SampleLayout(v))) return false;
  if (!ColorModelOf(v, rule.model)) return false;
  const int colorSamples = ColorSamples(rule.model);
  if (v.spp < colorSamples) return false;
  rule.spp = v.spp;
  rule.bps = v.bps;
  ChooseAlpha(v, colorSamples, rule);
  if (rule.model == TColorModel::Palette) {
    rule.map = v.colorMap;
    if (rule.map.empty()) {
      // A palette image without a colour map: its indices as grey levels.
      const size_t levels = size_t(1) << v.bps;
      rule.map.resize(levels);
      for (size_t i = 0; i < levels; ++i) {
        const uint8_t g = uint8_t(levels > 1 ? i * 255 / (levels - 1) : 0);
        rule.map[i] = TBGR{g, g, g};
      }
    }
  }
  return true;
}

TRoute ChooseRoute(const TTiffVars& v, TPixelRule& rule) {
  if (v.compression == kCompressionJpeg || RowsConvert(v)) return TRoute::Rows;
  return MakeSampleRule(v, rule) ? TRoute::Samples : TRoute::Unsupported;
}

class TTiffDecoder {
 public:
  TTiffDecoder(TTiffSource& src, const TTiffVars& v, TIEBitmap& raster, TIOParamsVals& params,
               ProgressRecord& progress, TIEMask* mask, uint64_t allowedBytes)
      : src_(src), v_(v), raster_(raster), params_(params), progress_(progress), mask_(mask),
        allowedBytes_(allowedBytes) {}

  // Decodes through the sample path with this rule instead of the row conversions.
  void UseSamples(const TPixelRule& rule) {
    sampleRule_ = rule;
    samples_ = true;
  }

  void Run();
  void RunOldJpeg() {
    progress_.SetWorkUnits(v_.height);
    OldJpeg();
  }

 private:
  int64_t StoredRowBytes(int64_t pixels) const;
  bool PrepareConverter();
  TRowCodec Codec(int64_t rowBytes, int width) const;
  TRowLayout Layout(int64_t rowBytes, int width) const;
  std::vector<uint8_t> ReadBlock(uint64_t offset, int64_t count, bool toEndWhenZero) {
    return src_.ReadBlock(offset, count, toEndWhenZero);
  }
  void Report() {
    ++rowsDone_;
    progress_.Report(std::min<int64_t>(rowsDone_, v_.height));
  }
  void Fail(TTiffFailure reason, std::string detail) { FailPage(reason, std::move(detail), &params_, progress_); }
  // Takes over the failure of a nested JPEG decode; one that gave no reason of its own had bad data.
  void FailFromNested(const ProgressRecord& nested, const std::string& what) {
    const bool named = nested.failure != TLoadOutcome::Done && nested.failure != TLoadOutcome::Failed;
    progress_.Fail(named ? nested.failure : TLoadOutcome::BadData,
                   nested.failureDetail.empty() ? what : what + ": " + nested.failureDetail);
  }
  void Strips();
  void Tiles();
  void SampleBlocks();
  void JpegBlocks(const std::vector<uint64_t>& offsets, const std::vector<uint64_t>& counts, bool tiles);
  void OldJpeg();

  TTiffSource& src_;
  const TTiffVars& v_;
  TIEBitmap& raster_;
  TIOParamsVals& params_;
  ProgressRecord& progress_;
  TIEMask* mask_;
  uint64_t allowedBytes_;  // most bytes the decoded data of the page may take
  TConverter conv_;
  int64_t rowsDone_ = 0;
  bool samples_ = false;
  TPixelRule sampleRule_;
};

int64_t TTiffDecoder::StoredRowBytes(int64_t pixels) const {
  // Subsampled YCbCr rows hold four bytes (Y0 Y1 Cb Cr) per two pixels.
  if (conv_.kind == TConv::YCbCr21) return (pixels + 1) / 2 * 4;
  uint64_t bits = uint64_t(pixels) * uint64_t(v_.spp) * uint64_t(v_.bps);  // < 2^63
  return int64_t((bits + 7) / 8);
}

TRowCodec TTiffDecoder::Codec(int64_t rowBytes, int width) const {
  TRowCodec c;
  c.compression = v_.compression;
  c.rowBytes = rowBytes;
  c.width = width;
  const bool tiled = v_.tileW > 0 || v_.tileL > 0;
  c.rows = tiled ? std::min(v_.tileL, v_.height) : v_.rowsPerStrip;
  c.fillOrder = v_.fillOrder;
  c.t4Options = v_.t4;
  c.reverseUncompressed = v_.fillOrder == 2;
  c.lzw = params_.TiffLzwDecoderProc ? params_.TiffLzwDecoderProc : DefaultTiffLzwDecoder;
  return c;
}

TRowLayout TTiffDecoder::Layout(int64_t rowBytes, int width) const {
  TRowLayout l;
  l.bps = v_.bps;
  l.spp = v_.spp;
  l.width = width;
  l.rowBytes = rowBytes;
  l.photometric = v_.photometric;
  l.compression = v_.compression;
  l.predictor = v_.predictor == 2 && UsesPredictor(v_.compression);
  const int p = v_.photometric, s = v_.spp;
  l.swap16 = !v_.little && v_.bps == 16 &&
             (((p == 0 || p == 1) && s == 1) || (p == 2 && (s == 3 || s == 4)) || (p == 5 && s == 4));
  return l;
}

// False when no conversion writes the page's samples into the raster.
bool TTiffDecoder::PrepareConverter() {
  conv_.kind = ChooseConversion(ConvInput(v_));
  conv_.target = raster_.PixelFormat();
  if (conv_.kind == TConv::None || !ConversionWrites(conv_.kind, conv_.target)) return false;
  conv_.spp = v_.spp;
  if (conv_.kind == TConv::Pal && v_.bps != 8 && v_.bps != 4) conv_.spp = 1;  // unpacked: one sample per pixel
  conv_.photometric = v_.photometric;
  const int c = v_.compression;
  // The fax decoders produce 1 for white whatever the photometric value says.
  conv_.invert = (v_.photometric == kPhotometricMinIsWhite && !IsFax(c)) || (v_.photometric == kPhotometricMinIsBlack && IsFax(c));
  conv_.grey16Shift = v_.software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
  conv_.extraCount = v_.extraCount;
  std::copy(std::begin(v_.extra), std::end(v_.extra), conv_.extra);
  conv_.extraFirst = v_.extraFirst;
  conv_.map = v_.colorMap;
  if (v_.colorMap.empty()) {
    // A palette image without a colour map: show its indices as grey levels.
    const int levels = 1 << std::clamp(v_.bps, 1, 8);
    conv_.map.resize(size_t(levels));
    for (int i = 0; i < levels; ++i) {
      uint8_t g = uint8_t(i * 255 / (levels - 1));
      conv_.map[size_t(i)] = TBGR{g, g, g};
    }
  }
  if (conv_.map.size() < 256) conv_.map.resize(256, TBGR{});
  return true;
}

void TTiffDecoder::Run() {
  progress_.SetWorkUnits(v_.height);
  const bool tiled = v_.tileW > 0 || v_.tileL > 0;
  if (tiled ? !v_.hasTileOffsets && !v_.hasStripOffsets : !v_.hasStripOffsets) {
    Fail(TTiffFailure::NoStripOffsets, "TIFF without strip offsets");
    return;
  }
  if (v_.compression == kCompressionJpeg) {
    if (tiled && v_.hasTileOffsets)
      JpegBlocks(v_.tileOffsets, v_.tileCounts, true);
    else
      JpegBlocks(v_.stripOffsets, v_.stripCounts, tiled);
    return;
  }
  if (samples_) {
    SampleBlocks();
    return;
  }
  if (!PrepareConverter()) {
    Fail(TTiffFailure::UnsupportedLayout, LayoutText(v_));
    return;
  }
  if (tiled)
    Tiles();
  else
    Strips();
}

void TTiffDecoder::SampleBlocks() {
  const bool tiled = v_.tileW > 0 || v_.tileL > 0;
  TBlockPage page;
  page.width = v_.width;
  page.height = v_.height;
  page.blockWidth = tiled ? v_.tileW : v_.width;
  page.blockHeight = tiled ? v_.tileL : v_.rowsPerStrip;
  if (page.blockWidth <= 0 || page.blockHeight <= 0) {
    Fail(TTiffFailure::BadTileGrid,
         "TIFF blocks of " + std::to_string(page.blockWidth) + "x" + std::to_string(page.blockHeight));
    return;
  }
  const uint64_t blockRow = (uint64_t(page.blockWidth) * uint64_t(v_.spp) * uint64_t(v_.bps) + 7) / 8;
  const uint64_t blockRows = uint64_t(std::min(page.blockHeight, v_.height));
  if (blockRow > uint64_t(kMaxRowBytes) || blockRow * blockRows > allowedBytes_ ||
      uint64_t(page.blockWidth) * uint64_t(v_.spp) * 2 > uint64_t(kMaxRowBytes)) {
    Fail(TTiffFailure::TooLarge, "TIFF blocks of " + std::to_string(page.blockWidth) + "x" +
                                     std::to_string(page.blockHeight) + ", " + std::to_string(v_.spp) + " samples");
    return;
  }
  page.planar = v_.planar == 2;
  page.samples = SampleLayout(v_);
  page.rawSamples = sampleRule_.model == TColorModel::Palette;
  page.codec = Codec(0, 0);
  const bool tileArrays = tiled && v_.hasTileOffsets;
  page.offsets = tileArrays ? &v_.tileOffsets : &v_.stripOffsets;
  page.counts = tileArrays ? &v_.tileCounts : &v_.stripCounts;
  page.rule = sampleRule_;
  const TTiffFailure failure = DecodeBlocks(src_, page, raster_, mask_, progress_);
  if (failure != TTiffFailure::None) Fail(failure, "TIFF " + std::string(tiled ? "tile" : "strip") + " data");
}

// Decodes strips through the row conversions, one stored row at a time.
void TTiffDecoder::Strips() {
  const int width = v_.width, height = v_.height;
  const int64_t R = StoredRowBytes(width);
  const int64_t rps = v_.rowsPerStrip;
  std::vector<uint8_t> rowBuf(size_t(RowBufferBytes(R, width)));
  std::vector<uint8_t> work(rowBuf.size());
  const TRowCodec codec = Codec(R, width);
  const TRowLayout layout = Layout(R, width);
  const bool bilevel = conv_.kind == TConv::Bilevel;
  // The common predicted RGB row: predictor and byte order undone in one pass.
  const bool fusedRgb = layout.predictor && conv_.kind == TConv::RGB8 && v_.spp == 3 && conv_.target == ie24RGB;

  for (size_t s = 0; s < v_.stripOffsets.size(); ++s) {
    const int64_t y = int64_t(s) * rps;
    if (y >= height) break;
    const int64_t rows = std::min<int64_t>(rps, height - y);
    const uint64_t offset = v_.stripOffsets[s];
    int64_t n = s < v_.stripCounts.size() ? int64_t(v_.stripCounts[s]) : 0;
    if (v_.compression == kCompressionNone) n = std::max<int64_t>(n, R * rps);

    if (v_.compression == kCompressionNone && rps == height && v_.bps == 8) {
      // One uncompressed 8-bit strip: read and convert row by row.
      for (int64_t r = 0; r < rows; ++r) {
        int64_t got = src_.ReadSomeAt(int64_t(offset) + r * R, rowBuf.data(), R);
        if (got < R) std::memset(rowBuf.data() + std::max<int64_t>(got, 0), 0, size_t(R - std::max<int64_t>(got, 0)));
        if (codec.reverseUncompressed)
          for (int64_t i = 0; i < R; ++i) rowBuf[size_t(i)] = kBitReverse[rowBuf[size_t(i)]];
        uint8_t* cur = FinishRow(layout, rowBuf.data(), work.data());
        conv_.Convert(cur, width, raster_.RowPointer(int(y + r)), mask_ ? mask_->RowPointer(int(y + r)) : nullptr);
        Report();
        if (progress_.Aborted()) return;
      }
      continue;
    }

    std::vector<uint8_t> data = ReadBlock(offset, n, true);
    TTiffRowSource rows_(codec, data.data(), int64_t(data.size()));
    for (int64_t r = 0; r < rows; ++r) {
      if (bilevel && rows_.UsedUp()) break;
      if (!rows_.Next(rowBuf.data())) {
        Fail(TTiffFailure::DecodeFailed, "TIFF strip " + std::to_string(s) + " row " + std::to_string(r));
        return;
      }
      if (fusedRgb) {
        PredictedRgbToBgr(rowBuf.data(), width, raster_.RowPointer(int(y + r)));
      } else {
        uint8_t* cur = FinishRow(layout, rowBuf.data(), work.data());
        conv_.Convert(cur, width, raster_.RowPointer(int(y + r)), mask_ ? mask_->RowPointer(int(y + r)) : nullptr);
      }
      Report();
      if (progress_.Aborted()) return;
    }
    if (progress_.Aborted()) return;
  }
}

// Decodes tiles through the row conversions, each tile row converted then placed at its column.
void TTiffDecoder::Tiles() {
  const TPixelFormatId fmt = raster_.PixelFormat();
  if (fmt != ie24RGB && fmt != ie1g && fmt != ie8g && fmt != ie8p && fmt != ie16gray) {
    Fail(TTiffFailure::BadTileGrid, "TIFF tiles into raster format " + std::to_string(int(fmt)));
    return;
  }
  const std::vector<uint64_t>* offsets = nullptr;
  const std::vector<uint64_t>* counts = nullptr;
  if (v_.hasTileOffsets) {
    offsets = &v_.tileOffsets;
    counts = &v_.tileCounts;
  } else if (v_.hasStripOffsets) {
    offsets = &v_.stripOffsets;
    counts = &v_.stripCounts;
  } else {
    Fail(TTiffFailure::NoStripOffsets, "TIFF without tile offsets");
    return;
  }
  if (v_.tileW <= 0 || v_.tileL <= 0) {
    // A tile grid needs both sides.
    Fail(TTiffFailure::BadTileGrid, "TIFF tiles of " + std::to_string(v_.tileW) + "x" + std::to_string(v_.tileL));
    return;
  }
  const int width = v_.width, height = v_.height;
  const int tileW = v_.tileW;
  const int64_t tileL = v_.tileL;
  const int64_t Rt = StoredRowBytes(tileW);
  const uint64_t tileRows = uint64_t(std::min<int64_t>(tileL, height));
  if (Rt > kMaxRowBytes || uint64_t(Rt) * tileRows > allowedBytes_) {
    Fail(TTiffFailure::TooLarge, "TIFF tiles of " + std::to_string(v_.tileW) + "x" + std::to_string(v_.tileL));
    return;
  }
  std::vector<uint8_t> rowBuf(size_t(RowBufferBytes(Rt, tileW)));
  std::vector<uint8_t> work(rowBuf.size());
  const int visibleMax = std::min(tileW, width);
  const int bpp = raster_.BitsPerPixel();
  std::vector<uint8_t> converted(size_t((int64_t(visibleMax) * bpp + 7) / 8 + 16));
  std::vector<uint8_t> alphaRow(size_t(visibleMax) + 16, 255);
  const TRowCodec codec = Codec(Rt, tileW);
  const TRowLayout layout = Layout(Rt, tileW);
  const bool bilevel = conv_.kind == TConv::Bilevel;

  int64_t x = 0, y = 0;
  for (size_t t = 0; t < offsets->size() && y < height; ++t) {
    int64_t n = t < counts->size() ? int64_t((*counts)[t]) : 0;
    std::vector<uint8_t> data = ReadBlock((*offsets)[t], n, true);
    TTiffRowSource rows(codec, data.data(), int64_t(data.size()));
    const int64_t visible = std::min<int64_t>(tileW, width - x);
    for (int64_t r = 0; r < tileL && y + r < height; ++r) {
      if (bilevel && rows.UsedUp()) break;
      if (!rows.Next(rowBuf.data())) {
        Fail(TTiffFailure::DecodeFailed, "TIFF tile " + std::to_string(t) + " row " + std::to_string(r));
        return;
      }
      uint8_t* cur = FinishRow(layout, rowBuf.data(), work.data());
      conv_.Convert(cur, visible, converted.data(), mask_ ? alphaRow.data() : nullptr);
      if (conv_.kind != TConv::None) {
        uint8_t* dst = raster_.RowPointer(int(y + r));
        if (bpp == 1)
          CopyBits(converted.data(), visible, dst, x);
        else
          std::memcpy(dst + x * (bpp / 8), converted.data(), size_t(visible * (bpp / 8)));
        if (mask_) std::memcpy(mask_->RowPointer(int(y + r)) + x, alphaRow.data(), size_t(visible));
      }
      Report();
      if (progress_.Aborted()) return;
    }
    if (progress_.Aborted()) return;
    x += tileW;
    if (x >= width) {
      x = 0;
      y += tileL;
    }
  }
}

// New-style JPEG: each strip or tile is a JPEG stream, with the shared tables when present.
void TTiffDecoder::JpegBlocks(const std::vector<uint64_t>& offsets, const std::vector<uint64_t>& counts, bool tiles) {
  const int64_t width = v_.width, height = v_.height;
  const int64_t stepX = tiles ? std::max(v_.tileW, 1) : width;
  const int64_t stepY = tiles ? std::max(v_.tileL, 1) : int64_t(v_.rowsPerStrip);
  const bool single = offsets.size() == 1;
  ProgressRecord blockProgress;
  blockProgress.aborting = progress_.aborting;
  if (single) {
    blockProgress.handler = progress_.handler;
    blockProgress.sender = progress_.sender;
  } else {
    progress_.SetWorkUnits(int64_t(offsets.size()));
  }
  TJpegDecodeOptions options;
  TIEMemoryStream tables(v_.jpegTables.data(), v_.jpegTables.size());
  if (v_.hasJpegTables && !v_.jpegTables.empty()) options.Tables = &tables;
  options.DataIsRGB = v_.photometric == 2;
  options.CmykZeroIsNoInk = true;

  int64_t x = 0, y = 0;
  for (size_t t = 0; t < offsets.size() && y < height; ++t) {
    int64_t n = t < counts.size() ? int64_t(counts[t]) : 0;
    std::vector<uint8_t> data = ReadBlock(offsets[t], n, true);
    TIEMemoryStream stream(data.data(), data.size());
    tables.SetPosition(0);
    TIEBitmap block;
    // The glue fills the record as for a JPEG file; the page's own values are kept.
    const int rx = params_.ResolutionX, ry = params_.ResolutionY;
    const double rxf = params_.ResolutionXF, ryf = params_.ResolutionYF;
    const int iw = params_.ImageWidth, ih = params_.ImageHeight, sw = params_.StoredWidth, sh = params_.StoredHeight;
    const int fc = params_.FrameCount, sb = params_.SampleBits, cc = params_.ChannelCount;
    DecodeJpegStream(stream, block, params_, false, blockProgress, options);
    params_.ResolutionX = rx;
    params_.ResolutionY = ry;
    params_.ResolutionXF = rxf;
    params_.ResolutionYF = ryf;
    params_.ImageWidth = iw;
    params_.ImageHeight = ih;
    params_.StoredWidth = sw;
    params_.StoredHeight = sh;
    params_.FrameCount = fc;
    params_.SampleBits = sb;
    params_.ChannelCount = cc;
    if (progress_.Aborted()) {
      // The shared flag: a cancel, or the block's decoder failing for the whole page.
      if (blockProgress.failure != TLoadOutcome::Done)
        FailFromNested(blockProgress, "TIFF JPEG " + std::string(tiles ? "tile " : "strip ") + std::to_string(t));
      return;
    }
    PlaceBlock(block, raster_, x, y);
    if (!single) progress_.Report(int64_t(t) + 1);
    x += stepX;
    if (x >= width) {
      x = 0;
      y += stepY;
    }
  }
}

// Old-style JPEG: strips that continue the stream at the interchange-format offset, or one
// whole JPEG stream found in the file.
void TTiffDecoder::OldJpeg() {
  const int64_t size = src_.Size();
  if (!v_.stripCounts.empty()) {
    const size_t strips = v_.stripOffsets.size();
    const int64_t rps = v_.rowsPerStrip;
    std::vector<uint8_t> header;
    if (v_.jpegIfLength > 0) header = ReadBlock(uint32_t(v_.jpegIfOffset), v_.jpegIfLength, false);  // clamped to the file
    std::vector<uint8_t> firstSegment;
    if (strips > 1) {
      uint8_t b[4];
      if (src_.ReadAt(v_.stripOffsets[0], b, 4)) firstSegment = ReadBlock(v_.stripOffsets[0], 2 + ((b[2] << 8) | b[3]), false);
    }
    for (size_t s = 0; s < strips; ++s) {
      const int64_t y = int64_t(s) * rps;
      if (y >= v_.height) break;
      std::vector<uint8_t> buffer = header;
      if (s > 0) buffer.insert(buffer.end(), firstSegment.begin(), firstSegment.end());
      int64_t n = s < v_.stripCounts.size() ? int64_t(v_.stripCounts[s]) : 0;
      std::vector<uint8_t> own = ReadBlock(v_.stripOffsets[s], n, false);
      buffer.insert(buffer.end(), own.begin(), own.end());
      TIEMemoryStream stream(buffer.data(), buffer.size());
      TIEBitmap block;
      TIOParamsVals fresh;
      // The strip's decoder has its own flag: its failure is forgiven below without touching
      // the page's flag, so a cancel of the page stays a cancel.
      TNestedProgress strip(progress_);
      TJpegDecodeOptions options;
      options.MaxRows = int(std::min<int64_t>(rps, INT_MAX));
      const int delivered = DecodeJpegStream(stream, block, fresh, false, strip.record, options);
      if (strip.CallerStopped()) return;
      // A strip that fails after more than half its rows keeps what it delivered.
      if (strip.NestedFailed() && delivered <= rps / 2)
        return FailFromNested(strip.record, "TIFF old-style JPEG strip " + std::to_string(s));
      PlaceBlock(block, raster_, 0, y);
      if (strips > 1) progress_.Report(int64_t(s) * int64_t(v_.height) / int64_t(strips));
    }
    return;
  }
  int64_t start = uint32_t(v_.jpegIfOffset);
  if (start == 0 && !v_.stripOffsets.empty()) start = v_.stripOffsets[0];
  // Without a whole JPEG stream in the file (tiles, or tables given only as tags) there is
  // nothing the JPEG library can read.
  if (start <= 0 || start >= size) return Fail(TTiffFailure::UnsupportedOldJpeg, "TIFF old-style JPEG without a stream");
  const int64_t length = ScanJpegLength(src_, start);
  if (length <= 0 || !src_.Holds(start, length))
    return Fail(TTiffFailure::UnsupportedOldJpeg, "TIFF old-style JPEG stream without an end");
  std::vector<uint8_t> data = ReadBlock(uint32_t(start), length, false);
  TIEMemoryStream stream(data.data(), data.size());
  TIOParamsVals fresh;
  DecodeJpegStream(stream, raster_, fresh, false, progress_, TJpegDecodeOptions{});
}

// Orientation 2..8 applied to a raster (and its mask), which then reads as orientation 1.
void Orient(TIEBitmap& raster, int orientation) {
  if (orientation < 2 || orientation > 8 || !raster.HasPixels()) return;
  const int w = raster.Width(), h = raster.Height();
  const bool transpose = orientation >= 5;
  const int nw = transpose ? h : w, nh = transpose ? w : h;
  const TPixelFormatId fmt = raster.PixelFormat();
  const int bpp = raster.BitsPerPixel();
  TIEBitmap copy(w, h, fmt);
  if (!copy.HasPixels()) return;
  for (int y = 0; y < h; ++y) std::memcpy(copy.RowPointer(y), raster.RowPointer(y), size_t(raster.RowBytes()));
  std::vector<TBGR> palette;
  for (int i = 0; i < raster.PaletteCount(); ++i) palette.push_back(raster.GetPaletteEntry(i));
  if (!raster.Reallocate(nw, nh, fmt)) return;
  for (size_t i = 0; i < palette.size(); ++i) raster.SetPaletteEntry(int(i), palette[i]);
  const int bytes = bpp / 8;
  for (int ny = 0; ny < nh; ++ny) {
    uint8_t* d = raster.RowPointer(ny);
    for (int nx = 0; nx < nw; ++nx) {
      int sx, sy;  // where the new pixel comes from
      switch (orientation) {
        case 2: sx = w - 1 - nx; sy = ny; break;
        case 3: sx = w - 1 - nx; sy = h - 1 - ny; break;
        case 4: sx = nx; sy = h - 1 - ny; break;
        case 5: sx = ny; sy = nx; break;
        case 6: sx = ny; sy = h - 1 - nx; break;
        case 7: sx = w - 1 - ny; sy = h - 1 - nx; break;
        default: sx = w - 1 - ny; sy = nx; break;
      }
      const uint8_t* s = copy.RowPointer(sy);
      if (bpp == 1) {
        bool set = s[sx >> 3] & (0x80 >> (sx & 7));
        if (set)
          d[nx >> 3] |= uint8_t(0x80 >> (nx & 7));
        else
          d[nx >> 3] &= uint8_t(~(0x80 >> (nx & 7)));
      } else {
        std::memcpy(d + size_t(nx) * bytes, s + size_t(sx) * bytes, size_t(bytes));
      }
    }
  }
}

bool AllOpaque(TIEMask& mask) {
  for (int y = 0; y < mask.Height(); ++y) {
    const uint8_t* r = mask.RowPointer(y);
    for (int x = 0; x < mask.Width(); ++x)
      if (r[x] != 255) return false;
  }
  return true;
}

TPixelFormatId RasterFormat(const TTiffVars& v, bool native) {
  const int p = v.photometric, s = v.spp, b = v.bps;
  if (b == 1 && s == 1 && p != 3) return ie1g;
  if (!native) return ie24RGB;
  if (b == 8 && s == 1 && p == 3) return ie8p;
  if (b == 8 && s == 1 && (p == 0 || p == 1)) return ie8g;
  if (b == 16 && s == 1 && (p == 0 || p == 1)) return ie16gray;
  if (b == 8 && s >= 4 && p == 5) return ieCMYK;
  if (b == 16 && s == 4 && p == 5) return ieCMYK;
  if (b == 16 && s == 3 && p == 2) return ieRGB48;
  return ie24RGB;
}

bool KnownCompression(int c) {
  switch (c) {
    case kCompressionNone: case kCompressionCcittRle: case kCompressionFax3: case kCompressionFax4:
    case kCompressionLzw: case kCompressionOldJpeg: case kCompressionJpeg: case kCompressionAdobeDeflate:
    case kCompressionPackBits: case kCompressionDeflate:
      return true;
    default:
      return false;
  }
}

// Byte order and the first directory's offset, from a classic or a BigTIFF header. False when
// the bytes are not a TIFF header.
bool ReadHeader(TTiffSource& src, uint64_t& first) {
  uint8_t h[16];
  if (!src.ReadAt(0, h, 8)) return false;
  if (h[0] == 'I' && h[1] == 'I')
    src.SetLittle(true);
  else if (h[0] == 'M' && h[1] == 'M')
    src.SetLittle(false);
  else
    return false;
  if (src.U16(h + 2) != 43) {
    first = src.U32(h + 4);
    return true;
  }
  // BigTIFF: offset size 8, a zero, then an 8-byte offset.
  if (!src.ReadAt(0, h, 16) || src.U16(h + 4) != 8 || src.U16(h + 6) != 0) return false;
  src.SetBig(true);
  first = src.U64(h + 8);
  return true;
}

// The alpha rule of the row conversions.
bool RowsWantAlpha(const TTiffVars& v) {
  return (v.spp >= 4 && v.extraCount >= 1) || (v.spp == 4 && v.photometric == 2) || (v.spp == 2 && v.bps == 8) ||
         (v.spp >= 2 && v.extraFirst == 1);
}

// The caller's mask (or a new one) sized to the page and opaque; null when there is none.
TIEMask* PrepareMask(std::unique_ptr<TIEMask>* maskRef, int width, int height, bool& created) {
  created = false;
  if (!*maskRef) {
    *maskRef = std::make_unique<TIEMask>();
    created = true;
  }
  if ((*maskRef)->Reallocate(width, height, ie8g)) {
    (*maskRef)->FillWith(255);
    return maskRef->get();
  }
  if (created) maskRef->reset();
  created = false;
  return nullptr;
}

// Reads the header, finds the wanted page and reads its tags into v and the record. False when
// the page cannot be read (the failure is given) or the file holds no page at all.
bool ReadPageRecord(TTiffSource& src, TIOParamsVals* params, int& pageCount, TTiffVars& v, ProgressRecord& progress) {
  uint64_t first = 0;
  if (!ReadHeader(src, first)) {
    FailPage(TTiffFailure::NotTiff, "no TIFF header", params, progress);
    return false;
  }
  if (first == 0) return false;
  const int wanted = params ? params->FrameIndex : -1;
  TTiffWalk walk = WalkDirectories(src, first, wanted);
  pageCount = walk.pageCount;
  if (!walk.kept || !params) {
    FailPage(TTiffFailure::NoSuchPage, "TIFF page " + std::to_string(wanted) + " of " + std::to_string(pageCount),
             params, progress);
    return false;
  }
  const TTiffDir& dir = walk.dir;
  TTiffDir exifDir, gpsDir;
  bool hasExif = false, hasGps = false;
  if (dir.Has(kTagExifIfd)) hasExif = ReadDirectory(src, uint32_t(Scalar(src, dir, kTagExifIfd, 0)), exifDir);
  if (dir.Has(kTagGpsIfd)) hasGps = ReadDirectory(src, uint32_t(Scalar(src, dir, kTagGpsIfd, 0)), gpsDir);
  if (!ReadVars(src, dir, v)) {
    FailPage(TTiffFailure::MixedBitsPerSample, "TIFF samples of different depths", params, progress);
    return false;
  }
  FillRecord(src, dir, hasExif ? &exifDir : nullptr, hasGps ? &gpsDir : nullptr, v, pageCount, *params);
  return true;
}

// How a page is decoded and into what.
struct TDecodePlan {
  bool oldJpeg = false;
  TRoute route = TRoute::Rows;
  TPixelRule rule;  // the sample path's rule
  TPixelFormatId format = ie24RGB;
  uint64_t allowedBytes = 0;  // most bytes the decoded data of the page may take
};

// Chooses the decoding route and raster format, and checks the page against the decode limits.
bool PlanDecode(const TTiffVars& v, int64_t fileSize, TIOParamsVals& p, TDecodePlan& plan, ProgressRecord& progress) {
  // Nothing can be decoded from these: say so rather than return an empty picture.
  if (!KnownCompression(v.compression)) {
    FailPage(TTiffFailure::UnsupportedCompression, "TIFF compression " + std::to_string(v.compression), &p, progress);
    return false;
  }
  if (v.spp < 1 || v.bps < 1) {
    FailPage(TTiffFailure::UnsupportedLayout, LayoutText(v), &p, progress);
    return false;
  }
  if (v.spp > kMaxSamplesPerPixel) {
    FailPage(TTiffFailure::TooManySamples, "TIFF " + std::to_string(v.spp) + " samples per pixel", &p, progress);
    return false;
  }
  // Old-style JPEG: by its compression value, or by an interchange-format offset on a page that
  // is not LZW, unless the JPEG process is lossless (2) or unknown.
  plan.oldJpeg = (v.compression == kCompressionOldJpeg || (v.jpegIfOffset != 0 && v.compression != kCompressionLzw)) &&
                 v.jpegProc < 2;
  plan.route = plan.oldJpeg ? TRoute::Rows : ChooseRoute(v, plan.rule);
  if (plan.route == TRoute::Unsupported) {
    FailPage(TTiffFailure::UnsupportedLayout, LayoutText(v), &p, progress);
    return false;
  }
  plan.format = plan.oldJpeg || plan.route == TRoute::Samples ? ie24RGB : RasterFormat(v, p.NativePixelFormat);
  const uint64_t rasterBytes =
      uint64_t(TIEBitmap::ComputeRowBytes(v.width, kBitsPerPixelOf[plan.format])) * uint64_t(v.height);
  plan.allowedBytes = std::min<uint64_t>(
      kMaxRasterBytes, std::max<uint64_t>(kRasterFloorBytes, uint64_t(fileSize) * kRasterBytesPerFileByte));
  const uint64_t allowed = plan.allowedBytes;
  // The stored samples are bounded like the raster: a row of 200 samples of 10000 bits in a
  // 600-byte file is not believed.
  const uint64_t storedBits = uint64_t(v.width) * uint64_t(v.spp) * uint64_t(v.bps);
  const uint64_t storedRow = (storedBits + 7) / 8;
  if (rasterBytes > allowed || storedRow > uint64_t(kMaxRowBytes) || storedRow * uint64_t(v.height) > allowed) {
    FailPage(TTiffFailure::TooLarge, SizeText(v), &p, progress);
    return false;
  }
  // The sample path unpacks every sample of every pixel, so sub-byte samples count one each
  // (whole-byte ones are already counted by their stored bytes).
  const uint64_t rowSamples = uint64_t(v.width) * uint64_t(v.spp);
  if (plan.route == TRoute::Samples && rowSamples > allowed / uint64_t(v.height)) {
    FailPage(TTiffFailure::TooLarge, SizeText(v) + ", " + std::to_string(v.spp) + " samples", &p, progress);
    return false;
  }
  return true;
}

// Allocates the raster, black, with the page's palette, and the mask when the page has alpha
// and the caller wants it (mask null otherwise). False when the raster cannot be allocated.
bool AllocatePage(const TTiffVars& v, const TDecodePlan& plan, bool ignoreAlpha, TIEBitmap& bitmap,
                  std::unique_ptr<TIEMask>* maskRef, TIEMask*& mask, bool& createdMask, TIOParamsVals& p,
                  ProgressRecord& progress) {
  mask = nullptr;
  createdMask = false;
  const bool wantAlpha = plan.route == TRoute::Samples ? plan.rule.alphaIndex >= 0 : RowsWantAlpha(v);
  if (!ignoreAlpha && maskRef && wantAlpha) mask = PrepareMask(maskRef, v.width, v.height, createdMask);
  if (!bitmap.Reallocate(v.width, v.height, plan.format)) {
    if (createdMask) maskRef->reset();
    FailPage(TTiffFailure::OutOfMemory, SizeText(v), &p, progress);
    return false;
  }
  // Rows that nothing converts stay black, whatever memory the allocation reused.
  for (int y = 0; y < bitmap.Height(); ++y) std::memset(bitmap.RowPointer(y), 0, size_t(bitmap.RowBytes()));
  if (plan.format == ie8p)
    for (int i = 0; i < std::min(256, p.PaletteSize()); ++i) bitmap.SetPaletteEntry(i, p.Palette[size_t(i)]);
  return true;
}

void ReadTiffImpl(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals* params, int& pageCount, bool ignoreAlpha,
                  bool paramsOnly, ProgressRecord& progress, std::unique_ptr<TIEMask>* maskRef) {
  pageCount = 0;
  if (params) params->TiffFailure = TTiffFailure::None;
  TTiffSource src(stream, stream.Position());
  TTiffVars v;
  if (!ReadPageRecord(src, params, pageCount, v, progress)) return;
  TIOParamsVals& p = *params;
  if (v.width <= 0 || v.height <= 0) return FailPage(TTiffFailure::NoPixels, SizeText(v), params, progress);
  if (v.compression == kCompressionLzw && !p.TiffLzwDecoderProc && !DefaultTiffLzwDecoder)
    return FailPage(TTiffFailure::NoLzwDecoder, "TIFF LZW without a decoder", params, progress);
  if (paramsOnly || !bitmap) return;

  TDecodePlan plan;
  if (!PlanDecode(v, src.Size(), p, plan, progress)) return;
  TIEMask* mask = nullptr;
  bool createdMask = false;
  if (!AllocatePage(v, plan, ignoreAlpha, *bitmap, maskRef, mask, createdMask, p, progress)) return;

  TTiffDecoder decoder(src, v, *bitmap, p, progress, mask, plan.allowedBytes);
  if (plan.route == TRoute::Samples) decoder.UseSamples(plan.rule);
  if (plan.oldJpeg)
    decoder.RunOldJpeg();
  else
    decoder.Run();

  if (p.TiffAutoOrient && v.orientation != 1) {
    Orient(*bitmap, v.orientation);
    if (mask) Orient(*mask, v.orientation);
    p.TiffOrientation = 1;
  }
  if (createdMask && maskRef && *maskRef && AllOpaque(**maskRef)) maskRef->reset();
}

}  // namespace

void ReadTiffPage(TIEStream& stream, TIEBitmap* bitmap, TIOParamsVals* params, int& pageCount, bool ignoreAlpha,
                  bool paramsOnly, ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  try {
    ReadTiffImpl(stream, bitmap, params, pageCount, ignoreAlpha, paramsOnly, progress, mask);
  } catch (const std::bad_alloc&) {
    FailPage(TTiffFailure::OutOfMemory, {}, params, progress);
  } catch (const StreamError& e) {
    // The stream could not be read: an I/O error, though the record calls it a failed decode.
    progress.Fail(TLoadOutcome::IoError, e.what());
    FailPage(TTiffFailure::DecodeFailed, {}, params, progress);
  }
}

void ReadTiffStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                    ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  int pageCount = 0;
  ReadTiffPage(stream, &bitmap, &params, pageCount, mask == nullptr, paramsOnly, progress, mask);
}

int TiffPageCount(TIEStream& stream) {
  const int64_t position = stream.Position();
  int pageCount = 0;
  ProgressRecord progress;
  ReadTiffPage(stream, nullptr, nullptr, pageCount, true, false, progress, nullptr);
  stream.SetPosition(position);
  return pageCount;
}

}  // namespace vantrel
