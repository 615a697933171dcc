// Index choice for longer LZW strings: substitutes stay within their tolerance, transparent
// pixels are left alone, and the coded frame gets smaller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/stream.h"
#include "imaging/gif/gif_lzw_choice.h"
#include "imaging/gif/giflzw.h"

namespace vantrel {
namespace {

constexpr int kW = 240, kH = 160;
constexpr int kColours = 127;   // index 127 is the transparent slot
constexpr uint8_t kSlot = 127;

int32_t Distance(TBGR a, TBGR b) {
  const int32_t dr = int32_t(a.r) - b.r, dg = int32_t(a.g) - b.g, db = int32_t(a.b) - b.b;
  return dr * dr + dg * dg + db * db;
}

struct Frame {
  TIEBitmap picture;
  std::vector<TBGR> pal = std::vector<TBGR>(256);
  std::vector<uint8_t> nearest;
};

// A noisy diagonal gradient in red on a palette of every other red level, mapped to the nearest
// colour, with a transparent block in the middle.
void MakeNoisyGradient(Frame& f) {
  f.picture.Reallocate(kW, kH, ie24RGB);
  for (int i = 0; i < kColours; ++i) f.pal[size_t(i)] = TBGR{40, 80, uint8_t(2 * i)};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-1, 1);
  f.nearest.resize(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    TBGR* row = reinterpret_cast<TBGR*>(f.picture.RowPointer(y));
    for (int x = 0; x < kW; ++x) {
      const int v = std::clamp((x + y) * 252 / (kW + kH) + noise(rng), 0, 252);
      row[x] = TBGR{40, 80, uint8_t(v)};
      int best = 0;
      for (int i = 1; i < kColours; ++i)
        if (Distance(f.pal[size_t(i)], row[x]) < Distance(f.pal[size_t(best)], row[x])) best = i;
      const bool hole = x >= 100 && x < 140 && y >= 60 && y < 100;
      f.nearest[size_t(y) * kW + size_t(x)] = hole ? kSlot : uint8_t(best);
    }
  }
}

size_t CodedSize(const std::vector<uint8_t>& indices) {
  TIEMemoryStream s;
  LzwEncodeImage(s, kH, kW, false, indices.data(), 7);
  return s.Bytes().size();
}

TEST(LzwChoice, SubstitutesStayWithinTheirToleranceAndShrinkTheCode) {
  Frame f;
  MakeNoisyGradient(f);
  struct Case {
    TLzwChoiceTolerance tolerance;
    int32_t allowed;  // the slack the frame's error level gives, at least
  };
  for (const Case& c : {Case{{0, 0.f}, 0}, Case{{4, 0.f}, 4}, Case{{1, 0.5f}, 1}}) {
    std::vector<uint8_t> chosen = f.nearest;
    ChooseIndicesForLzw(f.picture, f.pal.data(), kColours, 7, c.tolerance, chosen.data());
    int64_t changed = 0;
    for (int y = 0; y < kH; ++y) {
      const TBGR* row = reinterpret_cast<const TBGR*>(f.picture.RowPointer(y));
      for (int x = 0; x < kW; ++x) {
        const size_t i = size_t(y) * kW + size_t(x);
        if (f.nearest[i] == kSlot) {
          ASSERT_EQ(chosen[i], kSlot) << "transparent pixel " << x << "," << y << " was changed";
          continue;
        }
        ASSERT_LT(chosen[i], kColours) << "opaque pixel " << x << "," << y << " became transparent";
        const int32_t excess = Distance(f.pal[chosen[i]], row[x]) - Distance(f.pal[f.nearest[i]], row[x]);
        // The error level of this frame (a mean distance below 2) gives no more than 1.
        ASSERT_LE(excess, std::max(c.allowed, 1)) << "pixel " << x << "," << y;
        if (c.tolerance.slack == 0 && c.tolerance.ofMeanError == 0.f) ASSERT_EQ(excess, 0);
        changed += chosen[i] != f.nearest[i];
      }
    }
    if (c.allowed > 0) {
      EXPECT_GT(changed, 0);
      EXPECT_LT(CodedSize(chosen), CodedSize(f.nearest) * (c.allowed >= 4 ? 0.9 : 1.0)) << "slack " << c.allowed << ": " << CodedSize(f.nearest);
    } else {
      EXPECT_LE(CodedSize(chosen), CodedSize(f.nearest));
    }
  }
}

TEST(LzwChoice, TinyAndOneColourFramesAreLeftAlone) {
  TIEBitmap one;
  one.Reallocate(1, 1, ie24RGB);
  TBGR pal[2] = {TBGR{0, 0, 0}, TBGR{9, 9, 9}};
  uint8_t index = 1;
  ChooseIndicesForLzw(one, pal, 2, 1, TLzwChoiceTolerance{}, &index);
  EXPECT_EQ(index, 1);
  ChooseIndicesForLzw(one, pal, 1, 1, TLzwChoiceTolerance{}, &index);
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace vantrel
