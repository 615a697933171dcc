// Windows icon and cursor files: the directory, device-independent-bitmap images with their
// colour (XOR) bitmap and AND mask, and PNG-compressed images (handed to the PNG reader).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/readers.h"
#include "imaging/formats/bmp_reader.h"

namespace vantrel {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kDirHeaderSize = 6;     // reserved, type, image count
constexpr int kDirEntrySize = 16;
constexpr int kInfoHeaderSize = 40;   // the bitmap information header of each image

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
  uint8_t b[kDirEntrySize];
  if (!stream.ReadExact(b, kDirEntrySize)) return false;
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

// Size and depth of one image, from its directory entry and its information header.
struct ImageShape {
  int width = 0;
  int height = 0;
  int bits = 0;
};

// The image's size. A headerless stream has only the information header, whose height counts
// the colour bitmap and the AND mask together; a directory entry's 0 means 256 for cursors and
// the header's size for icons, whose header also wins when it differs plausibly from the entry.
void ShapeSize(const uint8_t* info, const ImageRequest& req, TIOParamsVals& params, ImageShape& shape) {
  const int32_t hdrWidth = int32_t(Le32(info + 4));
  const int32_t hdrHeight = int32_t(Le32(info + 8));
  const DirEntry* entry = req.entry;
  if (!entry) {
    shape.width = hdrWidth;
    shape.height = hdrHeight / 2;
    if (!req.cursor) {
      params.IcoSizes[0] = TIcoSize{shape.width, shape.height};
      params.SetFrameIndex(0);
    }
  } else if (!req.cursor) {
    shape.width = entry->width ? entry->width : hdrWidth;
    shape.height = entry->height ? entry->height : hdrHeight / 2;
    if (entry->width && hdrWidth != entry->width && hdrWidth != 0 && hdrWidth < 2048 && hdrHeight < 2048) {
      shape.width = hdrWidth;
      shape.height = hdrHeight / 2;
    }
  } else {
    shape.width = entry->width ? entry->width : 256;
    shape.height = entry->height ? entry->height : 256;
  }
}

// Bits per pixel: the header's, else the entry's, else enough for the entry's colour count.
bool ShapeBits(const uint8_t* info, const ImageRequest& req, ImageShape& shape, ProgressRecord& progress) {
  const int hdrBits = Le16(info + 14);
  const DirEntry* entry = req.entry;
  shape.bits = req.cursor ? hdrBits : (hdrBits ? hdrBits : (entry ? entry->word2 : 0));
  if (shape.bits != 0) return true;
  const int colours = entry ? entry->colours : 0;
  if (colours == 0) {
    progress.Fail(TLoadOutcome::BadHeader, "ICO image without bit count or colour count");
    return false;
  }
  shape.bits = BitsForColours(colours);
  return true;
}

// The colour table after the header: a full table for icons of 8 bits or fewer; for cursors
// the entry's colour count (255 meaning 256), or a full table when it gives none.
void ReadColourTable(TIEStream& stream, const ImageRequest& req, int bits, TIOParamsVals& params) {
  int tableSize = 0;
  if (!req.cursor) {
    if (bits <= 8) tableSize = 1 << bits;
  } else {
    int colours = req.entry ? (req.entry->colours == 255 ? 256 : req.entry->colours) : 0;
    if (colours == 0 && bits <= 8) colours = 1 << bits;
    if (colours <= 256) tableSize = colours;
  }
  params.Palette.clear();
  if (tableSize <= 0) return;
  std::vector<uint8_t> table(size_t(tableSize) * 4);
  ReadOrZero(stream, table.data(), int64_t(table.size()));
  params.Palette.resize(size_t(tableSize));
  for (size_t i = 0; i < size_t(tableSize); ++i) params.Palette[i] = TBGR{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]};
}

void FillRecord(const ImageShape& shape, bool cursor, TIOParamsVals& params) {
  if (cursor || shape.bits <= 8) {
    params.SampleBits = shape.bits;
    params.ChannelCount = 1;
  } else if (shape.bits == 24) {
    params.SampleBits = 8;
    params.ChannelCount = 3;
  } else if (shape.bits == 32) {
    params.SampleBits = 8;
    params.ChannelCount = 4;
  }
  params.ImageWidth = params.StoredWidth = shape.width;
  params.ImageHeight = params.StoredHeight = shape.height;
}

bool CheckDecodable(const ImageShape& shape, ProgressRecord& progress) {
  if (shape.width <= 0 || shape.height <= 0) {
    progress.Fail(TLoadOutcome::BadHeader,
                  "ICO size " + std::to_string(shape.width) + "x" + std::to_string(shape.height));
    return false;
  }
  const int bits = shape.bits;
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
    progress.Fail(TLoadOutcome::Unsupported, "ICO " + std::to_string(bits) + " bits per pixel");
    return false;
  }
  return true;
}

// How the stored image lands in the raster.
struct Target {
  bool native = false;  // palette indices stay indices (ie8p)
  bool mono = false;    // a black-and-white 1-bit image keeps its bits (ie1g)
  TPixelFormatId format = ie24RGB;
  int64_t colourRow = 0;  // bytes of a stored colour row
  TBGR lut[256] = {};
};

void ChooseTarget(const ImageShape& shape, bool cursor, const TIOParamsVals& params, Target& t) {
  t.native = !cursor && params.NativePixelFormat;
  // 1-bit black-and-white images keep their bits; other two-colour palettes go through the table.
  t.mono = shape.bits == 1 && params.PaletteSize() == 2 && params.Palette[0] == TBGR{0, 0, 0} &&
           params.Palette[1] == TBGR{255, 255, 255};
  t.format = t.mono ? ie1g : (t.native && shape.bits <= 8) ? ie8p : ie24RGB;
  t.colourRow = TIEBitmap::ComputeRowBytes(shape.width, shape.bits);
  for (int i = 0; i < std::min(256, params.PaletteSize()); ++i) t.lut[i] = params.Palette[size_t(i)];
}

TIEMask* PrepareAlphaMask(const ImageShape& shape, bool ignoreAlpha, std::unique_ptr<TIEMask>* mask) {
  if (ignoreAlpha || !mask) return nullptr;
  return NewOpaqueMask(shape.width, shape.height, mask);
}

// Converts one stored row of palette indices or 32-bit pixels; notes whether any fourth byte is set.
void DecodeColourRow(const uint8_t* row, uint8_t* out, uint8_t* a, const ImageShape& shape, const Target& t,
                     bool& anyFourthByte) {
  const int bits = shape.bits;
  if (bits == 32) {
    for (int x = 0; x < shape.width; ++x) {
      std::memcpy(out + x * 3, &row[size_t(x) * 4], 3);
      const uint8_t v = row[size_t(x) * 4 + 3];
      anyFourthByte |= v != 0;
      if (a) a[x] = v;
    }
    return;
  }
  for (int x = 0; x < shape.width; ++x) {
    const uint8_t index = bits == 8   ? row[size_t(x)]
                          : bits == 1 ? (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1
                          : (x & 1)   ? row[size_t(x) >> 1] & 0x0F
                                      : row[size_t(x) >> 1] >> 4;
    if (t.native) out[x] = index;
    else std::memcpy(out + x * 3, &t.lut[index], 3);
  }
}

// Decodes the bottom-up colour bitmap. False when the load was stopped.
bool DecodeColourRows(TIEStream& stream, TIEBitmap& bitmap, TIEMask* alpha, const ImageShape& shape, const Target& t,
                      bool& anyFourthByte, ProgressRecord& progress) {
  progress.SetWorkUnits(shape.height);
  std::vector<uint8_t> row(static_cast<size_t>(t.colourRow));
  for (int k = 0; k < shape.height; ++k) {
    progress.Report(k);
    if (progress.Aborted()) return false;
    const int y = shape.height - 1 - k;
    uint8_t* out = bitmap.RowPointer(y);
    if (t.mono || shape.bits == 24) {
      ReadOrZero(stream, out, t.colourRow);
      continue;
    }
    ReadOrZero(stream, row.data(), t.colourRow);
    DecodeColourRow(row.data(), out, alpha ? alpha->RowPointer(y) : nullptr, shape, t, anyFourthByte);
  }
  return true;
}

// Applies the AND mask's set bits: transparent alpha, and for palette images the background
// colour (or, for black-and-white ones on a white background, inverted bits).
void ApplyAndMask(TIEStream& stream, TIEBitmap& bitmap, TIEMask* alpha, const ImageShape& shape, const Target& t,
                  TBGR background) {
  const int64_t maskRow = TIEBitmap::ComputeRowBytes(shape.width, 1);
  const bool palette = shape.bits <= 8;
  const bool whiteBackground = background == TBGR{255, 255, 255};
  std::vector<uint8_t> andRow(static_cast<size_t>(maskRow));
  for (int k = 0; k < shape.height; ++k) {
    const int y = shape.height - 1 - k;
    ReadOrZero(stream, andRow.data(), maskRow);
    uint8_t* a = alpha ? alpha->RowPointer(y) : nullptr;
    uint8_t* out = bitmap.RowPointer(y);
    for (int x = 0; x < shape.width; ++x) {
      const bool set = (andRow[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
      if (a) a[x] = set ? 0 : palette ? a[x] : 255;
      if (!set || !palette) continue;
      if (t.mono) {
        if (whiteBackground) out[x >> 3] ^= uint8_t(0x80 >> (x & 7));
      } else if (!t.native) {
        std::memcpy(out + x * 3, &background, 3);
      }
    }
  }
}


// Reads the image at the stream's position: a PNG stream, or an information header followed by
// the colour table, the colour bitmap and the AND mask.
void DecodeImage(TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, std::unique_ptr<TIEMask>* mask,
                 const ImageRequest& req, ProgressRecord& progress) {
  uint8_t info[kInfoHeaderSize];
  if (!stream.ReadExact(info, kInfoHeaderSize)) {
    progress.Fail(TLoadOutcome::Truncated, "ICO image header");
    return;
  }
  // PNG-compressed image (also met in cursors, whose directory is otherwise the same).
  if (std::memcmp(info, kPngSignature, 8) == 0) {
    stream.Seek(-kInfoHeaderSize, SeekOrigin::Current);
    ReadPngStream(stream, bitmap, params, req.paramsOnly, progress, mask);
    return;
  }
  ImageShape shape;
  ShapeSize(info, req, params, shape);
  params.SetResolutionX(DpiFromPpm(int32_t(Le32(info + 24))));
  params.SetResolutionY(DpiFromPpm(int32_t(Le32(info + 28))));
  if (!ShapeBits(info, req, shape, progress)) return;
  ReadColourTable(stream, req, shape.bits, params);
  FillRecord(shape, req.cursor, params);
  if (req.paramsOnly || !CheckDecodable(shape, progress)) return;

  Target t;
  ChooseTarget(shape, req.cursor, params, t);
  const int64_t available = std::max<int64_t>(0, stream.Size() - stream.Position());
  if (!AllocateRasterFor(bitmap, shape.width, shape.height, t.format, t.colourRow, available, "ICO", progress)) return;
  if (t.format == ie8p)
    for (int i = 0; i < (1 << shape.bits); ++i) bitmap.SetPaletteEntry(i, t.lut[i]);

  TIEMask* alpha = PrepareAlphaMask(shape, req.ignoreAlpha, mask);
  bool anyFourthByte = false;
  if (!DecodeColourRows(stream, bitmap, alpha, shape, t, anyFourthByte, progress)) return;

  // The AND mask follows the colour bitmap. Palette images always apply it; 24-bit images, and
  // 32-bit ones whose fourth bytes are all 0, apply it to the alpha only when it is present.
  const int64_t maskBytes = TIEBitmap::ComputeRowBytes(shape.width, 1) * shape.height;
  const bool useMask = shape.bits <= 8 || (alpha && (shape.bits == 24 || !anyFourthByte) &&
                                           std::max<int64_t>(0, stream.Size() - stream.Position()) >= maskBytes);
  if (useMask) ApplyAndMask(stream, bitmap, alpha, shape, t, req.cursor ? params.CurBackground : params.IcoBackground);
  if (alpha) {
    alpha->CheckAllOpaque();
    if (alpha->AllOpaque()) mask->reset();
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
        progress.Fail(TLoadOutcome::Truncated, "CUR hot spot");
        return;
      }
      params.CurHotSpotX = Le16(hot);
      params.CurHotSpotY = Le16(hot + 2);
    }
    DecodeImage(stream, bitmap, params, mask, req, progress);
    return;
  }

  uint8_t header[kDirHeaderSize];
  if (!stream.ReadExact(header, kDirHeaderSize)) {
    progress.Fail(TLoadOutcome::Truncated, "ICO directory header");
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
    progress.Fail(TLoadOutcome::BadHeader,
                  "ICO image " + std::to_string(wanted) + " of a directory of " + std::to_string(count));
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
  stream.SetPosition(start + kDirHeaderSize + int64_t(wanted) * kDirEntrySize);
  if (!ReadEntry(stream, entry)) {
    progress.Fail(TLoadOutcome::Truncated, "ICO directory");
    return;
  }
  if (cursor) {
    params.CurHotSpotX = entry.word1;
    params.CurHotSpotY = entry.word2;
  }
  if (int64_t(entry.offset) >= stream.Size() - start) {
    progress.Fail(TLoadOutcome::Truncated, "ICO image at offset " + std::to_string(entry.offset));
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
  uint8_t header[kDirHeaderSize];
  bool ok = stream.ReadExact(header, kDirHeaderSize);
  stream.SetPosition(start);
  if (!ok) return 0;
  // A bitmap file named as an icon loads as one picture.
  if (header[0] == 'B' && header[1] == 'M') return 1;
  uint16_t reserved = Le16(header), type = Le16(header + 2);
  if (reserved != 0 || (type != 1 && type != 2)) return 0;
  return Le16(header + 4);
}

}  // namespace vantrel
