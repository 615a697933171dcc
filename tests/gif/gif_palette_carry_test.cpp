// Palettes carried from frame to frame: the cost estimate that decides it, the mapping onto
// the palette taken over, and which frames may take one.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/gif/gif_palette_carry.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {
namespace {

using Colour = std::function<TBGR(int x, int y)>;

// A smooth picture with grain: far more colours than a palette holds.
Colour Grainy(int shift = 0) {
  return [shift](int x, int y) {
    // Unsigned arithmetic lets the products wrap without undefined behaviour; the remainder gives
    // a repeatable grain of 0 to 12.
    const int grain = int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % 13);
    // TBGR lists blue, green, red. On the 48 x 32 frames no channel wraps: blue peaks at 40 + 141
    // + 12 = 193, and red stays at or above 200 - 94 - 31 = 75. Green has no grain, so a shift
    // moves it by the same amount everywhere.
    return TBGR{uint8_t(40 + 3 * x + grain), uint8_t(60 + 4 * y + shift), uint8_t(200 - 2 * x - y + grain)};
  };
}

// The grainy picture with a 4 x 3 block at (20, 10) copied from elsewhere in it.
bool InBlock(int x, int y) { return x >= 20 && x < 24 && y >= 10 && y < 13; }
// The block's source is columns 29 to 32 and rows 17 to 19, inside the frame and clear of the
// block. Its colours therefore already occur in the plain picture, which keeps the first frame's
// palette a close fit.
TBGR GrainyWithBlock(int x, int y) { return InBlock(x, y) ? Grainy()(x + 9, y + 7) : Grainy()(x, y); }

struct Frame {
  TIEBitmap picture;
  TGifWorkingImage work;
  TGifFrameData data;
};

// A frame coded as the best quality codes it; `clear` pixels get alpha 0.
std::unique_ptr<Frame> Build(int w, int h, const Colour& colour, int bits = 8,
                             const std::function<bool(int, int)>& clear = nullptr) {
  auto f = std::make_unique<Frame>();
  f->picture.Reallocate(w, h, ie24RGB);
  for (int y = 0; y < h; ++y) {
    TBGR* row = reinterpret_cast<TBGR*>(f->picture.RowPointer(y));
    for (int x = 0; x < w; ++x) row[x] = colour(x, y);
  }
  if (clear) {
    // The alpha plane is requested only when a predicate is given, and then every byte of it is
    // written, either 0 or 255.
    TIEBitmap& a = f->picture.AlphaPlane();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) a.RowPointer(y)[x] = clear(x, y) ? 0 : 255;
  }
  TIOParamsVals params;
  params.SampleBits = bits;
  params.QuantizerChoice = TQuantizerChoice::Variance;
  // The order matters, as the working image filled here is the input of the next call. Both checks
  // are EXPECT because ASSERT needs a function returning void.
  EXPECT_TRUE(PrepareGifWorkingImage(f->picture, params, true, f->work));
  EXPECT_TRUE(BuildGifFrameData(f->work, f->picture, params, f->data));
  return f;
}

// Squared error of the frame's opaque pixels as its table shows them.
int64_t ShownError(const Frame& f) {
  int64_t sum = 0;
  const TGifFrameData& d = f.data;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const uint8_t k = d.indices[size_t(y) * size_t(d.width) + size_t(x)];
      // Transparent pixels show no table colour, so counting them would add an error that nobody
      // sees.
      if (d.transparent && k == d.transparentIndex) continue;
      const TBGR c = f.picture.ColorAt(x, y);
      // The table is a flat run of red, green, blue bytes, the reverse of TBGR: index 5 reads
      // bytes 15, 16 and 17.
      const int dr = c.r - d.table[k * 3u], dg = c.g - d.table[k * 3u + 1], db = c.b - d.table[k * 3u + 2];
      sum += dr * dr + dg * dg + db * db;
    }
  return sum;
}

TCarriedPalette PaletteOf(const TGifFrameData& d) {
  TCarriedPalette p;
  p.table = d.table;
  p.bits = d.bits;
  p.transparent = d.transparent;
  p.transparentIndex = d.transparentIndex;
  // Counts only entries that can show a colour: a 768-byte table gives 256, or 255 when one slot
  // is transparent.
  p.entries = int(d.table.size() / 3) - (d.transparent ? 1 : 0);
  return p;
}

TEST(PaletteCarry, ErrorsAreTheShownOnesAndUnchangedPixelsFollowTheFrameBefore) {
  const auto clearCorner = [](int x, int y) { return x < 6 && y < 5; };
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    const std::function<bool(int, int)> clear = alpha ? std::function<bool(int, int)>(clearCorner) : nullptr;
    // Both frames get the same clear corner, so their tables share one layout and the corner stays
    // apart from the changed block.
    auto a = Build(48, 32, Grainy(), 8, clear);
    auto b = Build(48, 32, GrainyWithBlock, 8, clear);
    ASSERT_TRUE(b->data.reducedPalette);
    const TPaletteUse useA = MeasurePaletteUse(*a->work.picture, a->data);
    const TPaletteUse useB = MeasurePaletteUse(*b->work.picture, b->data);

    // Onto the first frame's palette: alone, every pixel takes its nearest entry; following the
    // first frame, the pixels outside the block take the first frame's indices.
    for (bool follow : {false, true}) {
      std::vector<uint8_t> indices;
      // The empty pixel list is what switches following off; the first frame's indices are passed
      // either way.
      const TMappingError error = MapOntoPalette(*b->work.picture, b->data, PaletteOf(a->data), useB.pixels,
                                           follow ? useA.pixels : std::vector<uint32_t>(), a->data.indices, indices);
      // Rebuilds the second frame as it would look after the mapping, so that ShownError can check
      // the returned sums independently. Indices and table must be swapped together, since the new
      // indices address the first frame's table.
      Frame mapped;
      mapped.picture.CopyFrom(b->picture);
      mapped.data = b->data;
      mapped.data.indices = indices;
      mapped.data.table = a->data.table;
      EXPECT_EQ(error.own, ShownError(*b));
      EXPECT_EQ(error.mapped, ShownError(mapped));
      EXPECT_GT(error.mapped, error.own);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
          const size_t i = size_t(y * 48 + x);
          if (alpha) {
            // The equality tests both directions: clear pixels get slot 255, and no opaque pixel
            // may land on it.
            ASSERT_EQ(indices[i] == 255, clearCorner(x, y)) << x << ", " << y;
          }
          if (follow && !InBlock(x, y)) {
            ASSERT_EQ(indices[i], a->data.indices[i]) << x << ", " << y;
          }
        }
    }
  }
}

// The next frame's choice, applied as the export applies it.
TPaletteChoice Next(TPaletteCarrier& carrier, Frame& f, bool measured = true, bool first = false) {
  TPaletteUse use;
  // Measured before the choice is applied, while the frame still has its own indices and table.
  if (measured) use = MeasurePaletteUse(*f.work.picture, f.data);
  TPaletteChoice choice = carrier.Next(f.data, measured ? &use : nullptr, measured ? f.work.picture : nullptr, first);
  // Without a carry the frame keeps its own table and indices. With one, both are replaced, so
  // later comparisons on the frame see what would be written.
  if (choice.carried) {
    EXPECT_EQ(choice.indices.size(), f.data.indices.size());
    f.data.indices = choice.indices;
    f.data.table = choice.table;
  }
  return choice;
}

TEST(PaletteCarry, UnchangedPixelsKeepTheirIndexOnThePaletteTakenOver) {
  auto a = Build(48, 32, Grainy());
  auto b = Build(48, 32, GrainyWithBlock);
  TPaletteCarrier carrier;
  // Hands the carrier the first frame's palette; without this call the second frame would have
  // nothing to take over.
  Next(carrier, *a, true, true);
  const TPaletteChoice choice = Next(carrier, *b);
  EXPECT_TRUE(choice.carried);
  EXPECT_EQ(b->data.table, a->data.table);
  EXPECT_TRUE(choice.globalTable);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      if (!InBlock(x, y)) {
        ASSERT_EQ(b->data.indices[size_t(y * 48 + x)], a->data.indices[size_t(y * 48 + x)]) << x << ", " << y;
      }
}

TEST(PaletteCarry, OnlyCheapChangesOfTheSameLayoutTakeThePaletteBefore) {
  const auto clear = [](int x, int y) { return x == 0 && y == 0; };
  // An 8 x 8 frame of this has 64 distinct colours, well within 256 entries.
  const Colour flat = [](int x, int y) { return TBGR{uint8_t(x * 8), uint8_t(y * 8), 0}; };  // few colours: exact
  // The frame is made by a function so that each case builds it inside the loop, under its own
  // trace. In the greener case all 1536 pixels differ from the frame before, so no index could be
  // kept for being unchanged.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Frame>()> next;
    bool measured;
    bool carried;
  } cases[] = {
      {"a block changed", [] { return Build(48, 32, GrainyWithBlock); }, true, true},
      {"every pixel a little greener", [] { return Build(48, 32, Grainy(1)); }, true, false},
      {"colours the palette lacks in 40 % of it",
       [] { return Build(48, 32, [](int x, int y) { return x < 19 ? TBGR{uint8_t(y * 8), 255, uint8_t(x * 13)} : Grainy()(x, y); }); },
       true, false},
      {"no measured use", [] { return Build(48, 32, GrainyWithBlock); }, false, false},
      {"a smaller table", [] { return Build(48, 32, GrainyWithBlock, 7); }, true, false},
      {"a transparent slot", [&] { return Build(48, 32, GrainyWithBlock, 8, clear); }, true, false},
      {"exact colours", [&] { return Build(8, 8, flat); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh first frame and carrier, because the carrier remembers what it was
    // given.
    auto first = Build(48, 32, Grainy());
    auto next = c.next();
    TPaletteCarrier carrier;
    EXPECT_FALSE(Next(carrier, *first, true, true).carried);
    const TPaletteChoice choice = Next(carrier, *next, c.measured);
    EXPECT_EQ(bool(choice.carried), c.carried);
    // A frame that keeps its own palette must not be told to use the global table, which holds the
    // first frame's.
    EXPECT_EQ(choice.globalTable, c.carried);
    if (!choice.carried) continue;
    // A third frame like the second takes the same palette again, the first frame's.
    auto third = Build(48, 32, GrainyWithBlock);
    // Shows that a carry can be chained: after the second frame the carrier still offers the
    // palette taken over, not the one built for that frame.
    const TPaletteChoice again = Next(carrier, *third);
    ASSERT_TRUE(again.carried);
    EXPECT_EQ(third->data.table, first->data.table);
  }
}

}  // namespace
}  // namespace vantrel
