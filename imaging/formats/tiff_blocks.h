// Strips and tiles, chunky or planar, of any sample depth and format, decoded through 16-bit
// samples into an ie24RGB raster and an alpha mask.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/params/tiff_params.h"
#include "imaging/core/progress.h"
#include "imaging/formats/tiff_ifd.h"
#include "imaging/formats/tiff_pixels.h"
#include "imaging/formats/tiff_rows.h"
#include "imaging/formats/tiff_samples.h"

namespace vantrel::tiff {

struct TBlockPage {
  int width = 0, height = 0;
  int blockWidth = 0, blockHeight = 0;  // the tile, or the image width and rows per strip
  bool planar = false;
  TSampleLayout samples;                // stride is set per block row
  bool rawSamples = false;              // palette indices
  TRowCodec codec;                      // rowBytes and width are set per block
  const std::vector<uint64_t>* offsets = nullptr;
  const std::vector<uint64_t>* counts = nullptr;
  TPixelRule rule;
};

// Decodes every block into raster (ie24RGB, width x height) and mask (may be null).
// Returns the reason it stopped early, None when it went through.
TTiffFailure DecodeBlocks(TTiffSource& src, const TBlockPage& page, TIEBitmap& raster, TIEMask* mask,
                          ProgressRecord& progress);

}  // namespace vantrel::tiff
