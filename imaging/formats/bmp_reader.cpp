// Windows and OS/2 device-independent bitmaps: 12-byte core and 40/64/108/124-byte (and other)
// information headers, 1/4/8/16/24/32 bits per pixel, RLE8/RLE4, bit fields, 32-bit alpha.
#include "imaging/formats/bmp_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/readers.h"

namespace vantrel {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Values of the information header's compression field.
constexpr uint32_t kBiRgb = 0;             // uncompressed
constexpr uint32_t kBiRle8 = 1;            // run lengths of 8-bit indices
constexpr uint32_t kBiRle4 = 2;            // run lengths of 4-bit indices
constexpr uint32_t kBiBitFields = 3;       // packed pixels with red, green and blue masks
constexpr uint32_t kBiAlphaBitFields = 6;  // packed pixels with an alpha mask too

// Sizes of the headers whose layout the reader tells apart.
constexpr int kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;   // OS/2 1.x
constexpr uint32_t kInfoHeaderSize = 40;   // Windows 3
constexpr uint32_t kOs2V2HeaderSize = 64;  // OS/2 2.x, also the most of any header the reader uses

// Dots per inch from pixels per metre, rounded half to even; 0 becomes the default.
int DpiFromPpm(int32_t ppm) {
  long dpi = std::lrint(double(ppm) / 100.0 * 2.54);
  return dpi == 0 ? kDefaultDpi : int(dpi);
}

// A colour field of a packed pixel, scaled to 8 bits (a 5-bit 31 is 255, not 248).
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;

  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
  }
  uint8_t Extract(uint32_t p) const {
    if (!width) return 0;
    uint32_t v = (p & mask) >> shift;
    if (width >= 8) return uint8_t(v >> (width - 8));
    const uint32_t max = (1u << width) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

// Reads up to count bytes into buffer and zero-fills what the stream no longer holds.
void ReadOrZero(TIEStream& stream, uint8_t* buffer, int64_t count) {
  int64_t got = std::max<int64_t>(0, stream.Read(buffer, count));
  if (got < count) std::memset(buffer + got, 0, size_t(count - got));
}

struct Header {
  int64_t origin = 0;
  uint32_t headerSize = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool hasAlphaMask = false;
};

// The raster row that receives the i-th stored row (i counts from 0 in file order).
inline int RasterRow(const Header& h, int i) { return h.topDown ? i : h.height - 1 - i; }

// The 256-entry lookup table: the record's palette padded with black, so that any index is safe.
void BuildLut(const TIOParamsVals& params, TBGR lut[256]) {
  for (int i = 0; i < 256; ++i) lut[i] = TBGR{};
  for (int i = 0; i < std::min(256, params.PaletteSize()); ++i) lut[i] = params.Palette[size_t(i)];
}

void CopyPaletteToRaster(TIEBitmap& bitmap, const TBGR lut[256], int count) {
  for (int i = 0; i < count; ++i) bitmap.SetPaletteEntry(i, lut[i]);
}

// Two-colour palettes the 1-bit raster holds as is (black and white, in either order).
enum class TwoColours { BlackWhite, WhiteBlack, Other };

TwoColours TwoColoursOf(const TIOParamsVals& params) {
  const TBGR black{0, 0, 0}, white{255, 255, 255};
  if (params.PaletteSize() != 2) return TwoColours::Other;
  if (params.Palette[0] == black && params.Palette[1] == white) return TwoColours::BlackWhite;
  if (params.Palette[0] == white && params.Palette[1] == black) return TwoColours::WhiteBlack;
  return TwoColours::Other;
}

void PutIndex(uint8_t* row, int x, uint8_t index, const TBGR lut[256], bool native) {
  if (native) row[x] = index;
  else std::memcpy(row + x * 3, &lut[index], 3);
}

// Pixels an RLE stream skips (delta, end of line, end of bitmap) are palette index 0.
void FillWithIndexZero(TIEBitmap& bitmap, const TBGR lut[256], bool native) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.RowPointer(y);
    if (native) std::memset(row, 0, size_t(bitmap.RowBytes()));
    else
      for (int x = 0; x < bitmap.Width(); ++x) std::memcpy(row + x * 3, &lut[0], 3);
  }
}

void DecodeRle(TIEStream& stream, TIEBitmap& bitmap, const Header& h, const TBGR lut[256], bool native, bool rle4,
               int64_t count, ProgressRecord& progress) {
  std::vector<uint8_t> data(size_t(std::max<int64_t>(0, count)));
  int64_t n = data.empty() ? 0 : std::max<int64_t>(0, stream.Read(data.data(), int64_t(data.size())));
  FillWithIndexZero(bitmap, lut, native);

  const int64_t width = h.width;
  int k = 0;         // row number in file order
  int64_t x = 0;     // saturates at width
  uint8_t* row = bitmap.RowPointer(RasterRow(h, k));
  // Pixels beyond the row's width are dropped (encoders pad rows to even or 4-pixel lengths;
  // letting them land on the last pixel would overwrite it with padding).
  auto put = [&](uint8_t index) {
    if (x >= width) return;
    PutIndex(row, int(x), index, lut, native);
    ++x;
  };
  auto moveToRow = [&](int64_t next) -> bool {
    if (rle4) next = std::clamp<int64_t>(next, 0, h.height - 1);
    else if (next >= h.height) return false;
    k = int(next);
    row = bitmap.RowPointer(RasterRow(h, k));
    return true;
  };

  int64_t pos = 0;
  int rowsDone = 0;
  while (pos + 1 < n) {
    uint8_t a = data[size_t(pos)], b = data[size_t(pos + 1)];
    pos += 2;
    if (a > 0) {
      for (int j = 0; j < a; ++j) put(rle4 ? ((j & 1) ? b & 0x0F : b >> 4) : b);
    } else if (b == 0) {
      x = 0;
      if (!moveToRow(int64_t(k) + 1)) break;
      progress.Report(++rowsDone);
      if (progress.Aborted()) break;
    } else if (b == 1) {
      break;
    } else if (b == 2) {
      if (pos + 1 >= n) break;
      uint8_t dx = data[size_t(pos)], dy = data[size_t(pos + 1)];
      pos += 2;
      x = std::min<int64_t>(x + dx, width);
      if (dy && !moveToRow(int64_t(k) + dy)) break;
    } else {
      int64_t bytes = rle4 ? (b + 1) / 2 : b;
      int64_t avail = std::min<int64_t>(bytes, n - pos);
      for (int j = 0; j < b; ++j) {
        int64_t byteAt = rle4 ? j / 2 : j;
        if (byteAt >= avail) break;
        uint8_t v = data[size_t(pos + byteAt)];
        put(rle4 ? ((j & 1) ? v & 0x0F : v >> 4) : v);
      }
      pos += bytes + (bytes & 1);
    }
  }
}

// Reads the 14-byte file header ("BM", file size, pixel data offset). For a headerless stream
// the byte count defaults to the rest of the stream.
bool ReadFileHeader(TIEStream& stream, bool headerless, int64_t& byteCount, uint32_t& dataOffset,
                    ProgressRecord& progress) {
  if (headerless) {
    if (byteCount <= 0) byteCount = stream.Size() - stream.Position();
    return true;
  }
  uint8_t fh[kFileHeaderSize];
  if (!stream.ReadExact(fh, kFileHeaderSize)) {
    progress.Fail(TLoadOutcome::Truncated, "BMP file header");
    return false;
  }
  if (fh[0] != 'B' || fh[1] != 'M') {
    progress.Fail(TLoadOutcome::NotFormat, "no BM signature");
    return false;
  }
  const uint32_t fileSize = Le32(fh + 2);
  dataOffset = Le32(fh + 10);
  if (fileSize > 0 && byteCount <= 0) byteCount = fileSize;
  return true;
}

// Reads count palette entries of entryBytes each (BGR, then a reserved byte in 4-byte entries).
void ReadPalette(TIEStream& stream, TIOParamsVals& params, uint32_t count, int entryBytes) {
  std::vector<uint8_t> table(size_t(count) * size_t(entryBytes));
  ReadOrZero(stream, table.data(), int64_t(table.size()));
  params.Palette.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = table.data() + i * size_t(entryBytes);
    params.Palette[i] = TBGR{e[0], e[1], e[2]};
  }
}

// The OS/2 1.x core header: 16-bit sizes, no compression, 3-byte palette entries.
void ReadCoreHeader(TIEStream& stream, Header& h, TIOParamsVals& params) {
  uint8_t core[kCoreHeaderSize];
  stream.ReadExact(core, kCoreHeaderSize);
  params.BmpVersion = 2;
  h.width = Le16(core + 4);
  h.height = Le16(core + 6);
  h.bitCount = Le16(core + 10);
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  if (h.bitCount <= 8) ReadPalette(stream, params, 1u << h.bitCount, 3);
}

// Bit fields: headers of 52 bytes and more (the OS/2 64-byte one aside) carry the masks
// themselves; shorter ones are followed by them, and the colour table comes after the masks.
void ReadBitFieldMasks(TIEStream& stream, const uint8_t* info, Header& h) {
  if (h.headerSize >= 52 && h.headerSize != kOs2V2HeaderSize) {
    for (int i = 0; i < 3; ++i) h.masks[i] = Le32(info + 40 + 4 * i);
    if (h.headerSize >= 56) h.masks[3] = Le32(info + 52);
  } else {
    const int count = h.compression == kBiAlphaBitFields ? 4 : 3;
    uint8_t m[16] = {};
    ReadOrZero(stream, m, 4 * count);
    for (int i = 0; i < count; ++i) h.masks[i] = Le32(m + 4 * i);
  }
  h.hasAlphaMask = h.masks[3] != 0;
}

// The Windows information header of 40 bytes and its longer and OS/2 2.x variants; only the
// first 64 bytes carry fields this reader uses.
bool ReadWindowsHeader(TIEStream& stream, Header& h, TIOParamsVals& params, ProgressRecord& progress) {
  uint8_t info[kOs2V2HeaderSize] = {};
  stream.ReadExact(info, std::min<int64_t>(h.headerSize, kOs2V2HeaderSize));
  if (h.headerSize > kOs2V2HeaderSize) stream.Seek(int64_t(h.headerSize) - kOs2V2HeaderSize, SeekOrigin::Current);
  params.BmpVersion = h.headerSize == kInfoHeaderSize ? 1 : h.headerSize == kOs2V2HeaderSize ? 3 : 0;
  const int32_t width = int32_t(Le32(info + 4));
  const int32_t height = int32_t(Le32(info + 8));
  if (width < 0 || height == INT32_MIN) {
    progress.Fail(TLoadOutcome::BadHeader, "BMP size " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  h.topDown = height < 0;
  h.width = width;
  h.height = height < 0 ? -height : height;
  h.bitCount = Le16(info + 14);
  h.compression = Le32(info + 16);
  h.imageSize = Le32(info + 20);
  params.SetResolutionX(DpiFromPpm(int32_t(Le32(info + 24))));
  params.SetResolutionY(DpiFromPpm(int32_t(Le32(info + 28))));
  uint32_t used = Le32(info + 32);
  if (used > 256) used = 0;
  if (used == 0 && h.bitCount <= 8) used = 1u << h.bitCount;
  if (h.compression == kBiBitFields || h.compression == kBiAlphaBitFields) ReadBitFieldMasks(stream, info, h);
  if (used) ReadPalette(stream, params, used, 4);
  return true;
}

// Reads the information header, whose first four bytes give its size, and the palette.
bool ReadInfoHeader(TIEStream& stream, Header& h, TIOParamsVals& params, ProgressRecord& progress) {
  uint8_t sizeBytes[4];
  if (!stream.ReadExact(sizeBytes, 4)) {
    progress.Fail(TLoadOutcome::Truncated, "BMP information header");
    return false;
  }
  stream.Seek(-4, SeekOrigin::Current);
  h.headerSize = Le32(sizeBytes);
  // A header that runs past the end of the stream cannot be parsed.
  if (int64_t(h.headerSize) > stream.Size() - stream.Position()) {
    progress.Fail(TLoadOutcome::Truncated, "BMP information header of " + std::to_string(h.headerSize) + " bytes");
    return false;
  }
  params.Palette.clear();
  if (h.headerSize == kCoreHeaderSize) {
    ReadCoreHeader(stream, h, params);
    return true;
  }
  return ReadWindowsHeader(stream, h, params, progress);
}

void FillRecord(const Header& h, TIOParamsVals& params) {
  params.ImageWidth = params.StoredWidth = h.width;
  params.ImageHeight = params.StoredHeight = h.height;
  switch (h.bitCount) {
    case 1: params.SampleBits = 1; params.ChannelCount = 1; break;
    case 4: params.SampleBits = 4; params.ChannelCount = 1; break;
    case 8: params.SampleBits = 8; params.ChannelCount = 1; break;
    case 16: params.SampleBits = 5; params.ChannelCount = 3; break;
    case 24: params.SampleBits = 8; params.ChannelCount = 3; break;
    case 32: params.SampleBits = 8; params.ChannelCount = 4; break;
    default: break;
  }
  params.SetFrameCount(1);
  if (h.compression == kBiRgb || h.compression == kBiBitFields || h.compression == kBiAlphaBitFields)
    params.BmpCompressed = false;
  else if (h.compression == kBiRle8 || h.compression == kBiRle4)
    params.BmpCompressed = true;
}

bool IsRle8(const Header& h) { return h.bitCount == 8 && h.compression == kBiRle8; }
bool IsRle4(const Header& h) { return h.bitCount == 4 && h.compression == kBiRle4; }

// Whether this reader decodes the combination of depth and compression.
bool DecodesLayout(const Header& h) {
  switch (h.bitCount) {
    case 1: case 24: return h.compression == kBiRgb;
    case 4: return h.compression == kBiRgb || IsRle4(h);
    case 8: return h.compression == kBiRgb || IsRle8(h);
    case 16: case 32:
      return h.compression == kBiRgb || h.compression == kBiBitFields || h.compression == kBiAlphaBitFields;
    default: return false;
  }
}

// An image without pixels, or a layout we do not decode, is a failed load, not an empty one.
bool CheckDecodable(const Header& h, ProgressRecord& progress) {
  if (h.width == 0 || h.height == 0) {
    progress.Fail(TLoadOutcome::BadHeader, "BMP size " + std::to_string(h.width) + "x" + std::to_string(h.height));
    return false;
  }
  if (!DecodesLayout(h)) {
    progress.Fail(TLoadOutcome::Unsupported, "BMP compression " + std::to_string(h.compression) + " at " +
                                                 std::to_string(h.bitCount) + " bits");
    return false;
  }
  return true;
}

// How the stored pixels land in the raster.
struct Target {
  TPixelFormatId format = ie24RGB;
  bool native = false;  // palette indices stay indices (ie8p) rather than becoming RGB
  TwoColours twoColours = TwoColours::Other;
  bool mono = false;    // a black-and-white 1-bit file kept as 1-bit
  int64_t fileRowBytes = 0;
};

Target ChooseTarget(const Header& h, const TIOParamsVals& params) {
  Target t;
  t.native = params.NativePixelFormat;
  t.twoColours = h.bitCount == 1 ? TwoColoursOf(params) : TwoColours::Other;
  t.mono = t.twoColours != TwoColours::Other;
  t.format = t.mono ? ie1g : (h.bitCount <= 8 && t.native) ? ie8p : ie24RGB;
  t.fileRowBytes = TIEBitmap::ComputeRowBytes(h.width, h.bitCount);
  return t;
}

// Alpha goes into a separate mask: from an alpha bit field whenever the file has one, and
// from the fourth byte of plain 32-bit pixels when asked for. Null when there is none.
TIEMask* PrepareAlphaMask(const Header& h, bool ignoreAlpha, std::unique_ptr<TIEMask>* mask) {
  const bool alphaField = h.hasAlphaMask && (h.bitCount == 16 || h.bitCount == 32);
  const bool plainAlpha = h.bitCount == 32 && h.compression == kBiRgb && !ignoreAlpha;
  if (!(alphaField || plainAlpha) || !mask) return nullptr;
  return NewOpaqueMask(h.width, h.height, mask);
}

// The colour and alpha fields of 16- and 32-bit pixels, and what the alpha values seen say.
struct PackedPixels {
  Field red, green, blue, alpha;
  bool plain32 = true;          // 32-bit pixels laid out as B, G, R, A bytes
  bool anyAlphaSet = false;     // some alpha value was not 0
  bool anyTransparent = false;  // some alpha below 255

  PackedPixels(const Header& h, bool alphaField) {
    const bool bitfields = h.compression == kBiBitFields || h.compression == kBiAlphaBitFields;
    if (h.bitCount == 16) {
      if (bitfields) red = Field(h.masks[0]), green = Field(h.masks[1]), blue = Field(h.masks[2]);
      else red = Field(0x7C00), green = Field(0x03E0), blue = Field(0x001F);
      alpha = Field(alphaField ? h.masks[3] : 0);
    } else if (h.bitCount == 32) {
      if (bitfields) {
        red = Field(h.masks[0]), green = Field(h.masks[1]), blue = Field(h.masks[2]);
        plain32 = h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
      }
      alpha = Field(alphaField ? h.masks[3] : 0xFF000000u);
    }
  }
  void PutColour(uint8_t* out, int x, uint32_t p) const {
    out[x * 3] = blue.Extract(p);
    out[x * 3 + 1] = green.Extract(p);
    out[x * 3 + 2] = red.Extract(p);
  }
  void PutAlpha(uint8_t* a, int x, uint32_t p) {
    const uint8_t v = alpha.Extract(p);
    a[x] = v;
    anyAlphaSet |= v != 0;
    anyTransparent |= v != 255;
  }
};

// Converts one stored row of an uncompressed file into the raster row (and the alpha row).
void DecodeRow(const uint8_t* in, uint8_t* out, uint8_t* a, int width, int bitCount, const Target& t,
               const TBGR lut[256], int64_t rasterRowBytes, PackedPixels& px) {
  switch (bitCount) {
    case 1:
      if (t.mono) {
        std::memcpy(out, in, size_t(std::min<int64_t>(t.fileRowBytes, rasterRowBytes)));
        break;
      }
      for (int x = 0; x < width; ++x) PutIndex(out, x, (in[x >> 3] >> (7 - (x & 7))) & 1, lut, t.native);
      break;
    case 4:
      for (int x = 0; x < width; ++x) PutIndex(out, x, (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4, lut, t.native);
      break;
    case 8:
      if (t.native) std::memcpy(out, in, size_t(width));
      else
        for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, &lut[in[x]], 3);
      break;
    case 16:
      for (int x = 0; x < width; ++x) {
        const uint32_t p = Le16(in + x * 2);
        px.PutColour(out, x, p);
        if (a) px.PutAlpha(a, x, p);
      }
      break;
    case 32:
      for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = in + x * 4;
        const uint32_t p = Le32(pixel);
        if (px.plain32) std::memcpy(out + x * 3, pixel, 3);
        else px.PutColour(out, x, p);
        if (a) px.PutAlpha(a, x, p);
      }
      break;
    default:
      break;
  }
}

// White-on-black two-colour files are stored inverted relative to the raster's 1 = white.
void InvertRaster(TIEBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.RowPointer(y);
    for (int b = 0; b < bitmap.RowBytes(); ++b) row[b] = uint8_t(~row[b]);
  }
}

// Decodes the rows of an uncompressed file. True when the alpha values seen say something: an
// alpha channel that is all 0 (writers that leave it unset) or all 255 does not.
bool DecodeUncompressed(TIEStream& stream, TIEBitmap& bitmap, const Header& h, const Target& t, const TBGR lut[256],
                        TIEMask* alpha, ProgressRecord& progress) {
  const bool alphaField = h.hasAlphaMask && (h.bitCount == 16 || h.bitCount == 32);
  PackedPixels px(h, alphaField);
  // 24-bit and black-and-white rows are stored as the raster holds them.
  const bool direct = (h.bitCount == 24 || t.mono) && t.fileRowBytes == bitmap.RowBytes();
  std::vector<uint8_t> buffer(direct ? 0 : size_t(t.fileRowBytes));
  for (int i = 0; i < h.height; ++i) {
    progress.Report(i);
    if (progress.Aborted()) break;
    const int y = RasterRow(h, i);
    uint8_t* out = bitmap.RowPointer(y);
    if (direct) {
      ReadOrZero(stream, out, t.fileRowBytes);
      continue;
    }
    ReadOrZero(stream, buffer.data(), t.fileRowBytes);
    DecodeRow(buffer.data(), out, alpha ? alpha->RowPointer(y) : nullptr, h.width, h.bitCount, t, lut,
              bitmap.RowBytes(), px);
  }
  if (t.twoColours == TwoColours::WhiteBlack) InvertRaster(bitmap);
  return px.anyAlphaSet && px.anyTransparent;
}

}  // namespace

void ReadBmpStreamEx(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, std::unique_ptr<TIEMask>* mask,
                     const TBmpReadOptions& options, ProgressRecord& progress) {
  Header h;
  h.origin = stream.Position();
  int64_t byteCount = options.byteCount;
  uint32_t dataOffset = 0;
  if (!ReadFileHeader(stream, options.headerless || params.BmpHeaderless, byteCount, dataOffset, progress) ||
      !ReadInfoHeader(stream, h, params, progress))
    return;
  FillRecord(h, params);

  if (dataOffset != 0) stream.SetPosition(h.origin + dataOffset);
  const int64_t remaining = std::max<int64_t>(0, stream.Size() - stream.Position());
  int64_t compressedCount = byteCount > 0 ? byteCount - (stream.Position() - h.origin) : int64_t(h.imageSize);
  if (compressedCount <= 0 || compressedCount > remaining) compressedCount = remaining;

  if (options.paramsOnly || !CheckDecodable(h, progress)) return;
  const Target target = ChooseTarget(h, params);
  const bool rle = IsRle4(h) || IsRle8(h);
  if (!AllocateRasterFor(bitmap, h.width, h.height, target.format, target.fileRowBytes,
                         rle ? compressedCount : remaining, "BMP", progress))
    return;
  progress.SetWorkUnits(h.height);

  TBGR lut[256];
  BuildLut(params, lut);
  if (target.format == ie8p) CopyPaletteToRaster(bitmap, lut, 1 << h.bitCount);
  if (rle) {
    DecodeRle(stream, bitmap, h, lut, target.native, IsRle4(h), compressedCount, progress);
    return;
  }
  TIEMask* alpha = PrepareAlphaMask(h, options.ignoreAlpha, mask);
  const bool alphaSaysSomething = DecodeUncompressed(stream, bitmap, h, target, lut, alpha, progress);
  if (alpha && !alphaSaysSomething) mask->reset();
}

bool AllocateRasterFor(TIEBitmap& bitmap, int width, int height, TPixelFormatId format, int64_t fileRowBytes,
                       int64_t availableBytes, std::string_view what, ProgressRecord& progress) {
  const int64_t rasterRowBytes = TIEBitmap::ComputeRowBytes(width, kBitsPerPixelOf[format]);
  const std::string size = std::string(what) + " " + std::to_string(width) + "x" + std::to_string(height);
  if (fileRowBytes > INT_MAX / 2 || rasterRowBytes > INT_MAX / 2 ||
      !RasterFitsStream(rasterRowBytes * height, availableBytes)) {
    progress.Fail(TLoadOutcome::OverLimits, size + " from " + std::to_string(availableBytes) + " bytes");
    return false;
  }
  if (!bitmap.Reallocate(width, height, format)) {
    progress.Fail(TLoadOutcome::OutOfMemory, size);
    return false;
  }
  return true;
}

void ReadBmpStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  TBmpReadOptions options;
  options.byteCount = paramsOnly ? std::max<int64_t>(0, stream.Size() - stream.Position()) : 0;
  options.ignoreAlpha = paramsOnly || !params.BmpAlpha || !mask;
  options.paramsOnly = paramsOnly;
  ReadBmpStreamEx(stream, bitmap, params, mask, options, progress);
}

TIEMask* NewOpaqueMask(int width, int height, std::unique_ptr<TIEMask>* mask) {
  if (!*mask) *mask = std::make_unique<TIEMask>();
  if ((*mask)->Reallocate(width, height, ie8g)) {
    (*mask)->FillWith(255);
    return mask->get();
  }
  mask->reset();
  return nullptr;
}

}  // namespace vantrel
