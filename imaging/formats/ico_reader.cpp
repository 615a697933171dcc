// Windows icon and cursor files: the directory, device-independent-bitmap images with their
// colour (XOR) bitmap and AND mask, and PNG-compressed images (handed to the PNG reader).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/readers.h"
#include "imaging/formats/bmp_reader.h"

namespace vantrel {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void ReadOrZero(TIEStream& stream, uint8_t* buffer, int64_t count) {
  int64_t got = std::max<int64_t>(0, stream.Read(buffer, count));
  if (got < count) std::memset(buffer + got, 0, size_t(count - got));
}

// Bits needed for a colour count: ceil(log2 c) (2 -> 1, 16 -> 4, 255 -> 8).
int BitsForColours(int c) {
  int bits = 0;
  while (bits < 31 && (1 << bits) < c) ++bits;
  return bits;
}

int DpiFromPpm(int32_t ppm) {
  if (ppm < 1) return kDefaultDpi;
  return int(std::lrint(double(ppm) / 100.0 * 2.54));
}

struct DirEntry {
  uint8_t width = 0, height = 0, colours = 0, reserved = 0;
  uint16_t word1 = 0;  // icons: planes; cursors: hot-spot x
  uint16_t word2 = 0;  // icons: bit count; cursors: hot-spot y
  uint32_t size = 0, offset = 0;
};

bool ReadEntry(TIEStream& stream, DirEntry& e) {
  uint8_t b[16];
  if (!stream.ReadExact(b, 16)) return false;
  e.width = b[0];
  e.height = b[1];
  e.colours = b[2];
  e.reserved = b[3];
  e.word1 = Le16(b + 4);
  e.word2 = Le16(b + 6);
  e.size = Le32(b + 8);
  e.offset = Le32(b + 12);
  return true;
}

struct ImageRequest {
  bool cursor = false;
  const DirEntry* entry = nullptr;  // none for a headerless stream
  bool ignoreAlpha = true;
  bool paramsOnly = false;
};

void DecodeImage(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, std::unique_ptr<TIEMask>* mask,
                 const ImageRequest& req, ProgressRecord& progress) {
  uint8_t info[40];
  if (!stream.ReadExact(info, 40)) {
    progress.Abort();
    return;
  }
  // PNG-compressed image (also met in cursors, whose directory is otherwise the same).
  if (std::memcmp(info, kPngSignature, 8) == 0) {
    stream.Seek(-40, SeekOrigin::Current);
    ReadPngStream(stream, bitmap, params, req.paramsOnly, progress, mask);
    return;
  }
  const int32_t hdrWidth = int32_t(Le32(info + 4));
  const int32_t hdrHeight = int32_t(Le32(info + 8));
  const int hdrBits = Le16(info + 14);
  const DirEntry* entry = req.entry;

  int width = 0, height = 0;
  if (!entry) {
    width = hdrWidth;
    height = hdrHeight / 2;
    if (!req.cursor) {
      params.IcoSizes[0] = TIcoSize{width, height};
      params.SetFrameIndex(0);
    }
  }
  params.SetResolutionX(DpiFromPpm(int32_t(Le32(info + 24))));
  params.SetResolutionY(DpiFromPpm(int32_t(Le32(info + 28))));

  int bits = req.cursor ? hdrBits : (hdrBits ? hdrBits : (entry ? entry->word2 : 0));
  if (bits == 0) {
    int colours = entry ? entry->colours : 0;
    if (colours == 0) {
      progress.Abort();
      return;
    }
    bits = BitsForColours(colours);
  }

  if (entry && !req.cursor) {
    width = entry->width ? entry->width : hdrWidth;
    height = entry->height ? entry->height : hdrHeight / 2;
    if (entry->width && hdrWidth != entry->width && hdrWidth != 0 && hdrWidth < 2048 && hdrHeight < 2048) {
      width = hdrWidth;
      height = hdrHeight / 2;
    }
  } else if (entry) {
    width = entry->width ? entry->width : 256;
    height = entry->height ? entry->height : 256;
  }

  // Colour table.
  int tableSize = 0;
  if (!req.cursor) {
    if (bits <= 8) tableSize = 1 << bits;
  } else {
    int colours = entry ? (entry->colours == 255 ? 256 : entry->colours) : 0;
    if (colours == 0 && bits <= 8) colours = 1 << bits;
    if (colours <= 256) tableSize = colours;
  }
  params.Palette.clear();
  if (tableSize > 0) {
    std::vector<uint8_t> table(size_t(tableSize) * 4);
    ReadOrZero(stream, table.data(), int64_t(table.size()));
    params.Palette.resize(size_t(tableSize));
    for (int i = 0; i < tableSize; ++i)
      params.Palette[size_t(i)] = TBGR{table[size_t(i) * 4], table[size_t(i) * 4 + 1], table[size_t(i) * 4 + 2]};
  }

  if (req.cursor) {
    params.SampleBits = bits;
    params.ChannelCount = 1;
  } else if (bits <= 8) {
    params.SampleBits = bits;
    params.ChannelCount = 1;
  } else if (bits == 24) {
    params.SampleBits = 8;
    params.ChannelCount = 3;
  } else if (bits == 32) {
    params.SampleBits = 8;
    params.ChannelCount = 4;
  }
  params.ImageWidth = params.StoredWidth = width;
  params.ImageHeight = params.StoredHeight = height;
  if (req.paramsOnly) return;

  if (width <= 0 || height <= 0 || !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
    progress.Abort();
    return;
  }
  const bool native = !req.cursor && params.NativePixelFormat;
  // 1-bit black-and-white images keep their bits; other two-colour palettes go through the table.
  const bool mono = bits == 1 && params.PaletteSize() == 2 && params.Palette[0] == TBGR{0, 0, 0} &&
                    params.Palette[1] == TBGR{255, 255, 255};
  const TPixelFormatId format = mono ? ie1g : (native && bits <= 8) ? ie8p : ie24RGB;
  const int64_t colourRow = TIEBitmap::ComputeRowBytes(width, bits);
  const int64_t maskRow = TIEBitmap::ComputeRowBytes(width, 1);
  const int64_t rasterRow = TIEBitmap::ComputeRowBytes(width, kBitsPerPixelOf[format]);
  const int64_t available = std::max<int64_t>(0, stream.Size() - stream.Position());
  if (colourRow > INT_MAX / 2 || rasterRow > INT_MAX / 2 || !RasterFitsStream(rasterRow * height, available) ||
      !bitmap.Reallocate(width, height, format)) {
    progress.Abort();
    return;
  }
  TBGR lut[256] = {};
  for (int i = 0; i < std::min(256, params.PaletteSize()); ++i) lut[i] = params.Palette[size_t(i)];
  if (format == ie8p)
    for (int i = 0; i < (1 << bits); ++i) bitmap.SetPaletteEntry(i, lut[i]);

  TIEMask* alpha = nullptr;
  if (!req.ignoreAlpha && mask) {
    if (!*mask) *mask = std::make_unique<TIEMask>();
    if ((*mask)->Reallocate(width, height, ie8g)) {
      (*mask)->FillWith(255);
      alpha = mask->get();
    } else {
      mask->reset();
    }
  }

  progress.SetWorkUnits(height);
  std::vector<uint8_t> row(static_cast<size_t>(colourRow));
  bool anyFourthByte = false;
  for (int k = 0; k < height; ++k) {
    progress.Report(k);
    if (progress.Aborted()) return;
    const int y = height - 1 - k;
    uint8_t* out = bitmap.RowPointer(y);
    if (mono || bits == 24) {
      ReadOrZero(stream, out, colourRow);
      continue;
    }
    ReadOrZero(stream, row.data(), colourRow);
    if (bits == 32) {
      uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
      for (int x = 0; x < width; ++x) {
        std::memcpy(out + x * 3, &row[size_t(x) * 4], 3);
        uint8_t v = row[size_t(x) * 4 + 3];
        anyFourthByte |= v != 0;
        if (a) a[x] = v;
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const uint8_t index = bits == 8   ? row[size_t(x)]
                              : bits == 1 ? (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1
                              : (x & 1)   ? row[size_t(x) >> 1] & 0x0F
                                          : row[size_t(x) >> 1] >> 4;
        if (native) out[x] = index;
        else std::memcpy(out + x * 3, &lut[index], 3);
      }
    }
  }

  // The AND mask follows the colour bitmap. Palette images always apply it; 24-bit images, and
  // 32-bit ones whose fourth bytes are all 0, apply it to the alpha only when it is present.
  const int64_t maskBytes = maskRow * height;
  const bool palette = bits <= 8;
  const bool useMask = palette || (alpha && (bits == 24 || !anyFourthByte) &&
                                   std::max<int64_t>(0, stream.Size() - stream.Position()) >= maskBytes);
  if (useMask) {
    const TBGR background = req.cursor ? params.CurBackground : params.IcoBackground;
    const bool whiteBackground = background == TBGR{255, 255, 255};
    std::vector<uint8_t> andRow(static_cast<size_t>(maskRow));
    for (int k = 0; k < height; ++k) {
      const int y = height - 1 - k;
      ReadOrZero(stream, andRow.data(), maskRow);
      uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
      uint8_t* out = bitmap.RowPointer(y);
      for (int x = 0; x < width; ++x) {
        bool set = (andRow[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
        if (a) a[x] = set ? 0 : palette ? a[x] : 255;
        if (!set || !palette) continue;
        if (mono) {
          if (whiteBackground) out[x >> 3] ^= uint8_t(0x80 >> (x & 7));
        } else if (!native) {
          std::memcpy(out + x * 3, &background, 3);
        }
      }
    }
  }

  if (alpha) {
    bool allOpaque = true;
    for (int y = 0; y < height && allOpaque; ++y) {
      const uint8_t* a = alpha->RowPointer(y);
      for (int x = 0; x < width; ++x)
        if (a[x] != 255) {
          allOpaque = false;
          break;
        }
    }
    if (allOpaque) mask->reset();
  }
}

void ReadIconOrCursor(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                      ProgressRecord& progress, std::unique_ptr<TIEMask>* mask, bool cursor) {
  const int64_t start = stream.Position();
  ImageRequest req;
  req.cursor = cursor;
  req.ignoreAlpha = paramsOnly || !mask;
  req.paramsOnly = paramsOnly;
  DirEntry entry;

  if (params.BmpHeaderless) {
    if (cursor) {
      uint8_t hot[4];
      if (!stream.ReadExact(hot, 4)) {
        progress.Abort();
        return;
      }
      params.CurHotSpotX = Le16(hot);
      params.CurHotSpotY = Le16(hot + 2);
    }
    DecodeImage(stream, bitmap, params, mask, req, progress);
    return;
  }

  uint8_t header[6];
  if (!stream.ReadExact(header, 6)) {
    progress.Abort();
    return;
  }
  if (!cursor && header[0] == 'B' && header[1] == 'M') {
    stream.SetPosition(start);
    TBmpReadOptions options;
    options.ignoreAlpha = req.ignoreAlpha;
    options.paramsOnly = paramsOnly;
    ReadBmpStreamEx(stream, bitmap, params, mask, options, progress);
    return;
  }
  const int count = Le16(header + 4);
  const int wanted = params.FrameIndex;
  // An image the directory does not hold is a failed load (the raster would otherwise keep
  // the previous picture while the load reports success).
  if (wanted < 0 || wanted >= count) {
    progress.Abort();
    return;
  }

  if (!cursor) {
    params.IcoSizes.fill(TIcoSize{});
    params.IcoBitCounts.fill(0);
    for (int i = 0; i < std::min(count, kIcoTableSize); ++i) {
      DirEntry e;
      if (!ReadEntry(stream, e)) break;
      if (e.width && e.height) params.IcoSizes[size_t(i)] = TIcoSize{e.width, e.height};
      params.IcoBitCounts[size_t(i)] = e.word2 ? e.word2 : e.colours ? BitsForColours(e.colours) : 24;
    }
  }
  // The image is the directory's entry at the wanted index.
  stream.SetPosition(start + 6 + int64_t(wanted) * 16);
  if (!ReadEntry(stream, entry)) {
    progress.Abort();
    return;
  }
  if (cursor) {
    params.CurHotSpotX = entry.word1;
    params.CurHotSpotY = entry.word2;
  }
  if (int64_t(entry.offset) >= stream.Size() - start) {
    progress.Abort();
    return;
  }
  stream.SetPosition(start + entry.offset);
  req.entry = &entry;
  DecodeImage(stream, bitmap, params, mask, req, progress);
}

}  // namespace

void ReadIcoStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  ReadIconOrCursor(stream, bitmap, params, paramsOnly, progress, mask, false);
}

void ReadCurStream(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool paramsOnly,
                   ProgressRecord& progress, std::unique_ptr<TIEMask>* mask) {
  ReadIconOrCursor(stream, bitmap, params, paramsOnly, progress, mask, true);
}

int IcoImageCount(TIEStream& stream) {
  const int64_t start = stream.Position();
  uint8_t header[6];
  bool ok = stream.ReadExact(header, 6);
  stream.SetPosition(start);
  if (!ok) return 0;
  // A bitmap file named as an icon loads as one picture.
  if (header[0] == 'B' && header[1] == 'M') return 1;
  uint16_t reserved = Le16(header), type = Le16(header + 2);
  if (reserved != 0 || (type != 1 && type != 2)) return 0;
  return Le16(header + 4);
}

}  // namespace vantrel
