/*
 * Resolves each frame's indices to packed colours, compares them with the picture kept from the
 * call before, and plans either a whole frame or just the changed box. Comparing colours rather
 * than indices lets frames with different tables be matched. Next drives the helpers: ChangedBox
 * bounds the differences, then ChangedPart cuts out that box, or NothingFrame stands in when
 * nothing differs. Frames must come in file order, since each plan rests on the stored picture.
 */
#include "imaging/gif/gif_frame_diff.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr uint32_t kTransparent = 0;

// The colours the frame shows, pixel by pixel.
std::vector<uint32_t> ShownColours(const TGifFrameData& frame) {
  // Opaque entries carry 0xFF in the top byte, so black is 0xFF000000 and cannot equal
  // kTransparent. All 256 slots are filled, so an index past a short table reads as opaque black.
  uint32_t lut[256];
  const size_t entries = frame.table.size() / 3;
  for (size_t i = 0; i < 256; ++i) {
    lut[i] = i < entries ? 0xFF000000u | uint32_t(frame.table[i * 3]) << 16 | uint32_t(frame.table[i * 3 + 1]) << 8 |
                               uint32_t(frame.table[i * 3 + 2])
                         : 0xFF000000u;
  }
  if (frame.transparent) lut[frame.transparentIndex] = kTransparent;
  std::vector<uint32_t> colours(frame.indices.size());
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = lut[frame.indices[i]];
  return colours;
}

struct Box {
  int x0, y0, x1, y1;  // inclusive; empty when x1 < x0
  bool Empty() const { return x1 < x0; }
};

// Differences at x 3 to 5 in row 2 and at x 1 in row 4 give x0 1, y0 2, x1 5, y1 4.
Box ChangedBox(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before, int width, int height) {
  Box b{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    const uint32_t* a = now.data() + size_t(y) * size_t(width);
    const uint32_t* p = before.data() + size_t(y) * size_t(width);
    int first = 0;
    while (first < width && a[first] == p[first]) ++first;
    if (first == width) continue;
    // This scan needs no bounds check: column `first` differs, so it stops there at the latest.
    int last = width - 1;
    while (a[last] == p[last]) --last;
    b.x0 = std::min(b.x0, first);
    b.x1 = std::max(b.x1, last);
    b.y0 = std::min(b.y0, y);
    b.y1 = y;
  }
  return b;
}

// A 1 x 1 frame that shows nothing.
TGifFrameData NothingFrame() {
  TGifFrameData f;
  f.width = f.height = 1;
  f.bits = 1;
  f.indices = {0};
  f.table.assign(6, 0);
  f.transparent = true;
  f.transparentIndex = 0;
  return f;
}

// The box of `frame`, its unchanged pixels made transparent when an index is free for it.
TGifFrameData ChangedPart(const TGifFrameData& frame, const std::vector<uint32_t>& now,
                          const std::vector<uint32_t>& before, const Box& box) {
  const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
  const size_t stride = size_t(frame.width);
  auto at = [&](int x, int y) { return size_t(box.y0 + y) * stride + size_t(box.x0 + x); };
  bool used[256] = {};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (now[at(x, y)] != before[at(x, y)]) used[frame.indices[at(x, y)]] = true;
  // An index is free when no changed pixel uses it, as unchanged pixels are rewritten anyway. With
  // 1 bit and every changed pixel at index 0, index 1 becomes transparent. If none is free, clear
  // stays -1 and unchanged pixels keep their own indices.
  int clear = frame.transparent ? frame.transparentIndex : -1;
  for (int i = 0; clear < 0 && i < (1 << frame.bits); ++i)
    if (!used[i]) clear = i;

  TGifFrameData part;
  part.width = w;
  part.height = h;
  part.bits = frame.bits;
  part.table = frame.table;
  part.globalTable = frame.globalTable;
  part.backgroundIndex = frame.backgroundIndex;
  part.transparent = clear >= 0;
  part.transparentIndex = uint8_t(std::max(clear, 0));
  part.indices.resize(size_t(w) * size_t(h));
  uint8_t* dst = part.indices.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = at(x, y);
      *dst++ = clear >= 0 && now[i] == before[i] ? uint8_t(clear) : frame.indices[i];
    }
  return part;
}

}  // namespace

TGifFramePlan TGifFrameDiffer::Next(const TGifFrameData& frame, bool coversScreen) {
  TGifFramePlan plan;
  // The size check also keeps `now` and `shown_` comparable element by element.
  if (!inStep_ || !coversScreen || (started_ && (frame.width != width_ || frame.height != height_))) {
    inStep_ = false;
    shown_.clear();
    shown_.shrink_to_fit();
    return plan;
  }
  std::vector<uint32_t> now = ShownColours(frame);
  if (!started_) {
    started_ = true;
    width_ = frame.width;
    height_ = frame.height;
    firstTransparent_ = std::find(now.begin(), now.end(), kTransparent) != now.end();
    shown_ = std::move(now);
    return plan;
  }
  // Drawing over what is shown can add colour but never take it away: a pixel that turns
  // transparent needs the frame before cleared.
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] == kTransparent && shown_[i] != kTransparent) {
      // The default plan stands: the frame before clears its pixels and this one is drawn whole.
      shown_ = std::move(now);
      return plan;
    }
  }
  plan.wholeBefore = false;
  plan.whole = false;
  const Box box = ChangedBox(now, shown_, width_, height_);
  if (box.Empty()) {
    plan.changed = NothingFrame();
  } else {
    plan.changed = ChangedPart(frame, now, shown_, box);
    plan.left = box.x0;
    plan.top = box.y0;
  }
  // Replaced only here, because ChangedBox and ChangedPart still read the earlier picture.
  shown_ = std::move(now);
  return plan;
}

}  // namespace vantrel
