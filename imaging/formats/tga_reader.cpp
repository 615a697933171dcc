// Truevision Targa images: colour-mapped, true-colour and grey, uncompressed or run-length.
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

// Image types of the header.
constexpr int kTypeColourMapped = 1;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeGrey = 3;
constexpr int kTypeRleColourMapped = 9;
constexpr int kTypeRleTrueColour = 10;
constexpr int kTypeRleGrey = 11;
// Bits of the image descriptor byte.
constexpr int kDescriptorRightToLeft = 0x10;
constexpr int kDescriptorTopDown = 0x20;
constexpr int kHeaderSize = 18;

struct TgaHeader {
  int idLength = 0, mapType = 0, type = 0;
  int mapFirst = 0, mapLength = 0, mapBits = 0;
  int width = 0, height = 0;
  int depth = 0, descriptor = 0;
  bool rle = false;
  bool greyAlpha = false;  // grey images of 16 bits hold a grey byte and an alpha byte per pixel
};

bool ReadHeader(still::TByteSource& src, TgaHeader& t, ProgressRecord& progress) {
  uint8_t h[kHeaderSize];
  if (src.Read(h, kHeaderSize) != kHeaderSize) {
    progress.Fail(TLoadOutcome::Truncated, "TGA header");
    return false;
  }
  t.idLength = h[0], t.mapType = h[1], t.type = h[2];
  t.mapFirst = U16(h + 3), t.mapLength = U16(h + 5), t.mapBits = h[7];
  t.width = U16(h + 12), t.height = U16(h + 14);
  t.depth = h[16], t.descriptor = h[17];
  const int type = t.type, depth = t.depth;
  const bool typeOk = type == kTypeColourMapped || type == kTypeTrueColour || type == kTypeGrey ||
                      type == kTypeRleColourMapped || type == kTypeRleTrueColour || type == kTypeRleGrey;
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  if (!typeOk || !depthOk) {
    progress.Fail(TLoadOutcome::Unsupported,
                  "TGA image type " + std::to_string(type) + " of " + std::to_string(depth) + " bits");
    return false;
  }
  if (t.width == 0 || t.height == 0) {
    progress.Fail(TLoadOutcome::BadHeader, still::SizeText("TGA", t.width, t.height));
    return false;
  }
  t.rle = type >= kTypeRleColourMapped;
  t.greyAlpha = (type == kTypeGrey || type == kTypeRleGrey) && depth == 16;
  return true;
}

// Reads the colour map into the table (entries of 15, 16, 24 or 32 bits; others are skipped so
// that the pixels are read from the right place), or sets the grey and black-and-white tables.
void ReadColourMap(still::TByteSource& src, const TgaHeader& t, ColourTable& table, TIOParamsVals& params) {
  if (t.mapType != 1) {
    params.Palette.clear();
    if (t.depth == 8) {
      for (int i = 0; i < 256; ++i) table.colour[i] = TBGR{uint8_t(i), uint8_t(i), uint8_t(i)};
    } else if (t.depth == 1) {
      table.colour[0] = TBGR{0, 0, 0};
      table.colour[1] = TBGR{255, 255, 255};
    }
    return;
  }
  const bool readable = t.mapBits == 15 || t.mapBits == 16 || t.mapBits == 24 || t.mapBits == 32;
  const int entryBytes = (t.mapBits + 7) / 8;
  if (!readable) src.Skip(int64_t(t.mapLength) * entryBytes);
  for (int i = 0; readable && i < t.mapLength; ++i) {
    uint8_t e[4];
    if (src.Read(e, size_t(entryBytes)) != size_t(entryBytes)) break;
    const int idx = t.mapFirst + i;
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
  params.Palette.assign(table.colour.begin(), table.colour.begin() + std::min(t.mapLength, 256));
}

void FillRecord(const TgaHeader& t, TIOParamsVals& params) {
  params.ImageWidth = params.StoredWidth = t.width;
  params.ImageHeight = params.StoredHeight = t.height;
  params.SetResolutionX(kDefaultDpi);
  params.SetResolutionY(kDefaultDpi);
  params.SetFrameCount(1);
  switch (t.depth) {
    case 1: params.SampleBits = 1; params.ChannelCount = 1; break;
    case 4: params.SampleBits = 4; params.ChannelCount = 1; break;
    case 8: params.SampleBits = 8; params.ChannelCount = 1; break;
    case 16:
      params.SampleBits = t.greyAlpha ? 8 : 5;
      params.ChannelCount = t.greyAlpha ? 2 : 3;
      break;
    case 24: params.SampleBits = 8; params.ChannelCount = 3; break;
    case 32: params.SampleBits = 8; params.ChannelCount = 4; break;
  }
}

// Allocates the raster and, when the pixels carry alpha and the caller wants it, the opaque mask.
// Null alpha when there is none; false when the load failed.
bool AllocateTargets(const TgaHeader& t, TIEBitmap& bitmap, std::unique_ptr<TIEMask>* mask, bool readAlpha,
                     uint64_t minSource, uint64_t available, TIEMask*& alpha, ProgressRecord& progress) {
  const TPixelFormatId format = t.depth == 1 ? ie1g : ie24RGB;
  const std::string size = still::SizeText("TGA", t.width, t.height);
  if (!still::AllowRaster(still::RasterBytes(t.width, t.height, format), minSource, available, size, progress))
    return false;
  if (!bitmap.Reallocate(t.width, t.height, format)) {
    progress.Fail(TLoadOutcome::OutOfMemory, size);
    return false;
  }
  alpha = nullptr;
  if (!readAlpha) return true;
  if (!*mask) *mask = std::make_unique<TIEMask>();
  if (!(*mask)->Reallocate(t.width, t.height, ie8g)) {
    mask->reset();
    bitmap.ReleasePixels();
    progress.Fail(TLoadOutcome::OutOfMemory, size + " alpha");
    return false;
  }
  alpha = mask->get();
  for (int y = 0; y < t.height; ++y) std::memset(alpha->RowPointer(y), 255, size_t(alpha->RowBytes()));
  return true;
}

// Reads the pixel values of rows, stored or in run-length packets whose state carries from row
// to row, and decodes them into a row buffer.
class RowReader {
 public:
  RowReader(still::TByteSource& src, const PixelDecoder& decoder, bool rle, size_t units)
      : src_(src), decoder_(decoder), rle_(rle), units_(units), value_bytes_(size_t(decoder.ValueBytes())),
        scratch_(units * value_bytes_ + 4) {}

  bool Truncated() const { return truncated_; }

  // Fills the row (and alpha row) from unit 0; returns how many units the data reached.
  size_t Read(uint8_t* row, uint8_t* alphaRow) {
    if (!rle_) {
      const size_t got = src_.Read(scratch_.data(), units_ * value_bytes_) / value_bytes_;
      decoder_.Decode(scratch_.data(), got, row, alphaRow, 0);
      if (got < units_) truncated_ = true;
      return got;
    }
    size_t x = 0;
    while (x < units_) {
      if (packet_left_ == 0 && !StartPacket()) break;
      const size_t n = std::min(packet_left_, units_ - x);
      if (packet_raw_) {
        const size_t got = src_.Read(scratch_.data(), n * value_bytes_) / value_bytes_;
        decoder_.Decode(scratch_.data(), got, row, alphaRow, x);
        x += got;
        packet_left_ -= got;
        if (got < n) {
          truncated_ = true;
          break;
        }
      } else {
        decoder_.Repeat(packet_value_, n, row, alphaRow, x);
        x += n;
        packet_left_ -= n;
      }
    }
    return x;
  }

 private:
  // Reads a packet header (and a run's value); false when the data ends.
  bool StartPacket() {
    const int hb = src_.Get();
    if (hb < 0) {
      truncated_ = true;
      return false;
    }
    packet_left_ = size_t(hb & 127) + 1;
    packet_raw_ = (hb & 0x80) == 0;
    if (!packet_raw_ && src_.Read(packet_value_, value_bytes_) != value_bytes_) {
      truncated_ = true;
      return false;
    }
    return true;
  }

  still::TByteSource& src_;
  const PixelDecoder& decoder_;
  bool rle_;
  size_t units_;
  size_t value_bytes_;
  std::vector<uint8_t> scratch_;
  size_t packet_left_ = 0;
  bool packet_raw_ = false;
  uint8_t packet_value_[4] = {};
  bool truncated_ = false;
};

// Decodes the rows into the raster and the alpha mask; rows the data never reached are black.
void DecodeRows(RowReader& reader, const TgaHeader& t, size_t units, bool readAlpha, TIEBitmap& bitmap,
                TIEMask* alpha, ProgressRecord& progress) {
  const int width = t.width, height = t.height, depth = t.depth;
  const size_t rowBytes = depth == 1 ? units : units * 3;
  std::vector<uint8_t> row(rowBytes + 4);
  std::vector<uint8_t> alphaRow(size_t(width), 255);
  const bool topDown = (t.descriptor & kDescriptorTopDown) != 0;
  const bool mirrored = (t.descriptor & kDescriptorRightToLeft) != 0;
  progress.SetWorkUnits(height);
  int done = 0;
  while (done < height && !reader.Truncated()) {
    if (readAlpha) std::fill(alphaRow.begin(), alphaRow.end(), uint8_t(255));
    const size_t x = reader.Read(row.data(), alphaRow.data());
    if (x < units) {
      // The data ended inside this row: the rest of it is black (and opaque).
      std::memset(row.data() + (depth == 1 ? x : x * 3), 0, rowBytes - (depth == 1 ? x : x * 3));
      if (readAlpha && depth != 1) std::fill(alphaRow.begin() + ptrdiff_t(x), alphaRow.end(), uint8_t(255));
    }
    if (x == 0 && reader.Truncated()) break;  // nothing of this row was in the file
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
  for (int i = done; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    std::memset(bitmap.RowPointer(y), 0, size_t(bitmap.RowBytes()));
  }
}

bool AllZero(const TIEMask& alpha) {
  for (int y = 0; y < alpha.Height(); ++y) {
    const uint8_t* a = alpha.RowPointer(y);
    for (int x = 0; x < alpha.Width(); ++x)
      if (a[x] != 0) return false;
  }
  return true;
}

void ReadTgaImpl(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                 ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  still::TByteSource src(stream);
  TgaHeader t;
  if (!ReadHeader(src, t, progress)) return;
  src.Skip(t.idLength);
  ColourTable table;
  ReadColourMap(src, t, table, params);
  FillRecord(t, params);
  if (paramsOnly) return;

  // No decoder for 4-bit pixels: a black picture would pass for a loaded one.
  if (t.depth == 4) {
    progress.Fail(TLoadOutcome::Unsupported, "TGA 4 bits per pixel");
    return;
  }
  PixelDecoder decoder(t.depth, t.greyAlpha, mask != nullptr, table);
  const size_t valueBytes = size_t(decoder.ValueBytes());
  const size_t units = t.depth == 1 ? size_t((t.width + 7) / 8) : size_t(t.width);  // values per row
  const uint64_t totalUnits = uint64_t(units) * uint64_t(t.height);
  const uint64_t minSource = t.rle ? (totalUnits + 127) / 128 * (1 + valueBytes) : totalUnits * valueBytes;
  const bool readAlpha = mask != nullptr && (t.depth == 32 || (t.mapType == 1 && t.mapBits == 32) || t.greyAlpha);
  TIEMask* alpha = nullptr;
  if (!AllocateTargets(t, bitmap, mask, readAlpha, minSource, uint64_t(src.Remaining()), alpha, progress)) return;

  RowReader reader(src, decoder, t.rle, units);
  DecodeRows(reader, t, units, readAlpha, bitmap, alpha, progress);
  if (alpha && AllZero(*alpha)) mask->reset();
}

}  // namespace

// A null mask means the caller ignores alpha (as the parameters-only dispatch does).
void ReadTgaStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  try {
    ReadTgaImpl(stream, bitmap, params, paramsOnly, progress, mask);
  } catch (const std::exception&) {
    FailForCurrentException(progress);
  }
}

}  // namespace vantrel
