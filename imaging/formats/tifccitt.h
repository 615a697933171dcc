// Fax row decoders for TIFF: Modified Huffman and one-dimensional Group 3 (T.4), and the
// two-dimensional coding of Group 3 and Group 4 (T.4 / T.6). A row is ie1g-packed: width
// bits, most significant bit first, 1 = white, 0 = black. The decoders never fail: bits that
// match no code are skipped one at a time, and reading at or beyond the end of the data
// behaves as an end-of-line code.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel {

// One Modified Huffman row from the first bit of data; returns the bytes consumed, rounded
// up to whole bytes (the next row starts on the next byte).
int64_t DecodeCcittMHRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, int fillOrder, int width);

// One one-dimensional row from bitPosition; returns the bit position after it.
int64_t DecodeCcitt1DRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, int fillOrder,
                         int64_t bitPosition, int width);

// One two-dimensional row from bitPosition against referenceRow (all white before a strip's
// first row), which receives the decoded row. With eolRecognition, a run of zero bits ending
// in a 1 is an end-of-line code; at the start of a row it is followed by a tag bit (1: this
// row is coded one-dimensionally). Returns the bit position after the row.
// referenceChanges, when not null, carries the reference row's changing elements from one
// call to the next as the codes gave them (runs of length 0 included, as encoders count
// them): empty before a strip's first row (they are then found from referenceRow's pixels),
// it receives those of the decoded row.
int64_t DecodeCcitt2DRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, bool eolRecognition,
                         int fillOrder, int64_t bitPosition, uint8_t* referenceRow, int width,
                         std::vector<int32_t>* referenceChanges = nullptr);

}  // namespace vantrel
