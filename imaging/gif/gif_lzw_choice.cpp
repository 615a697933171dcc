#include "imaging/gif/gif_lzw_choice.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/core/bitmap.h"

namespace vantrel {

namespace {

constexpr int kTableSize = 4096;

int32_t Distance(TBGR a, TBGR b) {
  const int32_t dr = int32_t(a.r) - b.r, dg = int32_t(a.g) - b.g, db = int32_t(a.b) - b.b;
  return dr * dr + dg * dg + db * db;
}

// The coder's string table: a trie over indices. `next` finds a string's extension by one
// index; the child lists let every extension of a string be tried.
class StringTable {
 public:
  explicit StringTable(int codeSize)
      : roots_(1 << codeSize), firstFree_(roots_ + 2), next_(size_t(kTableSize) * 256, 0) {
    Reset();
  }

  int Roots() const { return roots_; }

  uint16_t Extension(int code, uint8_t index) const { return next_[size_t(code) * 256 + index]; }
  int FirstChild(int code) const { return firstChild_[size_t(code)]; }
  int Sibling(int code) const { return sibling_[size_t(code)]; }
  uint8_t Last(int code) const { return last_[size_t(code)]; }

  // Adds `code` + `index` as the coder does after emitting `code`, or starts afresh when full.
  void Grow(int code, uint8_t index) {
    if (free_ >= kTableSize) {
      Reset();
      return;
    }
    const int added = free_++;
    next_[size_t(code) * 256 + index] = uint16_t(added);
    parent_[size_t(added)] = uint16_t(code);
    last_[size_t(added)] = index;
    sibling_[size_t(added)] = firstChild_[size_t(code)];
    firstChild_[size_t(code)] = int16_t(added);
  }

  // Back to the roots alone; only the entries in use are cleared.
  void Reset() {
    for (int c = firstFree_; c < free_; ++c) next_[size_t(parent_[size_t(c)]) * 256 + last_[size_t(c)]] = 0;
    std::fill(std::begin(firstChild_), std::end(firstChild_), int16_t(-1));
    for (int r = 0; r < roots_ && r < 256; ++r) last_[size_t(r)] = uint8_t(r);
    free_ = firstFree_;
  }

 private:
  int roots_;
  int firstFree_;
  int free_ = kTableSize;
  std::vector<uint16_t> next_;
  uint16_t parent_[kTableSize] = {};
  int16_t firstChild_[kTableSize] = {};
  int16_t sibling_[kTableSize] = {};
  uint8_t last_[kTableSize] = {};
};

// The calling thread's table, emptied: the 2 MB extension index is allocated once per thread,
// not once per frame.
StringTable& EmptyTable(int codeSize) {
  thread_local std::unique_ptr<StringTable> table;
  if (!table || table->Roots() != (1 << codeSize)) table = std::make_unique<StringTable>(codeSize);
  else table->Reset();
  return *table;
}

// Mean distance of the frame's opaque pixels to the colours they were given.
float MeanError(const TIEBitmap& picture, const TBGR* pal, int colorCount, const uint8_t* indices) {
  const int w = picture.Width();
  int64_t sum = 0, count = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const TBGR* row = reinterpret_cast<const TBGR*>(picture.RowPointer(y));
    const uint8_t* in = indices + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      if (in[x] >= colorCount) continue;
      sum += Distance(pal[in[x]], row[x]);
      ++count;
    }
  }
  return count > 0 ? float(double(sum) / double(count)) : 0.f;
}

}  // namespace

void ChooseIndicesForLzw(const TIEBitmap& picture, const TBGR* pal, int colorCount, int bitsPerPixel,
                         TLzwChoiceTolerance tolerance, uint8_t* indices) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= 0 || h <= 0 || colorCount <= 1 || picture.PixelFormat() != ie24RGB) return;
  const int codeSize = std::clamp(bitsPerPixel, 2, 8);
  const float meanError = MeanError(picture, pal, colorCount, indices);
  const int32_t slack = std::max(tolerance.slack, int32_t(tolerance.ofMeanError * meanError));
  StringTable* table = &EmptyTable(codeSize);
  int code = indices[0];
  for (int y = 0; y < h; ++y) {
    const TBGR* row = reinterpret_cast<const TBGR*>(picture.RowPointer(y));
    uint8_t* out = indices + size_t(y) * size_t(w);
    for (int x = y == 0 ? 1 : 0; x < w; ++x) {
      const uint8_t nearest = out[x];
      if (const uint16_t exact = table->Extension(code, nearest)) {
        code = exact;
        continue;
      }
      if (nearest < colorCount) {
        const int32_t base = Distance(pal[nearest], row[x]);
        int32_t limit = base + slack;
        int chosen = -1;
        for (int c = table->FirstChild(code); c >= 0; c = table->Sibling(c)) {
          const uint8_t index = table->Last(c);
          if (index >= colorCount) continue;
          const int32_t d = Distance(pal[index], row[x]);
          if (d <= limit) {
            limit = d;
            chosen = c;
          }
        }
        if (chosen >= 0) {
          out[x] = table->Last(chosen);
          code = chosen;
          continue;
        }
      }
      table->Grow(code, nearest);
      code = nearest;
    }
  }
}

}  // namespace vantrel
