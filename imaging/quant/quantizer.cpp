/*
 * Chooses how a picture is reduced to a palette and then answers the palette index of a colour.
 * For a true-colour picture that is not gray, the TIEQuantizer constructor first tries an exact
 * colour table and, if the colours do not fit, builds the quantizer the settings select; palette
 * and gray pictures need neither. The pointer it fills records the route, and PaletteIndexOf tests
 * the same pointers, so both must change together. Separate helpers find the nearest entry of a
 * plain palette and turn a two-coloured picture into a one-bit one.
 */
#include "imaging/quant/quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/core/bitmap.h"
#include "imaging/quant/neurquant.h"
#include "imaging/quant/stdquant.h"
#include "imaging/quant/wuquant.h"

namespace vantrel {

// One instance serves the whole process and is returned by reference, so a change reaches
// quantizers later built without explicit settings.
TQuantizerSettings& QuantizerSettings() {
  static TQuantizerSettings settings;
  return settings;
}

// ---- exact colours ----

namespace {
constexpr int kMaxExactColors = 65536;
inline uint32_t HashColour(uint32_t key) { return key * 0x9E3779B1u; }
}  // namespace

// The slot count is a power of two, so mask_ can replace a modulo, and at least twice the limit:
// 100 colours get 256 slots. At least half the slots stay empty, which guarantees that the probing
// in Slot ends.
TExactColors::TExactColors(int limit) : limit_(std::clamp(limit, 0, kMaxExactColors)) {
  uint32_t size = 16;
  while (size < uint32_t(limit_) * 2) size <<= 1;
  mask_ = size - 1;
  keys_.assign(size, 0);
  values_.assign(size, 0);
  colors_.reserve(size_t(limit_));
}

// Returns the slot holding key or the empty slot where it belongs; the caller compares keys_ to
// tell which. Stopping at the first empty slot works because entries are never removed.
int TExactColors::Slot(uint32_t key) const {
  uint32_t s = (HashColour(key) >> 16) & mask_;
  while (keys_[s] != 0 && keys_[s] != key) s = (s + 1) & mask_;
  return int(s);
}

int TExactColors::IndexOf(int32_t colour) const {
  // The + 1 keeps black, which is 0, apart from the 0 that marks an empty slot.
  const uint32_t key = (uint32_t(colour) & 0xFFFFFFu) + 1;
  const int s = Slot(key);
  return keys_[size_t(s)] == key ? values_[size_t(s)] : -1;
}

// Indexes follow the order of first appearance. A known colour succeeds even in a full table;
// false means a new colour beyond the limit.
bool TExactColors::Add(int32_t colour) {
  const uint32_t key = (uint32_t(colour) & 0xFFFFFFu) + 1;
  const int s = Slot(key);
  if (keys_[size_t(s)] == key) return true;
  if (int(colors_.size()) >= limit_) return false;
  keys_[size_t(s)] = key;
  values_[size_t(s)] = int32_t(colors_.size());
  colors_.push_back(UnpackBGR(colour));
  return true;
}

// Returns null at the first colour beyond limit. The palette is written only after success, so a
// failed attempt leaves it untouched for the quantizer that follows.
std::unique_ptr<TExactColors> CollectExactColors(const TIEBitmap& source, int limit, TBGR* palette) {
  if (source.PixelFormat() != ie24RGB || limit < 0) return nullptr;
  auto table = std::make_unique<TExactColors>(limit);
  const int width = source.Width();
  // -1 equals no 24-bit colour, so the first pixel is not skipped.
  int32_t last = -1;  // neighbouring pixels often repeat a colour
  for (int y = 0; y < source.Height(); ++y) {
    const uint8_t* p = source.RowPointer(y);
    if (!p) break;
    for (int x = 0; x < width; ++x, p += 3) {
      const int32_t c = p[0] | (p[1] << 8) | (p[2] << 16);
      if (c == last) continue;
      last = c;
      if (!table->Add(c)) return nullptr;
    }
  }
  if (palette) std::copy(table->Colors(), table->Colors() + table->Count(), palette);
  return table;
}

// ---- front-end ----

TIEQuantizer::TIEQuantizer(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colorCount)
    : TIEQuantizer(source, palette, paletteHigh, colorCount, QuantizerSettings()) {}

TIEQuantizer::TIEQuantizer(const TIEBitmap& source, TBGR* palette, int paletteHigh, int colorCount,
                           const TQuantizerSettings& settings)
    : source_(source) {
  is_gray_ = source.IsGrayImage();
  // Never ask for more entries than the caller's palette holds.
  const int capacity = palette ? std::min(paletteHigh + 1, 256) : 256;
  color_count_ = std::clamp(std::min(colorCount, capacity), 1, 256);
  if (!palette || capacity < 1) return;

  const TPixelFormatId format = source.PixelFormat();
  // A gray ie24RGB picture skips the exact table and gets the even ramp further down.
  if (!is_gray_ && format == ie24RGB) {
    exact_colors_ = CollectExactColors(source, color_count_, palette);
    if (exact_colors_) return;
    switch (settings.QuantizerChoice) {
      case TQuantizerChoice::BySize:
        // 127 colours go to the standard quantizer, 128 to the neural one.
        quantizer_method_ = color_count_ < 128 ? TQuantizerChoice::Standard : TQuantizerChoice::Neural;
        break;
      case TQuantizerChoice::Standard: quantizer_method_ = TQuantizerChoice::Standard; break;
      case TQuantizerChoice::Variance: quantizer_method_ = TQuantizerChoice::Variance; break;
      default: quantizer_method_ = TQuantizerChoice::Neural; break;
    }
    if (quantizer_method_ == TQuantizerChoice::Neural)
      neural_ = NeuralBuild(source, palette, color_count_, settings.NeuralQuality);
    else if (quantizer_method_ == TQuantizerChoice::Standard)
      standard_ = StandardBuild(source, palette, capacity - 1, color_count_);
    else
      variance_ = std::make_unique<WuQuantizer>(source, palette, color_count_);
    return;
  }
  if (format == ie8p) {
    // Checked before the gray test, so a gray palette picture keeps its own palette.
    const int n = std::min(color_count_, source.PaletteCount());
    for (int i = 0; i < n; ++i) palette[i] = source.GetPaletteEntry(i);
    return;
  }
  if (is_gray_) {
    // Trunc(256 / colorCount * i), evaluated exactly in integers.
    for (int i = 0; i < color_count_; ++i) {
      // Four colours give 0, 64, 128 and 192, each the lower end of the band PaletteIndexOf maps
      // to it: gray 200 gives 200 * 4 / 256 = 3.
      const uint8_t v = uint8_t((256 * i) / color_count_);
      palette[i] = TBGR{v, v, v};
    }
  }
  // Otherwise the palette is left alone and every lookup answers 0.
}

TIEQuantizer::~TIEQuantizer() = default;

// The constructor fills at most one of these four pointers. A colour that is not found gives -1
// from the exact table but n, one past the last index, from the palette scan.
int TIEQuantizer::PaletteIndexOf(int32_t colour) const {
  if (exact_colors_) return exact_colors_->IndexOf(colour);
  if (neural_) return neural_->Lookup(colour);
  if (standard_) return standard_->Lookup(colour);
  if (variance_) return variance_->Lookup(colour);
  if (source_.PixelFormat() == ie8p) {
    // A palette picture (gray or not) is looked up in the palette it handed over.
    const TBGR c = UnpackBGR(colour);
    const int n = source_.PaletteCount();
    const TBGR* pal = source_.Palette();
    for (int i = 0; i < n; ++i)
      if (pal[i] == c) return i;
    return n;
  }
  if (is_gray_) return ((colour >> 16) & 0xFF) * color_count_ / 256;
  return 0;
}

// ---- helpers for the GIF writer ----

int NearestPaletteIndex(const TBGR* palette, int count, TBGR colour) {
  if (!palette) return 0;
  int best = 0;
  // Exceeds the largest possible distance of 765, so entry 0 is taken first, and the strict
  // comparison keeps the lowest index among ties. A count of 0 answers 0.
  int bestDist = 1000;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(int(palette[i].r) - colour.r) + std::abs(int(palette[i].g) - colour.g) +
                  std::abs(int(palette[i].b) - colour.b);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int NearestPaletteIndex(const TBGR* palette, int count, int32_t colour) {
  return NearestPaletteIndex(palette, count, UnpackBGR(colour));
}

// Gives an ie1g picture whose 0 bits stand for firstColour, or null unless exactly two colours
// occur. Both colour arguments are written during the scan, so they may have changed even when the
// result is null.
std::unique_ptr<TIEBitmap> ReduceToTwoColors(const TIEBitmap& source, TBGR& firstColour, TBGR& secondColour) {
  const int width = source.Width();
  const int height = source.Height();
  if (width < 1 || height < 1 || !source.HasPixels()) return nullptr;
  auto out = std::make_unique<TIEBitmap>(width, height, ie1g);
  if (!out->HasPixels()) return nullptr;
  const size_t rowBytes = size_t(out->RowBytes());
  std::vector<uint8_t> bits(rowBytes);

  int count = 0;
  for (int y = 0; y < height; ++y) {
    std::fill(bits.begin(), bits.end(), uint8_t(0));
    for (int x = 0; x < width; ++x) {
      const TBGR c = source.ColorAt(x, y);
      const bool known = (count >= 1 && c == firstColour) || (count >= 2 && c == secondColour);
      if (!known) {
        ++count;
        if (count == 1) {
          firstColour = c;
        } else {
          secondColour = c;
          // A third colour settles it: the picture cannot be reduced.
          if (count > 2) return nullptr;
        }
      }
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (!(c == firstColour)) bits[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    uint8_t* row = out->RowPointer(y);
    if (!row) return nullptr;
    std::memcpy(row, bits.data(), rowBytes);
  }
  // A picture of a single colour ends here.
  if (count != 2) return nullptr;

  auto brightness = [](TBGR c) {
    return uint8_t(std::nearbyint((21.0 * c.r + 71.0 * c.g + 8.0 * c.b) / 100.0));
  };
  // Inverting the bits and swapping the colours together keeps the colour of each pixel while
  // giving the darker one the 0 bits. Pure red, 54, found before pure blue, 20, is swapped; equal
  // brightness keeps the order of appearance.
  if (brightness(secondColour) < brightness(firstColour)) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = out->RowPointer(y);
      for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(~row[i]);
    }
    std::swap(firstColour, secondColour);
  }
  return out;
}

}  // namespace vantrel
