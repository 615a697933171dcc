// Channel rows of Photoshop documents: PackBits, and placing planar samples into rasters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/formats/psd_internal.h"

namespace vantrel::psd {

// Turns the planar channels of Photoshop documents into raster rows. LayoutFor and MaskLayout pick
// a raster format and a Store, the rule by which StoreRow later places samples. ReadChannelRows
// reads or unpacks one channel row by row and passes each row to StoreRow, which fills just that
// channel's slot in the pixels, so a colour image is built up by one pass per channel over the
// same bitmap. Packed channels need the row lengths from ReadRowCounts beforehand. Data that ends
// early is tolerated: samples it did not reach are stored as 0.
bool LayoutFor(int mode, int depth, TLayout& out) {
  out = TLayout{};
  out.depth = depth;
  // Returns true so that each supported combination below is a single return; on a refusal `out`
  // holds defaults apart from the depth.
  auto set = [&](TPixelFormatId f, Store s, int colours, bool alpha) {
    out.format = f;
    out.store = s;
    out.colourChannels = colours;
    out.alphaChannel = alpha;
    return true;
  };
  if (depth == 1) return mode == kModeBitmap && set(ie1g, Store::Mono, 1, false);
  if (depth == 8) {
    switch (mode) {
      case kModeGrey:
      case kModeMultichannel:
      case kModeDuotone: return set(ie8g, Store::Byte, 1, true);
      case kModeIndexed: return set(ie8p, Store::Byte, 1, false);
      case kModeRgb: return set(ie24RGB, Store::Rgb8, 3, true);
      case kModeCmyk: return set(ieCMYK, Store::Cmyk8, 4, true);
      case kModeLab: return set(ieCIELab, Store::Lab8, 3, true);
      default: return false;
    }
  }
  if (depth == 16) {
    switch (mode) {
      case kModeGrey:
      case kModeDuotone: return set(ie16gray, Store::Grey16, 1, true);
      case kModeRgb: return set(ieRGB48, Store::Rgb48, 3, true);
      // The raster format is the same as at 8 bits, so only the high byte of each sample survives;
      // Lab below does likewise.
      case kModeCmyk: return set(ieCMYK, Store::Cmyk16, 4, true);
      case kModeLab: return set(ieCIELab, Store::Lab16, 3, true);
      default: return false;
    }
  }
  if (depth == 32) {
    // Linear-light floats; documents of this depth are grey or RGB only.
    switch (mode) {
      case kModeGrey: return set(ie16gray, Store::GreyF32, 1, true);
      case kModeRgb: return set(ieRGB48, Store::RgbF32, 3, true);
      default: return false;
    }
  }
  return false;
}

// A depth other than 16 or 32 is treated as 8, and the raster is 8-bit grey in each case.
TLayout MaskLayout(int depth) {
  TLayout l;
  l.format = ie8g;
  l.depth = depth == 16 || depth == 32 ? depth : 8;
  l.store = depth == 32 ? Store::MaskF32 : depth == 16 ? Store::Mask16 : Store::Byte;
  return l;
}

uint64_t LayoutRasterBytes(const TLayout& layout, int64_t width, int64_t height, bool withAlpha) {
  uint64_t bytes = still::RasterBytes(width, height, layout.format);
  if (withAlpha) bytes += still::RasterBytes(width, height, ie8g);
  return bytes;
}

// Returns the bytes written, which may be fewer than dstLen. A control byte n of 0..127 copies the
// next n + 1 bytes, a negative one repeats the next byte 1 - n times, and -128 does nothing. So 02
// 0A 0B 0C FE 07 unpacks to 0A 0B 0C 07 07 07.
size_t UnpackBits(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstLen) {
  size_t in = 0, out = 0;
  while (in < srcLen && out < dstLen) {
    const int n = int8_t(src[in++]);
    if (n >= 0) {
      const size_t want = size_t(n) + 1;
      const size_t avail = std::min(want, srcLen - in);
      // Only what fits the row is copied, though the input still moves past the whole run.
      const size_t k = std::min(avail, dstLen - out);
      std::memcpy(dst + out, src + in, k);
      out += k;
      in += avail;
      if (avail < want) break;  // the literal run was cut off
    } else if (n != -128) {
      if (in >= srcLen) break;  // a repeat without its byte
      const size_t k = std::min(size_t(1 - n), dstLen - out);
      std::memset(dst + out, src[in++], k);
      out += k;
    }
  }
  return out;
}

namespace {

inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Built with shifts, so the result does not depend on the byte order of the host; memcpy then
// reinterprets the bits without breaking aliasing rules.
inline float BeFloat(const uint8_t* p) {
  const uint32_t bits = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A linear-light float (0..1, clamped; NaN as 0) as a 16-bit sRGB-encoded level.
uint16_t LinearToSrgb16(float v) {
  // Written as a negation because comparisons with NaN are false: a test for v <= 0 would let NaN
  // through to the rounding.
  if (!(v > 0)) return 0;
  if (v >= 1) return 65535;
  // The sRGB curve, linear near black: 0.5 encodes to about 0.735 and is stored as 48192.
  const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
  return uint16_t(std::lround(s * 65535));
}

// A float (0..1, clamped; NaN as 0) as a byte, for opacities and masks.
uint8_t UnitToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(std::lround(v * 255));
}

// The transparency channel's row into the alpha plane; float samples are opacities of 0..1.
void StoreAlphaRow(const TLayout& layout, TIEBitmap& bitmap, int y, const uint8_t* src, int64_t validBytes) {
  const int width = bitmap.Width();
  uint8_t* a = bitmap.AlphaPlane().RowPointer(y);
  if (!a) return;
  const int step = SampleBytes(layout.depth);
  // The division drops a sample cut off in the middle, and the clamp keeps the loops inside the
  // row.
  const int n = int(std::clamp<int64_t>(validBytes / step, 0, width));
  if (step == 4) {
    for (int x = 0; x < n; ++x) a[x] = UnitToByte(BeFloat(src + 4 * x));
  } else {
    // For two-byte samples this picks the first byte, the high one in big-endian order.
    for (int x = 0; x < n; ++x) a[x] = src[x * step];
  }
  // Pixels without data become fully transparent.
  std::memset(a + n, 0, size_t(width - n));
}

// Samples stored one byte per raster sample: bitmap, grey, index and mask bytes, and the 8-bit
// channels of RGB, CMYK and Lab pixels (16-bit and float ones by their high byte or as opacity).
void StoreByteRow(Store store, uint8_t* row, int width, int slot, const uint8_t* src, int n) {
  switch (store) {
    case Store::Mono:
      // Inverted because a set bit is black in the file and white in the raster. Here n counts
      // packed bytes, not pixels.
      for (int x = 0; x < n; ++x) row[x] = uint8_t(~src[x]);
      std::memset(row + n, 0, size_t((width + 7) / 8 - n));
      break;
    case Store::Byte:
      std::memcpy(row, src, size_t(n));
      std::memset(row + n, 0, size_t(width - n));
      break;
    case Store::Mask16:
      for (int x = 0; x < n; ++x) row[x] = src[2 * x];
      std::memset(row + n, 0, size_t(width - n));
      break;
    case Store::Rgb8: {
      // The raster keeps blue first, so slot 0 (red) goes to byte 2 of each pixel and slot 2
      // (blue) to byte 0.
      uint8_t* d = row + (2 - slot);
      for (int x = 0; x < n; ++x) d[x * 3] = src[x];
      for (int x = n; x < width; ++x) d[x * 3] = 0;
      break;
    }
    case Store::Cmyk8: {
      uint8_t* d = row + slot;
      for (int x = 0; x < n; ++x) d[x * 4] = src[x];
      for (int x = n; x < width; ++x) d[x * 4] = 0;
      break;
    }
    case Store::Lab8: {
      uint8_t* d = row + slot;
      // The file stores a and b offset by 128 while the raster holds them as signed bytes: 128
      // becomes 0 and 100 becomes 228, which is -28. Lightness has no offset. The zero fill below
      // therefore means neutral a and b.
      const uint8_t bias = slot == 0 ? 0 : 128;
      for (int x = 0; x < n; ++x) d[x * 3] = uint8_t(src[x] - bias);
      for (int x = n; x < width; ++x) d[x * 3] = 0;
      break;
    }
    case Store::Cmyk16: {
      uint8_t* d = row + slot;
      for (int x = 0; x < n; ++x) d[x * 4] = src[2 * x];
      for (int x = n; x < width; ++x) d[x * 4] = 0;
      break;
    }
    case Store::Lab16: {
      uint8_t* d = row + slot;
      const uint8_t bias = slot == 0 ? 0 : 128;
      for (int x = 0; x < n; ++x) d[x * 3] = uint8_t(src[2 * x] - bias);
      for (int x = n; x < width; ++x) d[x * 3] = 0;
      break;
    }
    case Store::MaskF32:
      for (int x = 0; x < n; ++x) row[x] = UnitToByte(BeFloat(src + 4 * x));
      std::memset(row + n, 0, size_t(width - n));
      break;
    default:
      break;
  }
}

// Samples stored as 16-bit raster words: grey and RGB of 16 bits, and floats encoded as sRGB.
void StoreWordRow(Store store, uint8_t* row, int width, int slot, const uint8_t* src, int n) {
  switch (store) {
    case Store::Grey16:
      for (int x = 0; x < n; ++x) {
        // Converts from big-endian to the host's order, in which the raster words are written.
        const uint16_t v = Be16(src + 2 * x);
        std::memcpy(row + 2 * x, &v, 2);
      }
      std::memset(row + 2 * size_t(n), 0, 2 * size_t(width - n));
      break;
    case Store::Rgb48:
      for (int x = 0; x < n; ++x) {
        const uint16_t v = Be16(src + 2 * x);
        // Unlike the 8-bit case, slots are not reversed: the words run red, green, blue. Green
        // (slot 1) of pixel 2 lands at byte (2 * 3 + 1) * 2 = 14.
        std::memcpy(row + (size_t(x) * 3 + size_t(slot)) * 2, &v, 2);
      }
      for (int x = n; x < width; ++x) std::memset(row + (size_t(x) * 3 + size_t(slot)) * 2, 0, 2);
      break;
    case Store::GreyF32:
      for (int x = 0; x < n; ++x) {
        const uint16_t v = LinearToSrgb16(BeFloat(src + 4 * x));
        std::memcpy(row + 2 * x, &v, 2);
      }
      std::memset(row + 2 * size_t(n), 0, 2 * size_t(width - n));
      break;
    case Store::RgbF32:
      for (int x = 0; x < n; ++x) {
        const uint16_t v = LinearToSrgb16(BeFloat(src + 4 * x));
        std::memcpy(row + (size_t(x) * 3 + size_t(slot)) * 2, &v, 2);
      }
      for (int x = n; x < width; ++x) std::memset(row + (size_t(x) * 3 + size_t(slot)) * 2, 0, 2);
      break;
    default:
      break;
  }
}

}  // namespace

void StoreRow(const TLayout& layout, TIEBitmap& bitmap, int slot, int y, const uint8_t* src, int64_t validBytes) {
  const int width = bitmap.Width();
  // Has to precede the slot check below, which lets through colour channels only.
  if (slot == kAlphaSlot) return StoreAlphaRow(layout, bitmap, y, src, validBytes);
  uint8_t* row = bitmap.RowPointer(y);
  // Channels beyond the layout's colours are silently ignored.
  if (!row || slot < 0 || slot >= layout.colourChannels) return;
  const int bytesPerSample = SampleBytes(layout.depth);
  const int64_t limit = layout.store == Store::Mono ? (int64_t(width) + 7) / 8 : width;
  // The row functions index by n without further checks, so it is limited here to the row. For
  // 16-bit samples, 7 valid bytes give n = 3.
  const int n = int(std::clamp<int64_t>(validBytes / bytesPerSample, 0, limit));
  const bool words = layout.store == Store::Grey16 || layout.store == Store::Rgb48 || layout.store == Store::GreyF32 ||
                     layout.store == Store::RgbF32;
  if (words) StoreWordRow(layout.store, row, width, slot, src, n);
  else StoreByteRow(layout.store, row, width, slot, src, n);
}

// A negative t means no transparent index. Otherwise the whole alpha plane is rewritten, replacing
// opacities stored there before.
void ApplyTransparentIndex(TIEBitmap& bitmap, int t) {
  if (t < 0 || bitmap.PixelFormat() != ie8p || !bitmap.HasPixels()) return;
  TIEBitmap& alpha = bitmap.AlphaPlane();
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* index = bitmap.RowPointer(y);
    uint8_t* a = alpha.RowPointer(y);
    if (!index || !a) continue;
    for (int x = 0; x < width; ++x) a[x] = index[x] == t ? 0 : 255;
  }
}

// `width` is the size of one count in bytes, not a pixel width, and must not be 0. The result may
// be shorter than `count`, so its size is what belongs in countsKnown of ReadChannelRows.
std::vector<uint32_t> ReadRowCounts(still::TByteSource& src, int64_t count, int64_t available, int width) {
  // Capping by the available bytes keeps a large claimed count from forcing a large allocation:
  // 300 two-byte counts with 101 bytes left give 50.
  const int64_t known = std::clamp<int64_t>(available / width, 0, count);
  std::vector<uint8_t> raw(size_t(known) * size_t(width));
  const int64_t got = int64_t(src.Read(raw.data(), raw.size())) / width;
  std::vector<uint32_t> counts(static_cast<size_t>(got));
  for (int64_t i = 0; i < got; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < width; ++k) v = (v << 8) | raw[size_t(i * width + k)];
    counts[size_t(i)] = v;
  }
  return counts;
}

// A null `counts` means unpacked rows; otherwise counts[y] is the packed length of row y. `limit`
// is a stream position, not a length. False means cancelled, while data that runs short still
// returns true.
bool ReadChannelRows(still::TByteSource& src, int64_t limit, const TLayout& layout, TIEBitmap& bitmap, int slot,
                     int width, int height, const uint32_t* counts, int64_t countsKnown, ProgressRecord& progress) {
  const int64_t rowBytes = FileRowBytes(width, layout.depth);
  std::vector<uint8_t> row(size_t(rowBytes) + 1);
  std::vector<uint8_t> packed;
  for (int y = 0; y < height; ++y) {
    if (progress.Aborted()) return false;
    const int64_t room = std::max<int64_t>(limit - src.Position(), 0);
    // Stays 0 for rows past the known counts; StoreRow is called for them all the same, so that
    // their samples are cleared.
    int64_t valid = 0;
    if (!counts) {
      valid = int64_t(src.Read(row.data(), size_t(std::min(rowBytes, room))));
    } else if (y < countsKnown) {
      // Bounded by the bytes the file still holds, whatever the count claims.
      const size_t take = size_t(std::min<int64_t>(counts[y], room));
      // The buffer only grows and is reused from row to row, so bytes beyond `got` may be left
      // over from an earlier one.
      if (packed.size() < take) packed.resize(take);
      const size_t got = src.Read(packed.data(), take);
      valid = int64_t(UnpackBits(packed.data(), got, row.data(), size_t(rowBytes)));
    }
    StoreRow(layout, bitmap, slot, y, row.data(), valid);
  }
  return true;
}

}  // namespace vantrel::psd
