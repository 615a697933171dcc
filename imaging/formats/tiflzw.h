// TIFF LZW row decoder: codes of 9 to 12 bits, most significant bit first, Clear (256),
// End of Information (257), early code-width change. One row per call; the bytes a string
// produces beyond the row are kept for the next call.
#pragma once

#include <cstdint>

#include "imaging/core/params/tiff_params.h"

namespace vantrel {

// First call of a strip (state == nullptr): creates the state for data/dataBytes/rowBytes and
// returns the first row. Later calls return the next row. data == nullptr frees the state and
// returns nullptr. Returns nullptr when the strip cannot be decoded further (a code beyond the
// table right after Clear, or a table overflow); the failure sticks for the rest of the strip.
// Parts of a row that End of Information or a bad code leave unfilled are zero.
const uint8_t* TiffLzwDecodeRow(const uint8_t* data, int64_t dataBytes, int rowBytes, TTiffLzwState*& state,
                                int fillOrder);

}  // namespace vantrel
