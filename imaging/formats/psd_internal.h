// Pieces shared by the PSD composite and layer readers: how a colour mode and depth map onto a
// raster, the PackBits row decoder and the reader of one channel's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/progress.h"
#include "imaging/formats/psd_reader.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel::psd {

inline constexpr int kModeBitmap = 0, kModeGrey = 1, kModeIndexed = 2, kModeRgb = 3, kModeCmyk = 4,
                     kModeMultichannel = 7, kModeDuotone = 8, kModeLab = 9;

// How the samples of one channel row land in a raster.
enum class Store : uint8_t {
  Mono,    // ie1g: the row's bytes inverted (1 is black in the file)
  Byte,    // ie8g / ie8p: 8-bit samples as they are
  Rgb8,    // ie24RGB: slot s into byte 2 - s
  Cmyk8,   // ieCMYK: slot s into byte s
  Lab8,    // ieCIELab: L* as stored, a* and b* less 128
  Grey16,  // ie16gray: big-endian words in host order
  Rgb48,   // ieRGB48: slot s into word s, host order
  Cmyk16,  // ieCMYK: high bytes
  Lab16,   // ieCIELab: high bytes, a* and b* less 128
  Mask16,  // ie8g from 16-bit samples: high bytes (layer masks of 16-bit documents)
  GreyF32,  // ie16gray from 32-bit linear floats, sRGB-encoded
  RgbF32,   // ieRGB48 from 32-bit linear floats, sRGB-encoded
  MaskF32,  // ie8g from 32-bit floats (0..1)
};

struct TLayout {
  TPixelFormatId format = ieNoFormat;
  Store store = Store::Byte;
  int depth = 8;           // bits per sample in the file
  int colourChannels = 1;  // channels 0 .. colourChannels-1 carry colour
  bool alphaChannel = false;  // channel colourChannels (or -1 in a layer) is the transparency
};

// The raster layout of a colour mode and depth; false for combinations that are not decoded.
bool LayoutFor(int mode, int depth, TLayout& out);
// Layout of a layer's user mask in a document of the given depth.
TLayout MaskLayout(int depth);

// Channel slots: 0..3 colour, then the transparency; anything else is read past.
inline constexpr int kAlphaSlot = 4;
inline constexpr int kSkipSlot = -1;

// Bytes of one channel row in the file, 0 when it cannot be represented.
inline int64_t FileRowBytes(int64_t width, int depth) {
  if (width <= 0 || depth <= 0) return 0;
  return (width * depth + 7) / 8;
}

// Bytes of one sample in the file (1 for bit-packed rows).
inline int SampleBytes(int depth) { return depth >= 8 ? depth / 8 : 1; }

// Decodes PackBits from src into dst: a control byte n of 0..127 copies the next n + 1 bytes,
// -1..-127 repeats the next byte 1 - n times, -128 is skipped. Output beyond dstLen is dropped;
// input that ends inside a run ends the row. Returns the bytes produced.
size_t UnpackBits(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstLen);

// Stores row y of a channel into its slot: the first validBytes of src came from the file; the
// samples they do not cover are stored as zero, so truncated data always gives the same raster.
void StoreRow(const TLayout& layout, TIEBitmap& bitmap, int slot, int y, const uint8_t* src, int64_t validBytes);

// Index transparency of an ie8p raster: alpha 0 where the index equals t, 255 elsewhere.
void ApplyTransparentIndex(TIEBitmap& bitmap, int t);

// Reads the rows of one channel (raw when counts is null, else PackBits with one byte count per
// row, counts[0 .. countsKnown-1]) from src into the raster slot, never reading at or beyond
// limit (an absolute stream position). Rows the data does not reach are stored as zero.
// Returns false when progress was aborted.
bool ReadChannelRows(still::TByteSource& src, int64_t limit, const TLayout& layout, TIEBitmap& bitmap, int slot,
                     int width, int height, const uint32_t* counts, int64_t countsKnown, ProgressRecord& progress);

// Reads count big-endian PackBits row lengths of `width` bytes each (2 in documents, 4 in large
// documents); fewer when the source ends first.
std::vector<uint32_t> ReadRowCounts(still::TByteSource& src, int64_t count, int64_t available, int width);

// Bytes a raster of the layout needs for its colour and (when present) transparency planes.
uint64_t LayoutRasterBytes(const TLayout& layout, int64_t width, int64_t height, bool withAlpha);

// The checked file header.
struct THeader {
  int64_t start = 0;  // stream position of the signature
  bool large = false;  // version 2: section lengths, channel lengths and row counts are wider
  int channels = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  int mode = 0;
  // Bytes of the layer section's lengths and of a layer channel's data length.
  int LengthBytes() const { return large ? 8 : 4; }
  // Bytes of one PackBits row count.
  int RowCountBytes() const { return large ? 4 : 2; }
};

// The part of the layer and mask section that holds the layer records and their channel data.
struct TLayerInfo {
  int64_t recordsStart = 0;  // first layer record
  int64_t end = 0;           // end of the layer records and channel data (within the stream)
  int count = 0;             // number of layer records (absolute value of the stored count)
  bool negative = false;     // stored count below zero: the composite's first extra channel is its transparency
};

// True for the tagged-block keys whose length takes 8 bytes in large documents.
bool HasLongLength(const char key[4]);

// Finds the layer information of the layer and mask section [start, end): the layer-info block,
// or, when that is empty (16- and 32-bit documents), the Lr16, Lr32 or Layr tagged block after
// the global layer mask. A count of 0 when there is none.
TLayerInfo LocateLayerInfo(TIEStream& stream, const THeader& header, int64_t start, int64_t end);

// Undoes the white matte of a composite whose colours were blended over white by its alpha
// plane (in the raster's own format: grey, RGB, CMYK, Lab at 8 or 16 bits).
void UnmatteFromWhite(TIEBitmap& bitmap);

// Composes the visible layers (ie24RGB rasters, each optionally followed by its mask) onto a
// transparent width x height canvas: opacity, fill opacity, masks, clipping, hidden groups and
// the blend modes. False when no layer could be drawn or the raster cannot be allocated.
bool ComposeLayers(const TPsdLayerList& layers, int width, int height, TIEBitmap& out);

// Reads the layer records and their channel data into layers (layer objects whose raster stayed
// empty are dropped with their masks). Layer rasters are allocated only as far as their channel
// data could fill them. Returns false when progress was aborted.
bool ReadLayers(TIEStream& stream, const THeader& header, const TLayerInfo& info, TPsdLayerList& layers,
                ProgressRecord& progress);

}  // namespace vantrel::psd
