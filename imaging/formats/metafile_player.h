// Record players for Windows metafiles: they walk the records of a WMF or EMF held in memory
// and draw them on a TMetaCanvas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/metafile_canvas.h"

namespace vantrel {

enum class TMetafilePlay {
  NotMetafile,  // the bytes are not a metafile of that kind; nothing was drawn
  Played,       // every record up to the end-of-file record was played
  Truncated,    // a malformed or missing record stopped playback; what was drawn stays
};

// Plays a Windows metafile (optionally with the 22-byte placeable header) so that its window
// (the placeable bounding box, else the first window extent it sets) fills the whole canvas.
TMetafilePlay PlayWmf(const uint8_t* data, size_t size, TMetaCanvas& canvas);

// Plays an enhanced metafile so that its frame rectangle fills the whole canvas.
TMetafilePlay PlayEmf(const uint8_t* data, size_t size, TMetaCanvas& canvas);

}  // namespace vantrel
