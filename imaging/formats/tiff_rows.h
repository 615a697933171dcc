// Row production for TIFF strips and tiles: each compression's decoder produces one row of
// the stored samples per call; FinishRow then unpacks them for the conversion.
#pragma once

#include <cstdint>
#include <vector>

#include <zlib.h>

#include "imaging/core/params/tiff_params.h"

namespace vantrel::tiff {

struct TRowCodec {
  int compression = 1;          // the TIFF value
  int64_t rowBytes = 0;         // bytes of one stored row
  int64_t rows = 0;             // rows of a whole strip or tile (the size Deflate data inflates to)
  int width = 0;                // pixels of a row (fax rows)
  int fillOrder = 1;
  int t4Options = 0;
  bool reverseUncompressed = false;  // fill order 2 with at most 8 bits per sample
  TTiffLzwDecoderProc lzw = nullptr;
};

// Bytes every row buffer handed to the row source and to FinishRow must hold.
int64_t RowBufferBytes(int64_t rowBytes, int width);

// The rows of one strip or tile. The data stays owned by the caller and must outlive the
// source; it may be changed in place (bit reversal).
class TTiffRowSource {
 public:
  TTiffRowSource(const TRowCodec& codec, uint8_t* data, int64_t bytes);
  ~TTiffRowSource();
  TTiffRowSource(const TTiffRowSource&) = delete;
  TTiffRowSource& operator=(const TTiffRowSource&) = delete;

  // Produces the next row into out (RowBufferBytes bytes; what the data does not give is 0,
  // or white for fax rows). False when the decoder cannot go on (LZW failure).
  bool Next(uint8_t* out);
  // The strip's bytes are used up (not known for LZW, whose rows may still be buffered).
  bool UsedUp() const;

 private:
  void PackBitsRow(uint8_t* out);
  void InflateRow(uint8_t* out);
  bool InflateWhole();

  TRowCodec c_;
  uint8_t* data_;
  int64_t n_;
  int64_t pos_ = 0;      // byte position (uncompressed, Modified Huffman, PackBits)
  int64_t bitPos_ = 0;   // bit position (Group 3, Group 4)
  std::vector<uint8_t> reference_;
  std::vector<int32_t> referenceChanges_;
  TTiffLzwState* lzw_ = nullptr;
  z_stream zs_{};
  bool zInit_ = false;
  bool zEnded_ = false;
  int64_t zFed_ = 0;
  // Deflate data inflated in one call; when that fails (damaged data, or more data than the
  // block's rows) it is inflated a row at a time instead, keeping the rows before the damage.
  bool wholeTried_ = false;
  std::vector<uint8_t> inflated_;
  int64_t inflatedPos_ = -1;  // -1: not inflated whole
};

// What the unpacking rules need to know about the samples of a row.
struct TRowLayout {
  int bps = 8;
  int spp = 1;          // samples per pixel in this row (1 for a plane)
  int width = 0;        // pixels of the row
  int64_t rowBytes = 0; // bytes of the stored row
  int photometric = 1;
  int compression = 1;
  bool predictor = false;  // predictor 2 with a compression that uses it
  bool swap16 = false;     // 16-bit samples of a big-endian file, in a layout that is converted
};

// Byte swap, predictor, sub-byte unpacking and grey scaling. `row` holds the produced row;
// `work` is a second buffer of RowBufferBytes. Returns the buffer holding the result.
uint8_t* FinishRow(const TRowLayout& layout, uint8_t* row, uint8_t* work);

// Undoes the horizontal predictor on count pixels of spp samples (8 or 16 bits, host order).
void UndoPredictor(uint8_t* row, int64_t pixels, int spp, int bps);

}  // namespace vantrel::tiff
