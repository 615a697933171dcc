/*
 * Each block passes through one pipeline: its bytes are read for each plane, rows are drawn from
 * the plane decoders, restored, unpacked into interleaved 16-bit samples, turned into BGR and
 * alpha, and copied into the raster. Blocks run left to right, then down, and are clipped to the
 * page. The row buffers are allocated once and reused for all blocks.
 */
#include "imaging/formats/tiff_blocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vantrel::tiff {

namespace {

// The compressed data of one block in every plane, and the row sources reading it.
struct TBlockPlanes {
  std::vector<std::vector<uint8_t>> data;
  // The row sources are given pointers into data, so data gets its full number of planes before
  // the first source is built.
  std::vector<std::unique_ptr<TTiffRowSource>> rows;
};

// False when a plane's block is missing from the offsets.
bool OpenBlock(TTiffSource& src, const TBlockPage& page, const TRowCodec& codec, int planes, int64_t perPlane,
               int64_t block, TBlockPlanes& out) {
  out.data.assign(size_t(planes), {});
  out.rows.clear();
  for (int p = 0; p < planes; ++p) {
    // Planar offsets list all blocks of plane 0, then plane 1: with 6 blocks per plane, block 2 of
    // plane 1 is entry 8.
    const size_t index = size_t(p * perPlane + block);
    if (index >= page.offsets->size()) return false;
    // A missing count becomes 0, which ReadBlock takes as "up to the end of the stream".
    int64_t count = index < page.counts->size() ? int64_t(std::min<uint64_t>((*page.counts)[index], INT64_MAX)) : 0;
    // Uncompressed blocks are read at least at their full computed size, even if the stored count
    // is smaller; ReadBlock still cuts this at the end of the stream.
    if (codec.compression == 1 && count > 0) count = std::max<int64_t>(count, codec.rowBytes * page.blockHeight);
    out.data[size_t(p)] = src.ReadBlock((*page.offsets)[index], count, true);
    auto& d = out.data[size_t(p)];
    out.rows.push_back(std::make_unique<TTiffRowSource>(codec, d.data(), int64_t(d.size())));
  }
  return true;
}

}  // namespace

TTiffFailure DecodeBlocks(TTiffSource& src, const TBlockPage& page, TIEBitmap& raster, TIEMask* mask,
                          ProgressRecord& progress) {
  const int spp = page.rule.spp;
  const int64_t bw = page.blockWidth, bh = page.blockHeight;
  if (bw <= 0 || bh <= 0 || spp < 1) return TTiffFailure::BadTileGrid;
  const int planes = page.planar ? spp : 1;
  const int perRow = page.planar ? 1 : spp;
  // Rounded up, so a width of 100 with 64-pixel tiles gives 2 across.
  const int64_t across = (page.width + bw - 1) / bw, down = (page.height + bh - 1) / bh;
  const int64_t perPlane = across * down;

  TRowCodec codec = page.codec;
  codec.rowBytes = (bw * perRow * page.samples.bps + 7) / 8;
  codec.width = int(bw);
  TSampleLayout layout = page.samples;
  layout.stride = perRow;
  const size_t bufferBytes = size_t(RowBufferBytes(codec.rowBytes, int(bw)));
  std::vector<std::vector<uint8_t>> rowBuffers(size_t(planes), std::vector<uint8_t>(bufferBytes, 0));
  std::vector<uint8_t> scratch(bufferBytes);
  std::vector<uint16_t> samples(size_t(bw) * size_t(spp));
  std::vector<uint8_t> bgr(size_t(bw) * 3), alpha(size_t(bw), 255);

  progress.SetWorkUnits(int64_t(page.height) * across);
  int64_t rowsDone = 0;
  TBlockPlanes block;
  for (int64_t b = 0; b < perPlane; ++b) {
    if (!OpenBlock(src, page, codec, planes, perPlane, b, block)) break;  // later blocks stay black
    const int64_t x0 = (b % across) * bw, y0 = (b / across) * bh;
    // Tiles are decoded at full width but only the part on the page is copied: 36 pixels of the
    // second tile in that example.
    const int64_t visible = std::min<int64_t>(bw, page.width - x0);
    for (int64_t r = 0; r < bh && y0 + r < page.height; ++r) {
      for (int p = 0; p < planes; ++p) {
        uint8_t* row = rowBuffers[size_t(p)].data();
        if (!block.rows[size_t(p)]->Next(row)) return TTiffFailure::DecodeFailed;
        RestoreRow(layout, row, codec.rowBytes, bw, scratch.data());
        // Plane p starts at sample p and steps by spp, so separate planes end up in the same
        // interleaved layout as chunky rows.
        if (page.planar)
          UnpackSamples(layout, row, visible, page.rawSamples && p == 0, samples.data() + p, spp);
        else
          UnpackSamples(layout, row, visible * spp, page.rawSamples, samples.data(), 1);
      }
      page.rule.Convert(samples.data(), visible, bgr.data(), mask ? alpha.data() : nullptr);
      const int y = int(y0 + r);
      std::memcpy(raster.RowPointer(y) + x0 * 3, bgr.data(), size_t(visible) * 3);
      if (mask) std::memcpy(mask->RowPointer(y) + x0, alpha.data(), size_t(visible));
      progress.Report(++rowsDone);
      // An abort also returns None; the rows copied so far stay in the raster.
      if (progress.Aborted()) return TTiffFailure::None;
    }
  }
  return TTiffFailure::None;
}

}  // namespace vantrel::tiff
