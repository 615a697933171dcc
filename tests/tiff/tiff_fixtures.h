// Test fixtures for the TIFF reader: a small TIFF writer that lays out pages, their strips or
// tiles and their tags; a loader that runs the reader on the bytes; a bit writer and a TIFF
// LZW encoder for compressed fixtures.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"

namespace vantrel::test {

class TiffPage {
 public:
  TiffPage& Short(uint16_t tag, std::vector<uint32_t> values) { return Add(tag, 3, std::move(values)); }
  TiffPage& Long(uint16_t tag, std::vector<uint32_t> values) { return Add(tag, 4, std::move(values)); }
  TiffPage& Rational(uint16_t tag, uint32_t num, uint32_t den) { return Add(tag, 5, {num, den}); }
  TiffPage& Ascii(uint16_t tag, const std::string& text);
  // Value bytes stored as they are (BYTE, UNDEFINED, ...); count = bytes / type size.
  TiffPage& Raw(uint16_t tag, uint16_t type, std::vector<uint8_t> bytes);
  // An entry with any type, count and value-or-offset field (nothing stored elsewhere).
  TiffPage& Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
  TiffPage& Remove(uint16_t tag);
  // Strip (or tile) data; offsets and byte counts are written as tags 273/279 (324/325).
  TiffPage& Strips(std::vector<std::vector<uint8_t>> strips);
  TiffPage& Tiles(std::vector<std::vector<uint8_t>> tiles);
  // Replaces the byte counts written for the strips or tiles.
  TiffPage& ByteCounts(std::vector<uint32_t> counts) {
    counts_ = std::move(counts);
    return *this;
  }

 private:
  friend class TiffBuilder;
  struct Tag {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint32_t> values;   // numbers (SHORT, LONG, RATIONAL parts)
    std::vector<uint8_t> bytes;     // or raw bytes
    bool raw = false;
    bool fieldOnly = false;
    uint32_t field = 0;
  };
  TiffPage& Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values);
  std::vector<Tag> tags_;
  std::vector<std::vector<uint8_t>> blobs_;
  bool tiled_ = false;
  std::optional<std::vector<uint32_t>> counts_;
};

class TiffBuilder {
 public:
  // big: a BigTIFF file (8-byte offsets, counts and value fields).
  explicit TiffBuilder(bool little = true, bool big = false) : little_(little), big_(big) {}
  // A page with width, height, bits per sample (one value per sample), samples per pixel,
  // photometric and compression set.
  TiffPage& Page(int width, int height, int bps, int spp, int photometric, int compression = 1);
  TiffPage& EmptyPage() { return pages_.emplace_back(); }
  std::vector<uint8_t> Build();
  // Directory offsets of the last Build, one per page.
  const std::vector<uint32_t>& DirectoryOffsets() const { return ifdOffsets_; }
  // Offset of the next-directory field of page i of the last Build.
  uint32_t NextFieldOffset(size_t i) const { return nextFields_[i]; }
  // Offset of the value-or-offset field of a tag's entry on page i of the last Build.
  uint32_t FieldOffset(size_t i, uint16_t tag) const;

  void Put16(std::vector<uint8_t>& out, uint32_t v) const;
  void Put32(std::vector<uint8_t>& out, uint32_t v) const;
  void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) const;

 private:
  void PutOffset(std::vector<uint8_t>& out, uint32_t v) const;  // 4 bytes, or 8 in BigTIFF
  bool little_;
  bool big_;
  std::deque<TiffPage> pages_;  // stable references
  std::vector<uint32_t> ifdOffsets_, nextFields_;
  std::vector<std::vector<std::pair<uint16_t, uint32_t>>> fieldOffsets_;
};

// One run of the reader over bytes.
struct TiffLoad {
  TiffLoad() = default;
  explicit TiffLoad(const std::vector<uint8_t>& bytes, int frame = 0, bool native = false, bool paramsOnly = false,
                    bool withMask = true) {
    params.NativePixelFormat = native;
    Run(bytes, frame, paramsOnly, withMask);
  }
  // Reads page `frame` with the record as it stands.
  void Run(const std::vector<uint8_t>& bytes, int frame = 0, bool paramsOnly = false, bool withMask = true);
  TIEBitmap bitmap;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  std::atomic<bool> aborting{false};
  int pageCount = -1;
  TLoadOutcome outcome = TLoadOutcome::Done;
  std::string detail;  // the reader's detail of a failure
  bool Aborted() const { return aborting.load(); }
  TBGR Color(int x, int y) const { return bitmap.ColorAt(x, y); }
};

// Bits written most significant first, from strings of '0' and '1' (other characters skipped).
class BitWriter {
 public:
  BitWriter& Bits(const std::string& bits);
  BitWriter& Code(uint32_t value, int width);
  BitWriter& AlignByte();
  std::vector<uint8_t> Bytes() const;
  int64_t BitCount() const { return bits_; }

 private:
  std::vector<uint8_t> out_;
  int64_t bits_ = 0;
};

// TIFF LZW: Clear first, codes of 9 to 12 bits with early change, End of Information last.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data);
// zlib stream of data.
std::vector<uint8_t> DeflateEncode(const std::vector<uint8_t>& data);
// Every byte's bit order reversed (fill order 2).
std::vector<uint8_t> ReverseBits(std::vector<uint8_t> data);
// The horizontal predictor applied to rows of `rowBytes` bytes with `spp` 8-bit samples.
std::vector<uint8_t> PredictRows(std::vector<uint8_t> data, int rowBytes, int spp);

// A packed ie1g-style row from a string of 'w'/'b' (or '1'/'0') pixels.
std::vector<uint8_t> PackedRow(const std::string& pixels);
// The pixels of a packed row as 'w'/'b'.
std::string RowPixels(const uint8_t* row, int width);

}  // namespace vantrel::test
