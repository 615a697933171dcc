// Truevision Targa images: colour-mapped, true-colour and grey, uncompressed or run-length.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/readers.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel {

namespace {

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A 5-bit channel scaled to 8 bits (31 is 255).
inline uint8_t Scale5(unsigned v) { return uint8_t(((v & 31) * 255 + 15) / 31); }

// A 15/16-bit colour: 5 bits each of red, green and blue, the top bit ignored.
inline TBGR Colour16(uint16_t v) { return TBGR{Scale5(v), Scale5(v >> 5), Scale5(v >> 10)}; }

struct ColourTable {
  std::array<TBGR, 256> colour{};
  std::array<uint8_t, 256> alpha{};
  bool hasAlpha = false;

  ColourTable() {
    // 3-3-2 colour cube until a colour map says otherwise.
    for (int i = 0; i < 256; ++i) {
      const int r = i >> 5, g = (i >> 2) & 7, b = i & 3;
      colour[i] = TBGR{uint8_t(b * 64 + 60), uint8_t(g * 32 + 28), uint8_t(r * 32 + 28)};
    }
    alpha.fill(255);
  }
};

// Turns packed pixel values of one depth into ie24RGB pixels (and alpha bytes).
class PixelDecoder {
 public:
  PixelDecoder(int depth, bool greyAlpha, bool readAlpha, const ColourTable& table)
      : depth_(depth), grey_alpha_(greyAlpha), read_alpha_(readAlpha), table_(table) {}

  // Bytes of one packed value (depth 1: one byte of 8 pixels).
  int ValueBytes() const { return depth_ == 1 ? 1 : depth_ / 8; }

  // Decodes n values from src into the row at unit x.
  void Decode(const uint8_t* src, size_t n, uint8_t* row, uint8_t* alphaRow, size_t x) const {
    switch (depth_) {
      case 1:
        std::memcpy(row + x, src, n);
        break;
      case 8:
        for (size_t i = 0; i < n; ++i) {
          const uint8_t idx = src[i];
          std::memcpy(row + (x + i) * 3, &table_.colour[idx], 3);
          if (read_alpha_ && table_.hasAlpha) alphaRow[x + i] = table_.alpha[idx];
        }
        break;
      case 16:
        for (size_t i = 0; i < n; ++i) {
          const uint8_t* s = src + i * 2;
          uint8_t* d = row + (x + i) * 3;
          if (grey_alpha_) {
            d[0] = d[1] = d[2] = s[0];
            if (read_alpha_) alphaRow[x + i] = s[1];
          } else {
            const TBGR c = Colour16(U16(s));
            std::memcpy(d, &c, 3);
          }
        }
        break;
      case 24:
        std::memcpy(row + x * 3, src, n * 3);
        break;
      case 32:
        for (size_t i = 0; i < n; ++i) {
          std::memcpy(row + (x + i) * 3, src + i * 4, 3);
          if (read_alpha_) alphaRow[x + i] = src[i * 4 + 3];
        }
        break;
      default:
        break;
    }
  }

  // Writes n copies of the single value at src.
  void Repeat(const uint8_t* src, size_t n, uint8_t* row, uint8_t* alphaRow, size_t x) const {
    if (depth_ == 1) {
      std::memset(row + x, src[0], n);
      return;
    }
    // Decode the value once, then copy it.
    uint8_t px[3] = {0, 0, 0};
    uint8_t a = 255;
    Decode(src, 1, px, &a, 0);
    uint8_t* d = row + x * 3;
    if (px[0] == px[1] && px[1] == px[2]) {
      std::memset(d, px[0], n * 3);
    } else {
      for (size_t i = 0; i < n; ++i, d += 3) {
        d[0] = px[0];
        d[1] = px[1];
        d[2] = px[2];
      }
    }
    if (read_alpha_) std::memset(alphaRow + x, a, n);
  }

 private:
  int depth_;
  bool grey_alpha_;
  bool read_alpha_;
  const ColourTable& table_;
};

void MirrorRow(uint8_t* row, uint8_t* alphaRow, int width, int depth) {
  if (depth == 1) {
    std::vector<uint8_t> copy(row, row + (width + 7) / 8);
    std::memset(row, 0, copy.size());
    for (int x = 0; x < width; ++x) {
      const int s = width - 1 - x;
      if (copy[size_t(s >> 3)] & (0x80 >> (s & 7))) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return;
  }
  for (int l = 0, r = width - 1; l < r; ++l, --r) {
    for (int c = 0; c < 3; ++c) std::swap(row[l * 3 + c], row[r * 3 + c]);
    if (alphaRow) std::swap(alphaRow[l], alphaRow[r]);
  }
}

void ReadTgaImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  still::TByteSource src(stream);
  uint8_t h[18];
  if (src.Read(h, 18) != 18) {
    progress.Abort();
    return;
  }
  const int idLength = h[0], mapType = h[1], type = h[2];
  const int mapFirst = U16(h + 3), mapLength = U16(h + 5), mapBits = h[7];
  const int width = U16(h + 12), height = U16(h + 14);
  const int depth = h[16], descriptor = h[17];
  const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  if (!typeOk || !depthOk || width == 0 || height == 0) {
    progress.Abort();
    return;
  }
  const bool rle = type >= 9;
  // Grey images of 16 bits hold a grey byte and an alpha byte per pixel.
  const bool greyAlpha = (type == 3 || type == 11) && depth == 16;

  src.Skip(idLength);
  ColourTable table;
  if (mapType == 1) {
    const bool readable = mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32;
    const int entryBytes = (mapBits + 7) / 8;
    if (readable) {
      uint8_t e[4];
      for (int i = 0; i < mapLength; ++i) {
        if (src.Read(e, size_t(entryBytes)) != size_t(entryBytes)) break;
        const int idx = mapFirst + i;
        if (idx > 255) continue;  // entries beyond the table are read past
        if (entryBytes == 2) {
          table.colour[idx] = Colour16(U16(e));
        } else {
          table.colour[idx] = TBGR{e[0], e[1], e[2]};
          if (entryBytes == 4) {
            table.alpha[idx] = e[3];
            table.hasAlpha = true;
          }
        }
      }
    } else {
      // Entries of an unknown size are skipped so that the pixels are read from the right place.
      src.Skip(int64_t(mapLength) * entryBytes);
    }
    const int count = std::min(mapLength, 256);
    params.Palette.assign(table.colour.begin(), table.colour.begin() + count);
  } else {
    params.Palette.clear();
    if (depth == 8) {
      for (int i = 0; i < 256; ++i) table.colour[i] = TBGR{uint8_t(i), uint8_t(i), uint8_t(i)};
    } else if (depth == 1) {
      table.colour[0] = TBGR{0, 0, 0};
      table.colour[1] = TBGR{255, 255, 255};
    }
  }

  params.ImageWidth = params.StoredWidth = width;
  params.ImageHeight = params.StoredHeight = height;
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.SetFrameCount(1);
  switch (depth) {
    case 1: params.SampleBits = 1; params.ChannelCount = 1; break;
    case 4: params.SampleBits = 4; params.ChannelCount = 1; break;
    case 8: params.SampleBits = 8; params.ChannelCount = 1; break;
    case 16:
      params.SampleBits = greyAlpha ? 8 : 5;
      params.ChannelCount = greyAlpha ? 2 : 3;
      break;
    case 24: params.SampleBits = 8; params.ChannelCount = 3; break;
    case 32: params.SampleBits = 8; params.ChannelCount = 4; break;
  }
  if (paramsOnly) return;

  // No decoder for 4-bit pixels: a black picture would pass for a loaded one.
  if (depth == 4) {
    progress.Abort();
    return;
  }

  const TPixelFormatId format = depth == 1 ? ie1g : ie24RGB;
  PixelDecoder decoder(depth, greyAlpha, mask != nullptr, table);
  const size_t valueBytes = size_t(decoder.ValueBytes());
  const size_t units = depth == 1 ? size_t((width + 7) / 8) : size_t(width);  // values per row
  const uint64_t totalUnits = uint64_t(units) * uint64_t(height);
  const uint64_t minSource = rle ? (totalUnits + 127) / 128 * (1 + valueBytes) : totalUnits * valueBytes;
  if (!still::RasterAllowed(still::RasterBytes(width, height, format), minSource, uint64_t(src.Remaining()))) {
    progress.Abort();
    return;
  }
  if (!bitmap.Reallocate(width, height, format)) {
    progress.Abort();
    return;
  }

  const bool readAlpha = mask != nullptr && (depth == 32 || (mapType == 1 && mapBits == 32) || greyAlpha);
  TIEMask* alpha = nullptr;
  if (readAlpha) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    if (!(*mask)->Reallocate(width, height, ie8g)) {
      mask->reset();
      bitmap.ReleasePixels();
      progress.Abort();
      return;
    }
    alpha = mask->get();
    for (int y = 0; y < height; ++y) std::memset(alpha->RowPointer(y), 255, size_t(alpha->RowBytes()));
  }

  const size_t rowBytes = depth == 1 ? units : units * 3;
  std::vector<uint8_t> row(rowBytes + 4);
  std::vector<uint8_t> alphaRow(size_t(width), 255);
  std::vector<uint8_t> scratch(units * valueBytes + 4);
  const bool topDown = (descriptor & 0x20) != 0;
  const bool mirrored = (descriptor & 0x10) != 0;
  progress.SetWorkUnits(height);

  // Run-length state, carried from row to row.
  size_t packetLeft = 0;
  bool packetRaw = false;
  uint8_t packetValue[4] = {};

  int done = 0;
  bool truncated = false;
  while (done < height && !truncated) {
    size_t x = 0;
    if (readAlpha) std::fill(alphaRow.begin(), alphaRow.end(), uint8_t(255));
    while (x < units) {
      if (!rle) {
        const size_t n = units - x;
        const size_t got = src.Read(scratch.data(), n * valueBytes) / valueBytes;
        decoder.Decode(scratch.data(), got, row.data(), alphaRow.data(), x);
        x += got;
        if (got < n) truncated = true;
        break;
      }
      if (packetLeft == 0) {
        const int hb = src.Get();
        if (hb < 0) {
          truncated = true;
          break;
        }
        packetLeft = size_t(hb & 127) + 1;
        packetRaw = (hb & 0x80) == 0;
        if (!packetRaw && src.Read(packetValue, valueBytes) != valueBytes) {
          truncated = true;
          break;
        }
      }
      const size_t n = std::min(packetLeft, units - x);
      if (packetRaw) {
        const size_t got = src.Read(scratch.data(), n * valueBytes) / valueBytes;
        decoder.Decode(scratch.data(), got, row.data(), alphaRow.data(), x);
        x += got;
        packetLeft -= got;
        if (got < n) {
          truncated = true;
          break;
        }
      } else {
        decoder.Repeat(packetValue, n, row.data(), alphaRow.data(), x);
        x += n;
        packetLeft -= n;
      }
    }
    if (x < units) {
      // The data ended inside this row: the rest of it is black (and opaque).
      std::memset(row.data() + (depth == 1 ? x : x * 3), 0, rowBytes - (depth == 1 ? x : x * 3));
      if (readAlpha && depth != 1) std::fill(alphaRow.begin() + ptrdiff_t(x), alphaRow.end(), uint8_t(255));
    }
    if (x == 0 && truncated) break;  // nothing of this row was in the file
    if (mirrored) MirrorRow(row.data(), readAlpha ? alphaRow.data() : nullptr, width, depth);
    const int y = topDown ? done : height - 1 - done;
    uint8_t* dst = bitmap.RowPointer(y);
    std::memcpy(dst, row.data(), rowBytes);
    std::memset(dst + rowBytes, 0, size_t(bitmap.RowBytes()) - rowBytes);
    if (alpha) std::memcpy(alpha->RowPointer(y), alphaRow.data(), size_t(width));
    ++done;
    progress.Report(done);
    if (progress.Aborted()) break;
  }

  // Rows the data never reached are black.
  for (int i = done; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    std::memset(bitmap.RowPointer(y), 0, size_t(bitmap.RowBytes()));
  }

  if (alpha) {
    bool anyNonZero = false;
    for (int y = 0; y < height && !anyNonZero; ++y) {
      const uint8_t* a = alpha->RowPointer(y);
      for (int x = 0; x < width; ++x)
        if (a[x] != 0) {
          anyNonZero = true;
          break;
        }
    }
    if (!anyNonZero) mask->reset();
  }
}

}  // namespace

// A null mask means the caller ignores alpha (as the parameters-only dispatch does).
void ReadTgaStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  try {
    ReadTgaImpl(stream, bitmap, params, paramsOnly, progress, mask);
  } catch (const std::exception&) {
    progress.Abort();
  }
}

}  // namespace vantrel
