// Error diffusion of a true-colour picture onto a palette (Floyd-Steinberg weights 7, 3, 5
// and 1 sixteenths, rows in alternating directions so the error does not drift to one side).
#pragma once

#include <cstdint>

#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;

// Writes a palette index for every pixel of an ie24RGB `picture` into `indices` (width x
// height, rows from the top): the entry of palette[0..count - 1] nearest to the pixel's colour
// plus the error diffused to it. Pixels whose `alpha` value (when a plane is given) is below
// `opaqueFrom` are left untouched in `indices` and neither take nor pass on any error.
void DiffuseOntoPalette(const TIEBitmap& picture, const TBGR* palette, int count, const TIEBitmap* alpha,
                        int opaqueFrom, uint8_t* indices);

}  // namespace vantrel
