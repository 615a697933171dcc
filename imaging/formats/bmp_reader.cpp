// Windows and OS/2 device-independent bitmaps: 12-byte core and 40/64/108/124-byte (and other)
// information headers, 1/4/8/16/24/32 bits per pixel, RLE8/RLE4, bit fields, 32-bit alpha.
#include "imaging/formats/bmp_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/readers.h"

namespace vantrel {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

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

}  // namespace

void ReadBmpStreamEx(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, std::unique_ptr<TIEMask>* mask,
                     const TBmpReadOptions& options, ProgressRecord& progress) {
  Header h;
  h.origin = stream.Position();
  const int64_t streamSize = stream.Size();
  const bool headerless = options.headerless || params.BmpHeaderless;
  int64_t byteCount = options.byteCount;

  // ---- file header ----
  uint32_t dataOffset = 0;
  if (!headerless) {
    uint8_t fh[14];
    if (!stream.ReadExact(fh, 14) || fh[0] != 'B' || fh[1] != 'M') {
      progress.Abort();
      return;
    }
    uint32_t fileSize = Le32(fh + 2);
    dataOffset = Le32(fh + 10);
    if (fileSize > 0 && byteCount <= 0) byteCount = fileSize;
  } else if (byteCount <= 0) {
    byteCount = streamSize - h.origin;
  }

  // ---- information header ----
  uint8_t sizeBytes[4];
  if (!stream.ReadExact(sizeBytes, 4)) {
    progress.Abort();
    return;
  }
  stream.Seek(-4, SeekOrigin::Current);
  h.headerSize = Le32(sizeBytes);
  // A header that runs past the end of the stream cannot be parsed.
  if (int64_t(h.headerSize) > streamSize - stream.Position()) {
    progress.Abort();
    return;
  }
  params.Palette.clear();

  if (h.headerSize == 12) {
    uint8_t core[12];
    stream.ReadExact(core, 12);
    params.BmpVersion = 2;
    h.width = Le16(core + 4);
    h.height = Le16(core + 6);
    h.bitCount = Le16(core + 10);
    params.SetResolutionX(kDefaultDpi);
    params.SetResolutionY(kDefaultDpi);
    if (h.bitCount <= 8) {
      int count = 1 << h.bitCount;
      std::vector<uint8_t> table(size_t(count) * 3);
      ReadOrZero(stream, table.data(), int64_t(table.size()));
      params.Palette.resize(size_t(count));
      for (int i = 0; i < count; ++i)
        params.Palette[size_t(i)] = TBGR{table[size_t(i) * 3], table[size_t(i) * 3 + 1], table[size_t(i) * 3 + 2]};
    }
  } else {
    uint8_t info[64] = {};
    int64_t take = std::min<int64_t>(h.headerSize, 64);
    stream.ReadExact(info, take);
    if (h.headerSize > 64) stream.Seek(int64_t(h.headerSize) - 64, SeekOrigin::Current);
    params.BmpVersion = h.headerSize == 40 ? 1 : h.headerSize == 64 ? 3 : 0;
    int32_t width = int32_t(Le32(info + 4));
    int32_t height = int32_t(Le32(info + 8));
    if (width < 0 || height == INT32_MIN) {
      progress.Abort();
      return;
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
    // Bit fields (3, and 6 with an alpha field): headers of 52 bytes and more (the OS/2
    // 64-byte one aside) carry the masks themselves; shorter ones are followed by them, and
    // the colour table comes after the masks.
    if (h.compression == 3 || h.compression == 6) {
      if (h.headerSize >= 52 && h.headerSize != 64) {
        for (int i = 0; i < 3; ++i) h.masks[i] = Le32(info + 40 + 4 * i);
        if (h.headerSize >= 56) h.masks[3] = Le32(info + 52);
      } else {
        const int count = h.compression == 6 ? 4 : 3;
        uint8_t m[16] = {};
        ReadOrZero(stream, m, 4 * count);
        for (int i = 0; i < count; ++i) h.masks[i] = Le32(m + 4 * i);
      }
      h.hasAlphaMask = h.masks[3] != 0;
    }
    if (used) {
      std::vector<uint8_t> table(size_t(used) * 4);
      ReadOrZero(stream, table.data(), int64_t(table.size()));
      params.Palette.resize(used);
      for (uint32_t i = 0; i < used; ++i)
        params.Palette[i] = TBGR{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]};
    }
  }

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
  if (h.compression == 0 || h.compression == 3 || h.compression == 6) params.BmpCompressed = false;
  else if (h.compression == 1 || h.compression == 2) params.BmpCompressed = true;

  if (dataOffset != 0) stream.SetPosition(h.origin + dataOffset);
  const int64_t remaining = std::max<int64_t>(0, streamSize - stream.Position());
  int64_t compressedCount = byteCount > 0 ? byteCount - (stream.Position() - h.origin) : int64_t(h.imageSize);
  if (compressedCount <= 0 || compressedCount > remaining) compressedCount = remaining;

  if (options.paramsOnly) return;
  // An image without pixels, or a layout we do not decode, is a failed load, not an empty one.
  const bool rle8 = h.bitCount == 8 && h.compression == 1;
  const bool rle4 = h.bitCount == 4 && h.compression == 2;
  bool supported = false;
  switch (h.bitCount) {
    case 1: case 24: supported = h.compression == 0; break;
    case 4: supported = h.compression == 0 || rle4; break;
    case 8: supported = h.compression == 0 || rle8; break;
    case 16: case 32: supported = h.compression == 0 || h.compression == 3 || h.compression == 6; break;
    default: break;
  }
  if (h.width == 0 || h.height == 0 || !supported) {
    progress.Abort();
    return;
  }

  const bool native = params.NativePixelFormat;
  const TwoColours twoColours = h.bitCount == 1 ? TwoColoursOf(params) : TwoColours::Other;
  const bool mono = twoColours != TwoColours::Other;
  TPixelFormatId format = mono ? ie1g : (h.bitCount <= 8 && native) ? ie8p : ie24RGB;
  const int64_t fileRowBytes = TIEBitmap::ComputeRowBytes(h.width, h.bitCount);
  const int64_t rasterRowBytes = TIEBitmap::ComputeRowBytes(h.width, kBitsPerPixelOf[format]);
  if (fileRowBytes > INT_MAX / 2 || rasterRowBytes > INT_MAX / 2 ||
      !RasterFitsStream(rasterRowBytes * h.height, rle4 || rle8 ? compressedCount : remaining) ||
      !bitmap.Reallocate(h.width, h.height, format)) {
    progress.Abort();
    return;
  }
  progress.SetWorkUnits(h.height);

  TBGR lut[256];
  BuildLut(params, lut);
  if (format == ie8p) CopyPaletteToRaster(bitmap, lut, 1 << h.bitCount);

  if (rle4 || rle8) {
    DecodeRle(stream, bitmap, h, lut, native, rle4, compressedCount, progress);
    return;
  }

  // Alpha goes into a separate mask: from an alpha bit field whenever the file has one, and
  // from the fourth byte of plain 32-bit pixels when asked for.
  const bool alphaField = h.hasAlphaMask && (h.bitCount == 16 || h.bitCount == 32);
  const bool plainAlpha = h.bitCount == 32 && h.compression == 0 && !options.ignoreAlpha;
  TIEMask* alpha = nullptr;
  if ((alphaField || plainAlpha) && mask) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    if ((*mask)->Reallocate(h.width, h.height, ie8g)) {
      (*mask)->FillWith(255);
      alpha = mask->get();
    } else {
      mask->reset();
    }
  }
  bool anyAlphaSet = false;     // some alpha value was not 0
  bool anyTransparent = false;  // some alpha below 255

  const int width = h.width;
  const bool direct = (h.bitCount == 24 || mono) && fileRowBytes == bitmap.RowBytes();
  std::vector<uint8_t> buffer(direct ? 0 : size_t(fileRowBytes));

  Field red, green, blue, alphaBits;
  bool plain32 = true;
  const bool bitfields = h.compression == 3 || h.compression == 6;
  if (h.bitCount == 16) {
    if (bitfields) red = Field(h.masks[0]), green = Field(h.masks[1]), blue = Field(h.masks[2]);
    else red = Field(0x7C00), green = Field(0x03E0), blue = Field(0x001F);
    alphaBits = Field(alphaField ? h.masks[3] : 0);
  } else if (h.bitCount == 32) {
    if (bitfields) {
      red = Field(h.masks[0]), green = Field(h.masks[1]), blue = Field(h.masks[2]);
      plain32 = h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    }
    alphaBits = Field(alphaField ? h.masks[3] : 0xFF000000u);
  }
  auto putAlpha = [&](uint8_t* a, int x, uint32_t p) {
    const uint8_t v = alphaBits.Extract(p);
    a[x] = v;
    anyAlphaSet |= v != 0;
    anyTransparent |= v != 255;
  };

  for (int i = 0; i < h.height; ++i) {
    progress.Report(i);
    if (progress.Aborted()) break;
    const int y = RasterRow(h, i);
    uint8_t* out = bitmap.RowPointer(y);
    if (direct) {
      ReadOrZero(stream, out, fileRowBytes);
      continue;
    }
    const uint8_t* in = buffer.data();
    ReadOrZero(stream, buffer.data(), fileRowBytes);
    uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
    switch (h.bitCount) {
      case 1:
        if (mono) {
          std::memcpy(out, in, size_t(std::min<int64_t>(fileRowBytes, bitmap.RowBytes())));
          break;
        }
        for (int x = 0; x < width; ++x) PutIndex(out, x, (in[x >> 3] >> (7 - (x & 7))) & 1, lut, native);
        break;
      case 4:
        for (int x = 0; x < width; ++x) PutIndex(out, x, (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4, lut, native);
        break;
      case 8:
        if (native) std::memcpy(out, in, size_t(width));
        else
          for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, &lut[in[x]], 3);
        break;
      case 16:
        for (int x = 0; x < width; ++x) {
          uint32_t p = Le16(in + x * 2);
          out[x * 3] = blue.Extract(p);
          out[x * 3 + 1] = green.Extract(p);
          out[x * 3 + 2] = red.Extract(p);
          if (a) putAlpha(a, x, p);
        }
        break;
      case 32:
        for (int x = 0; x < width; ++x) {
          const uint8_t* px = in + x * 4;
          uint32_t p = Le32(px);
          if (plain32) std::memcpy(out + x * 3, px, 3);
          else {
            out[x * 3] = blue.Extract(p);
            out[x * 3 + 1] = green.Extract(p);
            out[x * 3 + 2] = red.Extract(p);
          }
          if (a) putAlpha(a, x, p);
        }
        break;
      default:
        break;
    }
  }

  // White-on-black two-colour files are stored inverted relative to the raster's 1 = white.
  if (twoColours == TwoColours::WhiteBlack) {
    for (int y = 0; y < h.height; ++y) {
      uint8_t* row = bitmap.RowPointer(y);
      for (int b = 0; b < bitmap.RowBytes(); ++b) row[b] = uint8_t(~row[b]);
    }
  }

  // An alpha channel that is all 0 (writers that leave it unset) or all 255 says nothing.
  if (alpha && (!anyAlphaSet || !anyTransparent)) mask->reset();
}

void ReadBmpStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  TBmpReadOptions options;
  options.byteCount = paramsOnly ? std::max<int64_t>(0, stream.Size() - stream.Position()) : 0;
  options.ignoreAlpha = paramsOnly || !params.BmpAlpha || !mask;
  options.paramsOnly = paramsOnly;
  ReadBmpStreamEx(stream, bitmap, params, mask, options, progress);
}

}  // namespace vantrel
