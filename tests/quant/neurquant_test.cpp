/*
 * Tests a neural-network colour quantizer from its arithmetic up to finished palettes. The first
 * tests fix how densely a picture is sampled and the stride between samples; the next set up a
 * small NeuralState by hand and check single learning steps in its integer arithmetic, where
 * colours are held at 16 times their 8-bit value until Unbias. The rest run NeuralBuild, which
 * fills the caller's palette and returns the state that NeuralLookup then needs to turn a packed
 * colour into a palette index.
 */
#include "imaging/quant/neurquant.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "quant/quant_fixtures.h"

namespace vantrel {
namespace {

using test::MakePhotoLike;
using test::MakePicture;

TEST(NeuralSampling, FactorFromPictureSize) {
  struct Case {
    int64_t pixels;
    int factor;
  };
  // The factor grows with the pixel count and stops at 30: 315076 pixels still give 29, one more
  // gives 30. The last product is widened before multiplying because ten billion does not fit in
  // 32 bits.
  const Case cases[] = {
      {40 * 40, 1},   {1999, 1},       {2000, 2},  // Round(2.0)
      {45 * 45, 2},   {100 * 100, 3},  {160 * 120, 4},  {320 * 240, 9},
      {400 * 300, 12}, {500 * 400, 19}, {640 * 480, 29}, {800 * 600, 30},
      {76000, 8},     // 8.5 rounds to even
      {315076, 29},   {315077, 30},    {int64_t(100000) * 100000, 30},
  };
  for (const Case& c : cases) EXPECT_EQ(SamplingFactorForSize(c.pixels), c.factor) << c.pixels << " pixels";
}

// Quality runs from 0 (factor 30) to 100 (factor 1) whatever the size; -1 hands the choice to the
// picture size, hence 29 and 1 as in the size table.
TEST(NeuralSampling, FactorFromQuality) {
  EXPECT_EQ(SamplingFactorForQuality(100, 640 * 480), 1);
  EXPECT_EQ(SamplingFactorForQuality(50, 640 * 480), 15);
  EXPECT_EQ(SamplingFactorForQuality(0, 40 * 40), 30);
  EXPECT_EQ(SamplingFactorForQuality(-1, 640 * 480), 29);
  EXPECT_EQ(SamplingFactorForQuality(-1, 40 * 40), 1);
}

// The argument counts samples, three per pixel. A stride sharing no factor with the pixel count
// reaches each pixel once before repeating; a prime that divides the length is passed over for the
// next candidate.
TEST(NeuralSampling, StepIsAPrimeNotDividingTheSampleLength) {
  EXPECT_EQ(LearningStep(3), 499);
  EXPECT_EQ(LearningStep(499 * 3 * 3), 491);  // 499 x 3 pixels
  EXPECT_EQ(LearningStep(int64_t(499) * 491 * 3), 487);
  EXPECT_EQ(LearningStep(int64_t(499) * 491 * 487 * 3), 503);
}

TEST(NeuralState, InitialNetwork) {
  NeuralState s(16, 1);
  // 16 neurons / 8 = 2, held times 64, gives 128.
  EXPECT_EQ(s.InitialRadius(), 128);
  EXPECT_EQ(s.AlphaDecrement(), 30);
  for (int i = 0; i < 16; ++i) {
    // Neurons start evenly spaced along the grey diagonal, 4096 / 16 = 256 apart, and share a
    // total frequency of 65536 equally.
    EXPECT_EQ(s.Neuron(i).g, i * 256);
    EXPECT_EQ(s.Frequency(i), 4096);
    EXPECT_EQ(s.Bias(i), 0);
  }
  // 30 + (30 - 1) / 3 in whole numbers is 39; a sampling factor of 1 adds nothing.
  EXPECT_EQ(NeuralState(256, 30).AlphaDecrement(), 39);
  EXPECT_EQ(NeuralState(8, 1).InitialRadius(), 64);  // rad 1 -> no neighbourhood
  EXPECT_EQ(NeuralState(256, 1).Neuron(255).b, 255 * 4096 / 256);
}

TEST(NeuralState, BiasShiftKeepsTheSign) {
  // Two neurons at the same distance; a bias of -1 must count as -1 after >> 12 (not 0),
  // which pushes neuron 0 one step further away.
  NeuralState s(2, 1);
  s.SetNeuron(0, 100, 100, 100);
  s.SetNeuron(1, 100, 100, 100);
  s.SetBias(0, -1);
  EXPECT_EQ(s.FindBiasedWinner(100, 100, 100), 1);

  // Bookkeeping: every neuron decays, the nearest (lowest index on ties) gains.
  NeuralState t(2, 1);  // frequencies 32768 -> decay 32
  // A fresh state is used because each search also changes frequencies and biases.
  t.SetNeuron(0, 0, 0, 0);
  t.SetNeuron(1, 4000, 4000, 4000);
  EXPECT_EQ(t.FindBiasedWinner(10, 10, 10), 0);
  EXPECT_EQ(t.Frequency(0), 32768 - 32 + 64);
  // Decay adds 32 * 1024 to each bias; the winner then loses 64 * 1024, ending at -32768. A neuron
  // that wins often thus becomes harder to choose.
  EXPECT_EQ(t.Bias(0), 32 * 1024 - 65536);
  EXPECT_EQ(t.Frequency(1), 32768 - 32);
  EXPECT_EQ(t.Bias(1), 32 * 1024);
}

TEST(NeuralState, MoveNeuronTruncatesTowardsZero) {
  NeuralState s(2, 1);
  s.SetNeuron(0, 0, 100, 100);
  s.MoveNeuron(3, 0, 100, 0, 100);  // (0 - 100) * 3 / 1024 = -0.29 -> 0; (100 - 0) * 3 / 1024 -> 0
  // Rounding down instead would turn -0.29 into -1 and move blue to 1.
  EXPECT_EQ(s.Neuron(0).b, 0);
  EXPECT_EQ(s.Neuron(0).g, 100);
  s.MoveNeuron(1000, 0, 0, 0, 200);  // 100 * 1000 / 1024 = 97.66 -> 97; -100 * 1000 / 1024 -> -97
  EXPECT_EQ(s.Neuron(0).g, 3);
  EXPECT_EQ(s.Neuron(0).r, 197);
}

TEST(NeuralState, NeighboursUseWeightsFromEntryOne) {
  NeuralState s(16, 1);  // RadiusPower has 2 entries
  s.SetRadiusPower(1024, 2);
  // Weights fall off with the square of the distance: for radius 2, entry 0 is 256 * (4 - 0) / 4 =
  // 256 and entry 1 is 256 * (4 - 1) / 4 = 192, each times alpha.
  EXPECT_EQ(s.RadiusPower(0), 1024 * 256);
  EXPECT_EQ(s.RadiusPower(1), 1024 * 192);
  s.MoveNeighbours(2, 5, 0, 0, 0);
  // weight 196608 / 262144 = 3/4 of the way to the sample, only the direct neighbours
  EXPECT_EQ(s.Neuron(4).g, 1024 - 768);
  EXPECT_EQ(s.Neuron(6).g, 1536 - 1152);
  EXPECT_EQ(s.Neuron(3).g, 768);
  // The centre is left alone, since moving it is MoveNeuron's job, and neurons 3 and 7 lie at
  // distance 2, just out of reach.
  EXPECT_EQ(s.Neuron(5).g, 1280);
  EXPECT_EQ(s.Neuron(7).g, 1792);
  s.MoveNeighbours(2, 0, 0, 0, 0);  // at the edge only upwards
  // Neuron 1 was beyond the first call's reach, so it still starts from 256.
  EXPECT_EQ(s.Neuron(1).g, 256 - 192);
}

// Adds 8 and divides by 16: 4087 gives 4095 / 16 = 255, while 4088 gives 256 and has to be clamped
// to 255.
TEST(NeuralState, UnbiasRoundsAndClamps) {
  const std::array<std::pair<int, int>, 6> cases = {{{4095, 255}, {4088, 255}, {4087, 255}, {7, 0}, {8, 1}, {24, 2}}};
  NeuralState s(8, 1);
  for (size_t i = 0; i < cases.size(); ++i) s.SetNeuron(int(i), cases[i].first, 0, 0);
  s.Unbias();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(s.Neuron(int(i)).b, cases[i].second) << cases[i].first;
    EXPECT_EQ(s.Neuron(int(i)).index, int(i));
  }
}

TEST(NeuralBuild, LookupOfAPaletteColourFindsThatColour) {
  for (int colours : {256, 200, 16, 2}) {
    auto pic = MakePhotoLike(97, 61);
    std::vector<TBGR> palette(256);
    auto state = NeuralBuild(*pic, palette.data(), colours, -1);
    for (int i = 0; i < colours; ++i) {
      const int j = NeuralLookup(*state, PackBGR(palette[size_t(i)]));
      ASSERT_GE(j, 0);
      ASSERT_LT(j, colours);
      // Colours are compared, not indices, because several neurons may end on the same colour and
      // any of them is a right answer.
      EXPECT_EQ(palette[size_t(j)], palette[size_t(i)]) << "colours " << colours << " entry " << i;
    }
  }
}

TEST(NeuralBuild, LookupAgreesWithTheOutwardSearch) {
  // Both fast lookups (all neurons scored, or the cell's candidates) must give the outward
  // green search's answer, ties included: few picture colours leave many identical neurons.
  const TBGR quad[4] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 230}, {240, 240, 240}};
  auto flat = MakePicture(40, 40, [&](int x, int y) { return quad[(x >= 20) + 2 * (y >= 20)]; });
  auto photo = MakePhotoLike(120, 90, 5);
  uint32_t h = 99;
  for (const TIEBitmap* pic : {flat.get(), photo.get()}) {
    for (int colours : {256, 131, 64, 9, 3}) {
      std::vector<TBGR> palette(256);
      auto state = NeuralBuild(*pic, palette.data(), colours, -1);
      ASSERT_FALSE(state->HasCellCandidates());
      // The first pass runs without cell candidates, the second with them, so both lookup paths
      // meet the same reference search.
      for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 20000; ++k) {
          h = h * 1664525u + 1013904223u;
          // The top 24 bits of the generator give a packed colour from 0 to 0xFFFFFF.
          const int32_t c = int32_t(h >> 8);
          ASSERT_EQ(state->Lookup(c), state->SearchNetwork(c)) << colours << " colours, colour " << c;
        }
        // Random colours seldom hit an entry exactly; the palette's own colours do, which is where
        // identical neurons tie.
        for (int i = 0; i < colours; ++i) {
          const int32_t c = PackBGR(palette[size_t(i)]);
          ASSERT_EQ(state->Lookup(c), state->SearchNetwork(c));
        }
        state->BuildCellCandidates();
        ASSERT_TRUE(state->HasCellCandidates());
      }
    }
  }
}

TEST(NeuralBuild, OneNeuronAnswersZero) {
  auto pic = MakePhotoLike(30, 30);
  // The array has room for just the one requested entry, so the build must not write further.
  TBGR palette[1];
  auto state = NeuralBuild(*pic, palette, 1, -1);
  for (int32_t c : {0, 0xFFFFFF, 0x123456, 0x00FF00}) EXPECT_EQ(NeuralLookup(*state, c), 0);
}

TEST(NeuralBuild, PicturesSmallerThanTheStep) {
  // The step (499 pixels) exceeds these pictures, some many times over; every sample must
  // land inside the picture (a sanitizer build checks the reads) and learning must go on.
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {7, 1}, {1, 250}}) {
    auto pic = MakePicture(w, h, [](int x, int y) { return TBGR{uint8_t(x * 40), uint8_t(y), 200}; });
    std::vector<TBGR> palette(4);
    // Quality 100 means factor 1, so no pixels are skipped by sampling.
    auto state = NeuralBuild(*pic, palette.data(), 4, 100);
    const int j = NeuralLookup(*state, PackBGR(pic->BGRAt(0, 0)));
    EXPECT_GE(j, 0);
    EXPECT_LT(j, 4);
  }
  // Top half red, bottom half blue, 200 pixels: the second sample already wraps past the end.
  auto pic = MakePicture(1, 200, [](int, int y) { return y < 100 ? TBGR{0, 0, 255} : TBGR{255, 0, 0}; });
  std::vector<TBGR> palette(4);
  // One step from pixel 0 lands on 499, which is 2 * 200 + 99: subtracting the length once would
  // leave 299, still outside the picture.
  auto state = NeuralBuild(*pic, palette.data(), 4, 100);
  for (const TBGR q : {TBGR{0, 0, 255}, TBGR{255, 0, 0}}) {
    const TBGR p = palette[size_t(NeuralLookup(*state, PackBGR(q)))];
    EXPECT_LE(std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b), 12);
  }
}

TEST(NeuralBuild, PaletteFollowsThePicture) {
  // Four flat quadrants in clearly different colours: 16 neurons must cover each closely.
  const TBGR quad[4] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 230}, {240, 240, 240}};
  // The index is 0 or 1 across plus 0 or 2 down; TBGR lists blue first, so the top left is blue
  // and the bottom left red.
  auto pic = MakePicture(120, 80, [&](int x, int y) { return quad[(x >= 60) + 2 * (y >= 40)]; });
  std::vector<TBGR> palette(16);
  auto state = NeuralBuild(*pic, palette.data(), 16, -1);
  for (const TBGR& q : quad) {
    const TBGR p = palette[size_t(NeuralLookup(*state, PackBGR(q)))];
    // The limit of 12 is for the three channel differences added together.
    EXPECT_LE(std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b), 12);
  }
}

TEST(NeuralBuild, SameResultEveryTimeAndOnEveryThread) {
  auto pic = MakePhotoLike(160, 120, 7);
  std::vector<TBGR> reference(256);
  auto ref = NeuralBuild(*pic, reference.data(), 256, -1);
  std::vector<int> refIndex;
  for (int y = 0; y < pic->Height(); ++y)
    for (int x = 0; x < pic->Width(); ++x) refIndex.push_back(NeuralLookup(*ref, PackBGR(pic->BGRAt(x, y))));

  // Sized before the threads start, so no outer vector reallocates while they run; each thread
  // writes only its own slot and shares just the picture and its reads.
  std::vector<std::vector<TBGR>> palettes(4, std::vector<TBGR>(256));
  std::vector<std::vector<int>> indexes(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while threads are
    // running.
    threads.emplace_back([&, t] {
      auto s = NeuralBuild(*pic, palettes[size_t(t)].data(), 256, -1);
      for (int y = 0; y < pic->Height(); ++y)
        for (int x = 0; x < pic->Width(); ++x)
          indexes[size_t(t)].push_back(NeuralLookup(*s, PackBGR(pic->BGRAt(x, y))));
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(palettes[size_t(t)], reference);
    EXPECT_EQ(indexes[size_t(t)], refIndex);
  }
}

}  // namespace
}  // namespace vantrel
