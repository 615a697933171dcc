/*
 * Decides frame by frame whether an animation frame can use the palette the frame before ended
 * with, and re-maps its indices when it can. MeasurePaletteUse packs a frame's pixels into
 * comparable values. TPaletteCarrier::Next checks them against the frame before, lets
 * MapOntoPalette build indices on the old palette and sum both errors, and accepts the result if
 * the loss is small. The palette, pixels and indices kept between calls describe the previous
 * frame, so frames must arrive in file order, with `first` set on the opening one.
 */
#include "imaging/gif/gif_palette_carry.h"

#include <cmath>

#include "imaging/quant/nearest_colour.h"

namespace vantrel {

namespace {

bool AtTransparentSlot(const TGifFrameData& frame, uint8_t index) {
  return frame.transparent && index == frame.transparentIndex;
}

// `entries` stays 0 unless the layout is usable, and Next refuses a palette with 0 entries. A
// 48-byte table has 16 entries; with the transparent index at 15, `entries` is 15, so the
// nearest-colour search cannot hand the transparent slot to an opaque pixel.
std::shared_ptr<const TCarriedPalette> PaletteOf(const TGifFrameData& frame) {
  auto p = std::make_shared<TCarriedPalette>();
  p->table = frame.table;
  p->bits = frame.bits;
  p->transparent = frame.transparent;
  p->transparentIndex = frame.transparentIndex;
  const int size = int(frame.table.size() / 3);
  // Our frames keep the transparent slot after the colours; a palette with it elsewhere is
  // never taken over.
  if (!frame.transparent) p->entries = size;
  else if (frame.transparentIndex == size - 1) p->entries = size - 1;
  return p;
}

// Transparent pixels keep their index number when a frame is re-mapped, so that number must mean
// transparent in both tables.
bool SameLayout(const TGifFrameData& frame, const TCarriedPalette& p) {
  return frame.bits == p.bits && frame.table.size() == p.table.size() && frame.transparent == p.transparent &&
         (!frame.transparent || frame.transparentIndex == p.transparentIndex);
}

// At least half of the pixels are as they were.
bool MostlyUnchanged(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before) {
  // An empty list stands for a frame that was not measured.
  if (now.empty() || now.size() != before.size()) return false;
  size_t same = 0;
  for (size_t i = 0; i < now.size(); ++i) same += now[i] == before[i];
  return 2 * same >= now.size();
}

// A PSNR loss in dB is 10 * log10(carried / own), so the 0.2 dB limit allows a factor of about
// 1.047: an own error of 1000 admits up to 1047. A frame its own table matches exactly accepts
// only another exact match.
bool LossAcceptable(int64_t own, int64_t carried) {
  if (own <= 0) return carried <= 0;
  return double(carried) <= double(own) * std::pow(10.0, kCarriedPaletteMaxLossDb / 10.0);
}

int32_t SquaredDistance(const uint8_t* bgr, TBGR e) {
  const int32_t dr = e.r - bgr[2], dg = e.g - bgr[1], db = e.b - bgr[0];
  return dr * dr + dg * dg + db * db;
}

}  // namespace

TPaletteUse MeasurePaletteUse(const TIEBitmap& picture, const TGifFrameData& frame) {
  TPaletteUse use;
  use.pixels.resize(frame.indices.size());
  const int w = frame.width;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* p = picture.RowPointer(y);
    const uint8_t* idx = frame.indices.data() + size_t(y) * size_t(w);
    uint32_t* shown = use.pixels.data() + size_t(y) * size_t(w);
    // The set top byte keeps opaque black, 0xFF000000, apart from the 0 of a transparent pixel, so
    // a change between the two is noticed.
    for (int x = 0; x < w; ++x, p += 3)
      shown[x] = AtTransparentSlot(frame, idx[x]) ? 0 : 0xFF000000u | uint32_t(p[0] | (p[1] << 8) | (p[2] << 16));
  }
  return use;
}

TPaletteChoice TPaletteCarrier::Next(const TGifFrameData& frame, TPaletteUse* use, const TIEBitmap* picture,
                                     bool first) {
  TPaletteChoice choice;
  std::vector<uint32_t> pixels;
  if (use) pixels.swap(use->pixels);
  const bool sameLayout = !first && last_ && SameLayout(frame, *last_);
  // Also when the frame's own table is that palette: its indices may still differ where its
  // pixels did not.
  if (sameLayout && use && picture && last_->entries > 0 && MostlyUnchanged(pixels, lastPixels_)) {
    const TMappingError error = MapOntoPalette(*picture, frame, *last_, pixels, lastPixels_, lastIndices_, choice.indices);
    choice.carried = LossAcceptable(error.own, error.mapped);
  }
  if (choice.carried) {
    choice.table = last_->table;
  } else {
    // MapOntoPalette may have filled the indices before the loss was found too high.
    choice.indices.clear();
    if (!sameLayout || frame.table != last_->table) last_ = PaletteOf(frame);
  }
  if (first) {
    global_ = frame.table;
    globalBits_ = frame.bits;
  } else {
    // `last_` is by now the palette this frame ends with, whether carried or its own.
    choice.globalTable = frame.bits == globalBits_ && last_->table == global_;
  }
  lastPixels_ = std::move(pixels);
  // Indices are kept only along with pixels, since MapOntoPalette follows them only where both
  // sizes agree.
  if (lastPixels_.empty()) lastIndices_.clear();
  else lastIndices_ = choice.carried ? choice.indices : frame.indices;
  return choice;
}

TMappingError MapOntoPalette(const TIEBitmap& picture, const TGifFrameData& frame, const TCarriedPalette& palette,
                             const std::vector<uint32_t>& now, const std::vector<uint32_t>& before,
                             const std::vector<uint8_t>& beforeIndices, std::vector<uint8_t>& indices) {
  const int w = frame.width;
  const bool follow = !before.empty() && before.size() == now.size() && beforeIndices.size() == now.size();
  std::vector<TBGR> colours(static_cast<size_t>(palette.entries));
  const std::vector<uint8_t>& t = palette.table;
  for (size_t e = 0; e < colours.size(); ++e) colours[e] = TBGR{t[e * 3 + 2], t[e * 3 + 1], t[e * 3]};
  // The search is prepared only for the cells of the colour cube the changed pixels visit.
  std::vector<uint8_t> usedCells(size_t(TNearestColour::kCells), 0);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* p = picture.RowPointer(y);
    const size_t row = size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x, p += 3)
      if (!follow || now[row + size_t(x)] != before[row + size_t(x)])
        usedCells[size_t(TNearestColour::CellOf(p[2], p[1], p[0]))] = 1;
  }
  const TNearestColour nearest(colours.data(), palette.entries, &usedCells);
  indices = frame.indices;
  TBGR own[256] = {};
  for (size_t e = 0; e < frame.table.size() / 3 && e < 256; ++e)
    own[e] = TBGR{frame.table[e * 3 + 2], frame.table[e * 3 + 1], frame.table[e * 3]};
  // Neighbouring pixels often repeat a colour and both its indices: their errors are reused.
  int32_t nearestOf = -1;
  uint8_t nearestIndex = 0;
  // Real keys use only the low 48 bits, so all ones cannot match and the first pixel computes its
  // errors.
  uint64_t lastKey = ~uint64_t(0);
  int32_t ownError = 0, mappedError = 0;
  TMappingError error;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* p = picture.RowPointer(y);
    const size_t row = size_t(y) * size_t(w);
    uint8_t* idx = indices.data() + row;
    for (int x = 0; x < w; ++x, p += 3) {
      // Read before the slot is overwritten below: `indices` starts as a copy of the frame's own.
      const uint8_t ownIndex = idx[x];
      if (AtTransparentSlot(frame, ownIndex)) continue;
      const size_t i = row + size_t(x);
      const int32_t packed = p[0] | (p[1] << 8) | (p[2] << 16);
      uint8_t mapped;
      // The bound keeps the lookup in `colours` within its entries.
      if (follow && now[i] == before[i] && beforeIndices[i] < palette.entries) {
        mapped = beforeIndices[i];
      } else {
        if (packed != nearestOf) {
          nearestOf = packed;
          nearestIndex = uint8_t(nearest.IndexOf(packed));
        }
        mapped = nearestIndex;
      }
      idx[x] = mapped;
      const uint64_t key = uint64_t(uint32_t(packed)) | uint64_t(ownIndex) << 32 | uint64_t(mapped) << 40;
      if (key != lastKey) {
        lastKey = key;
        ownError = SquaredDistance(p, own[ownIndex]);
        mappedError = SquaredDistance(p, colours[mapped]);
      }
      error.own += ownError;
      error.mapped += mappedError;
    }
  }
  return error;
}

}  // namespace vantrel
