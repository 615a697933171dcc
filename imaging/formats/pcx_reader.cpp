// PaintBrush (PCX) images and their multi-page container (DCX).
#include "imaging/formats/pcx_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/readers.h"
#include "imaging/formats/reader_failure.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel {

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteBytes = 768;
constexpr uint8_t kManufacturer = 10;  // the first byte of every PCX header
// Two bytes of run-length data expand to at most 63 line bytes.
constexpr uint64_t kRleExpansion = 32;

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// How the plane lines of one row become pixels.
enum class Layout {
  Unsupported,
  Index8,     // one plane, 8 bits: index into the 256-entry map at the end of the image
  Index4,     // one plane, 4 bits: two pixels per byte, header map
  Index2,     // one plane, 2 bits: four pixels per byte, header map
  Mono,       // one plane, 1 bit: copied into an ie1g row
  Rgb,        // three (or four) planes of 8 bits: red, green, blue lines (a fourth line is skipped)
  BitPlanes,  // two to four planes of 1 bit: the bits of an index into the header map
};

Layout LayoutOf(int bits, int planes) {
  if (planes == 1) {
    switch (bits) {
      case 8: return Layout::Index8;
      case 4: return Layout::Index4;
      case 2: return Layout::Index2;
      case 1: return Layout::Mono;
      default: return Layout::Unsupported;
    }
  }
  if (bits == 8 && (planes == 3 || planes == 4)) return Layout::Rgb;
  if (bits == 1 && planes >= 2 && planes <= 4) return Layout::BitPlanes;
  return Layout::Unsupported;
}

// The run-length line decoder. A run that passes the end of a line continues on the next one,
// so the run state lives for the whole image.
class LineDecoder {
 public:
  LineDecoder(const uint8_t* data, size_t size, bool rle) : p_(data), end_(data + size), rle_(rle) {}

  // Fills up to n bytes; returns how many were produced (fewer once the data is used up).
  size_t Decode(uint8_t* dst, size_t n) {
    if (!rle_) {
      const size_t k = std::min(n, size_t(end_ - p_));
      std::memcpy(dst, p_, k);
      p_ += k;
      return k;
    }
    size_t i = 0;
    while (i < n) {
      if (run_ > 0) {
        const size_t k = std::min(size_t(run_), n - i);
        std::memset(dst + i, run_value_, k);
        i += k;
        run_ -= int(k);
        continue;
      }
      if (p_ == end_) break;
      const uint8_t b = *p_++;
      if (b < 192) {
        dst[i++] = b;
        continue;
      }
      if (p_ == end_) break;  // a run marker without its value
      run_value_ = *p_++;
      run_ = b & 63;
    }
    return i;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool rle_;
  int run_ = 0;
  uint8_t run_value_ = 0;
};

// The fields of the 128-byte header this reader uses.
struct PcxHeader {
  int version = 0;
  int encoding = 0;  // 1: run-length lines, 0: stored lines
  int bits = 0;      // bits per pixel in each plane
  int planes = 0;
  int bytesPerLine = 0;  // of one plane line
  int width = 0;
  int height = 0;
  int resX = 0;
  int resY = 0;
  std::array<TBGR, 16> headerMap{};
};

bool ReadHeader(TIEStream& stream, int64_t byteCount, PcxHeader& hdr, ProgressRecord& progress) {
  uint8_t h[kHeaderSize];
  if (stream.Position() < 0 || byteCount < kHeaderSize || !stream.ReadExact(h, kHeaderSize)) {
    progress.Fail(TLoadOutcome::Truncated, "PCX header");
    return false;
  }
  hdr.version = h[1];
  hdr.encoding = h[2];
  hdr.bits = h[3];
  if (h[0] != kManufacturer) {
    progress.Fail(TLoadOutcome::NotFormat, "PCX manufacturer byte " + std::to_string(h[0]));
    return false;
  }
  if (hdr.bits > 8 || hdr.encoding > 1) {
    progress.Fail(TLoadOutcome::BadHeader,
                  "PCX encoding " + std::to_string(hdr.encoding) + ", " + std::to_string(hdr.bits) + " bits");
    return false;
  }
  hdr.width = int(U16(h + 8)) - int(U16(h + 4)) + 1;
  hdr.height = int(U16(h + 10)) - int(U16(h + 6)) + 1;
  if (hdr.width <= 0 || hdr.height <= 0) {  // an inverted window describes no image
    progress.Fail(TLoadOutcome::BadHeader, still::SizeText("PCX window", hdr.width, hdr.height));
    return false;
  }
  hdr.planes = h[65];
  hdr.bytesPerLine = U16(h + 66);
  hdr.resX = U16(h + 12);
  hdr.resY = U16(h + 14);
  for (int i = 0; i < 16; ++i) hdr.headerMap[i] = TBGR{h[16 + i * 3 + 2], h[16 + i * 3 + 1], h[16 + i * 3]};
  return true;
}

// The 256-entry map sits in the last 768 bytes of the image; an image too short to hold one
// gets a black map rather than bytes from before its start.
std::array<TBGR, 256> ReadMap256(TIEStream& stream, const PcxHeader& hdr, int64_t start, int64_t byteCount) {
  std::array<TBGR, 256> map256{};
  if (hdr.planes == 1 && hdr.bits > 4 && byteCount >= kHeaderSize + kPaletteBytes) {
    uint8_t raw[kPaletteBytes];
    stream.SetPosition(start + byteCount - kPaletteBytes);
    if (stream.ReadExact(raw, kPaletteBytes))
      for (int i = 0; i < 256; ++i) map256[i] = TBGR{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
    stream.SetPosition(start + kHeaderSize);
  }
  return map256;
}

void FillRecord(const PcxHeader& hdr, const std::array<TBGR, 256>& map256, TIOParamsVals& params) {
  params.SetFrameCount(1);
  const bool noResolution = hdr.resX == 0 || hdr.resY == 0;
  params.SetResolutionX(noResolution ? kDefaultDpi : hdr.resX);
  params.SetResolutionY(noResolution ? kDefaultDpi : hdr.resY);
  const int bits = hdr.bits, planes = hdr.planes;
  params.SampleBits = bits;
  params.ChannelCount = planes;
  params.ImageWidth = params.StoredWidth = hdr.width;
  params.ImageHeight = params.StoredHeight = hdr.height;
  params.PcxVersion = hdr.version;
  params.Palette.clear();
  if (bits == 8) {
    if (planes == 1) params.Palette.assign(map256.begin(), map256.end());
  } else if (bits == 1 && planes >= 2 && planes <= 4) {
    params.Palette.assign(hdr.headerMap.begin(), hdr.headerMap.begin() + (1 << planes));
    params.SampleBits = planes;
    params.ChannelCount = 1;
  } else if (bits <= 4) {
    params.Palette.assign(hdr.headerMap.begin(), hdr.headerMap.begin() + (1 << bits));
  } else {
    params.Palette.assign(map256.begin(), map256.begin() + (1 << bits));
  }
}

bool CheckDecodable(const PcxHeader& hdr, Layout layout, ProgressRecord& progress) {
  if (layout == Layout::Unsupported) {
    progress.Fail(TLoadOutcome::Unsupported, "PCX: " + std::to_string(hdr.planes) + " planes of " +
                                                 std::to_string(hdr.bits) + " bits");
    return false;
  }
  const int64_t neededLineBytes = (int64_t(hdr.width) * hdr.bits + 7) / 8;
  if (hdr.bytesPerLine < neededLineBytes) {
    progress.Fail(TLoadOutcome::BadHeader, "PCX line of " + std::to_string(hdr.bytesPerLine) + " bytes for " +
                                               std::to_string(hdr.width) + " pixels");
    return false;
  }
  return true;
}

// Turns the plane lines of one row into raster pixels.
void ConvertLine(Layout layout, const uint8_t* l, size_t bpl, int width, int planes, const std::array<TBGR, 16>& headerMap,
                 const std::array<TBGR, 256>& map256, uint8_t* row) {
  switch (layout) {
    case Layout::Index8:
      for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, &map256[l[x]], 3);
      break;
    case Layout::Index4:
      for (int x = 0; x < width; ++x) {
        const uint8_t b = l[x >> 1];
        std::memcpy(row + x * 3, &headerMap[(x & 1) ? (b & 15) : (b >> 4)], 3);
      }
      break;
    case Layout::Index2:
      for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, &headerMap[(l[x >> 2] >> (6 - 2 * (x & 3))) & 3], 3);
      break;
    case Layout::Mono:
      std::memcpy(row, l, size_t((width + 7) / 8));
      break;
    case Layout::Rgb:
      for (int x = 0; x < width; ++x) {
        row[x * 3] = l[2 * bpl + x];
        row[x * 3 + 1] = l[bpl + x];
        row[x * 3 + 2] = l[x];
      }
      break;
    case Layout::BitPlanes:
      for (int x = 0; x < width; ++x) {
        const int shift = 7 - (x & 7);
        int index = 0;
        for (int p = 0; p < planes; ++p) index |= ((l[size_t(p) * bpl + (x >> 3)] >> shift) & 1) << p;
        std::memcpy(row + x * 3, &headerMap[index], 3);
      }
      break;
    case Layout::Unsupported:
      break;
  }
}

// Decodes the rows; rows after the one where the data ran out stay black.
void DecodeRows(LineDecoder& decoder, TIEBitmap& bitmap, const PcxHeader& hdr, Layout layout,
                const std::array<TBGR, 256>& map256, ProgressRecord& progress) {
  const size_t bpl = size_t(hdr.bytesPerLine);
  std::vector<uint8_t> line(bpl * size_t(hdr.planes) + 32);
  progress.SetWorkUnits(hdr.height);
  int y = 0;
  for (; y < hdr.height; ++y) {
    progress.Report(y);
    if (progress.Aborted()) break;
    bool exhausted = false;
    for (int p = 0; p < hdr.planes; ++p) {
      uint8_t* dst = line.data() + size_t(p) * bpl;
      const size_t n = decoder.Decode(dst, bpl);
      if (n < bpl) {
        std::memset(dst + n, 0, bpl - n);
        exhausted = true;
      }
    }
    ConvertLine(layout, line.data(), bpl, hdr.width, hdr.planes, hdr.headerMap, map256, bitmap.RowPointer(y));
    if (exhausted) {
      ++y;
      break;
    }
  }
  still::ZeroRowsFrom(bitmap, y);
}

void ReadPcxImageImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                      ProgressRecord& progress, int64_t byteCount) {
  const int64_t start = stream.Position();
  PcxHeader hdr;
  if (!ReadHeader(stream, byteCount, hdr, progress)) return;
  const std::array<TBGR, 256> map256 = ReadMap256(stream, hdr, start, byteCount);
  FillRecord(hdr, map256, params);
  if (paramsOnly) return;

  const Layout layout = LayoutOf(hdr.bits, hdr.planes);
  if (!CheckDecodable(hdr, layout, progress)) return;
  const TPixelFormatId format = layout == Layout::Mono ? ie1g : ie24RGB;
  const int64_t dataBytes = byteCount - kHeaderSize;
  const uint64_t lineBytesNeeded =
      still::SatMul(uint64_t(hdr.bytesPerLine) * uint64_t(hdr.planes), uint64_t(hdr.height));
  const uint64_t lineBytesAvailable = still::SatMul(uint64_t(dataBytes), hdr.encoding == 1 ? kRleExpansion : 1);
  if (!still::AllowRaster(still::RasterBytes(hdr.width, hdr.height, format), lineBytesNeeded, lineBytesAvailable,
                          still::SizeText("PCX", hdr.width, hdr.height), progress))
    return;

  std::vector<uint8_t> data(size_t(dataBytes) + 8);
  const int64_t got = stream.Read(data.data(), dataBytes);
  if (!bitmap.Reallocate(hdr.width, hdr.height, format)) {
    progress.Fail(TLoadOutcome::OutOfMemory, still::SizeText("PCX", hdr.width, hdr.height));
    return;
  }
  LineDecoder decoder(data.data(), size_t(std::max<int64_t>(got, 0)), hdr.encoding == 1);
  DecodeRows(decoder, bitmap, hdr, layout, map256, progress);
}

}  // namespace

void ReadPcxImage(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                  ProgressRecord& progress, int64_t byteCount) {
  try {
    ReadPcxImageImpl(stream, bitmap, params, paramsOnly, progress, byteCount);
  } catch (const std::exception&) {
    FailForCurrentException(progress);
  }
}

void ReadPcxStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  int64_t byteCount = 0;
  try {
    byteCount = stream.Size() - stream.Position();
  } catch (const std::exception&) {
    FailForCurrentException(progress);
    return;
  }
  ReadPcxImage(stream, bitmap, params, paramsOnly, progress, byteCount);
}

std::vector<int64_t> DcxPageOffsets(TIEStream& stream) {
  std::vector<int64_t> offsets;
  for (int i = 0; i < kDcxMaxPages; ++i) {
    uint8_t b[4];
    if (!stream.ReadExact(b, 4)) break;
    const uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    if (v == 0) break;
    offsets.push_back(int64_t(v));
  }
  return offsets;
}

std::vector<int64_t> DcxPageSizes(int64_t streamSize, const std::vector<int64_t>& offsets) {
  std::vector<int64_t> sizes(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    int64_t size = streamSize - offsets[i];
    for (int64_t other : offsets)
      if (other > offsets[i]) size = std::min(size, other - offsets[i]);
    sizes[i] = size;
  }
  return sizes;
}

namespace {

// Reads the identifier and the table from the current position; Done, or why it is no DCX
// stream whose pages can be read.
TLoadOutcome ReadDcxTable(TIEStream& stream, std::vector<int64_t>& offsets) {
  const int64_t size = stream.Size();
  uint8_t b[4];
  if (!stream.ReadExact(b, 4)) return TLoadOutcome::Truncated;
  const uint32_t id = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  if (id != kDcxIdentifier) return TLoadOutcome::NotFormat;
  offsets = DcxPageOffsets(stream);
  for (int64_t off : offsets)
    if (off >= size) return TLoadOutcome::Truncated;
  return TLoadOutcome::Done;
}

}  // namespace

bool IsDcxStream(TIEStream& stream) {
  const int64_t pos = stream.Position();
  bool ok = false;
  try {
    std::vector<int64_t> offsets;
    ok = ReadDcxTable(stream, offsets) == TLoadOutcome::Done;
  } catch (const std::exception&) {
    ok = false;
  }
  stream.SetPosition(pos);
  return ok;
}

int DcxPageCount(TIEStream& stream) {
  const int64_t pos = stream.Position();
  int count = 0;
  try {
    uint8_t b[4];
    if (stream.ReadExact(b, 4) &&
        (uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24)) == kDcxIdentifier)
      count = int(DcxPageOffsets(stream).size());
  } catch (const std::exception&) {
    count = 0;
  }
  stream.SetPosition(pos);
  return count;
}

void ReadDcxStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>*) {
  try {
    std::vector<int64_t> offsets;
    const TLoadOutcome table = ReadDcxTable(stream, offsets);
    if (table != TLoadOutcome::Done) {
      progress.Fail(table, "DCX page table");
      return;
    }
    // An empty table has no page to read.
    if (offsets.empty()) {
      progress.Fail(TLoadOutcome::BadHeader, "DCX without pages");
      return;
    }
    const int count = int(offsets.size());
    const int page = std::clamp(params.FrameIndex, 0, count - 1);
    params.SetFrameIndex(page);
    const std::vector<int64_t> sizes = DcxPageSizes(stream.Size(), offsets);
    stream.SetPosition(offsets[size_t(page)]);
    ReadPcxImage(stream, bitmap, params, paramsOnly, progress, sizes[size_t(page)]);
  } catch (const std::exception&) {
    FailForCurrentException(progress);
  }
}

}  // namespace vantrel
