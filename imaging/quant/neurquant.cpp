/*
 * Trains a one-dimensional chain of colour neurons on sampled pixels, turns it into a palette and
 * finds the entry nearest to a colour by the sum of absolute channel differences. NeuralBuild
 * shows the required order: Learn moves nb_, ng_ and nr_, Unbias rounds them into neurons_,
 * BuildGreenIndex sorts those by green, and BuildCellCandidates may then list candidates per
 * colour cell. Filled vectors serve as phase flags: Learn and SetNeuron do nothing once neurons_
 * has entries, and Lookup answers 0 until sg_ is filled. Sorting changes positions, so answers go
 * through TNeuron::index.
 */
#include "imaging/quant/neurquant.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "imaging/core/bitmap.h"

namespace vantrel {

namespace {

constexpr int kRadiusBiasShift = 6;    // the radius keeps 6 fraction bits
constexpr int kRadiusDecrease = 30;    // radius -= radius div 30 per cycle
constexpr int kLearningCycles = 100;
constexpr int32_t kRadiusBias = 256;   // 8 fraction bits of the neighbourhood weights
constexpr int32_t kAlphaRadiusBias = NeuralState::kInitialAlpha * kRadiusBias;  // 262144
// kBiasDrop is kFrequencyGain times 1024, the factor by which ScoreAndDecay turns lost frequency
// back into bias. While they match, learning keeps bias + 1024 * frequency constant for a neuron,
// so change them together.
constexpr int32_t kFrequencyGain = 64;
constexpr int32_t kBiasDrop = 65536;
constexpr int kFrequencyDecayShift = 10;
constexpr int kMaxSamplingFactor = 30;

// A radius of 1 counts as 0 because MoveNeighbours excludes both ends of its range and would move
// nothing. 2048, the start for 256 neurons, gives 32.
int RadiusToRad(int32_t radius) {
  const int rad = radius >> kRadiusBiasShift;
  return rad <= 1 ? 0 : rad;
}

}  // namespace

// Grows linearly with the size: 2000 pixels give 2, 150000 give 15, and large pictures stop at 30.
int SamplingFactorForSize(int64_t pixelCount) {
  if (pixelCount < 2000) return 1;
  // Round half to even, as the rest of the system rounds.
  const double f = std::nearbyint(double(pixelCount - 2000) * 13.0 / 148000.0 + 2.0);
  if (f < 1.0) return 1;
  if (f > double(kMaxSamplingFactor)) return kMaxSamplingFactor;
  return int(f);
}

// Truncation makes quality 50 give 14.5 -> 14, plus 1 = 15; a quality above 100 is clamped to
// factor 1.
int SamplingFactorForQuality(int quality, int64_t pixelCount) {
  if (quality < 0) return SamplingFactorForSize(pixelCount);
  const int f = int(std::trunc(double(100 - quality) / 100.0 * 29.0)) + 1;
  return std::clamp(f, 1, kMaxSamplingFactor);
}

// A prime that does not divide the byte count does not divide the pixel count either, so stepping
// modulo the pixel count meets every pixel before repeating one. 503 is reached only for a
// multiple of 499, 491 and 487 together.
int LearningStep(int64_t sampleLength) {
  if (sampleLength % 499 != 0) return 499;
  if (sampleLength % 491 != 0) return 491;
  if (sampleLength % 487 != 0) return 487;
  return 503;
}

// The clamped n_ is at least 1, which keeps the divisions by it defined. Fewer than 16 neurons
// start with a rad of 0 and so learn without neighbours.
NeuralState::NeuralState(int networkSize, int samplingFactor)
    : n_(std::clamp(networkSize, 1, kMaxNetworkSize)),
      initial_radius_((n_ / 8) << kRadiusBiasShift),
      alpha_decrement_(0),
      sampling_factor_(std::clamp(samplingFactor, 1, kMaxSamplingFactor)) {
  // With fewer samples alpha shrinks more gently: factor 1 divides it by 30, factor 30 by 39.
  alpha_decrement_ = 30 + (sampling_factor_ - 1) / 3;
  const size_t n = size_t(n_);
  nb_.resize(n);
  ng_.resize(n);
  nr_.resize(n);
  bias_.assign(n, 0);
  freq_.assign(n, 65536 / n_);
  radius_power_.assign(size_t(n_ / 8), 0);
  dist_.resize(n);
  biased_.resize(n);
  for (int i = 0; i < n_; ++i) {
    // Four neurons start at 0, 1024, 2048 and 3072, the grays 0, 64, 128 and 192 after Unbias.
    const int32_t v = (i * 4096) / n_;
    nb_[size_t(i)] = ng_[size_t(i)] = nr_[size_t(i)] = v;
  }
}

// The scale changes from 0..4095 to bytes once Unbias has run, and after BuildGreenIndex position
// i is no longer the palette index. A position out of range gives a zeroed neuron.
TNeuron NeuralState::Neuron(int i) const {
  if (i < 0 || i >= n_) return TNeuron{};
  if (!neurons_.empty()) return neurons_[size_t(i)];
  return TNeuron{nb_[size_t(i)], ng_[size_t(i)], nr_[size_t(i)], i};
}

void NeuralState::SetNeuron(int i, int32_t b, int32_t g, int32_t r) {
  if (i < 0 || i >= n_ || !neurons_.empty()) return;
  // Learning values never leave 0..4095 (8 bits with 4 fraction bits).
  nb_[size_t(i)] = std::clamp(b, 0, 4095);
  ng_[size_t(i)] = std::clamp(g, 0, 4095);
  nr_[size_t(i)] = std::clamp(r, 0, 4095);
}

// Fills the weights MoveNeighbours reads, so it must run again whenever alpha or rad changes. With
// rad 32 and alpha 1024, entry 1 is 1024 * (1023 * 256 / 1024) = 1024 * 255 = 261120. A rad of 0
// skips the loop and with it the division by rr.
void NeuralState::SetRadiusPower(int32_t alpha, int rad) {
  rad = std::clamp(rad, 0, int(radius_power_.size()));
  const int32_t rr = rad * rad;
  for (int i = 0; i < rad; ++i) radius_power_[size_t(i)] = alpha * (((rr - i * i) * kRadiusBias) / rr);
}

namespace {

// One branch-free pass (vectorisable) computes both distances and decays every neuron.
// The restrict parameters are what lets the compiler vectorise it.
void ScoreAndDecay(int n, const int32_t* __restrict nb, const int32_t* __restrict ng,
                   const int32_t* __restrict nr, int32_t* __restrict bias, int32_t* __restrict freq,
                   int32_t* __restrict dist, int32_t* __restrict biased, int32_t b, int32_t g, int32_t r,
                   int32_t& bestDist, int32_t& bestBiased) {
  int32_t bd = INT32_MAX;
  int32_t bb = INT32_MAX;
  for (int i = 0; i < n; ++i) {
    // Values carry 4 fraction bits. One win from bias 0 leaves -65536, which shifts to -16 and so
    // adds 16, a full colour level, to v.
    const int32_t d = std::abs(nb[i] - b) + std::abs(ng[i] - g) + std::abs(nr[i] - r);
    // >> on a negative value is an arithmetic shift: it rounds towards minus infinity,
    // which is what keeps a frequent winner's penalty growing.
    const int32_t v = d - (bias[i] >> 12);
    dist[i] = d;
    biased[i] = v;
    bd = std::min(bd, d);
    bb = std::min(bb, v);
    // Lost frequency returns as bias: 2048 loses 2 and gains 2048 bias. Below 1024 the shift gives
    // 0 and nothing changes.
    const int32_t decay = freq[i] >> kFrequencyDecayShift;
    freq[i] -= decay;
    bias[i] += decay << 10;
  }
  bestDist = bd;
  bestBiased = bb;
}

}  // namespace

// Runs two contests in one pass: the truly nearest neuron gains frequency and loses bias, while
// the one with the lowest bias-adjusted distance is returned to be moved. This steers learning
// towards neurons that have won less often.
int NeuralState::FindBiasedWinner(int32_t b, int32_t g, int32_t r) {
  int32_t bestDist = 0, bestBiased = 0;
  ScoreAndDecay(n_, nb_.data(), ng_.data(), nr_.data(), bias_.data(), freq_.data(), dist_.data(),
                biased_.data(), b, g, r, bestDist, bestBiased);
  // The winners are the first positions holding the minima: what a strict "smaller than
  // the best so far" scan in ascending order picks.
  int bestPos = 0;
  while (dist_[size_t(bestPos)] != bestDist) ++bestPos;
  // Neither search needs a bound, since each minimum was taken from the array being scanned.
  int bestBiasedPos = 0;
  while (biased_[size_t(bestBiasedPos)] != bestBiased) ++bestBiasedPos;

  // Counts from the next call on. A neuron nearest every time levels off near frequency 65536,
  // where the decay of 64 equals the gain, which keeps its bias within 32 bits.
  freq_[size_t(bestPos)] += kFrequencyGain;
  bias_[size_t(bestPos)] -= kBiasDrop;
  return bestBiasedPos;
}

// Moves neuron j by alpha / kInitialAlpha of the way to the colour: with alpha 512, a component of
// 1000 heading for 2000 becomes 1500. An alpha of 0..1024 never overshoots, so components stay in
// 0..4095.
void NeuralState::MoveNeuron(int32_t alpha, int j, int32_t b, int32_t g, int32_t r) {
  if (j < 0 || j >= n_) return;
  // Integer division truncates towards zero, as the palette figures require.
  nb_[size_t(j)] -= ((nb_[size_t(j)] - b) * alpha) / kInitialAlpha;
  ng_[size_t(j)] -= ((ng_[size_t(j)] - g) * alpha) / kInitialAlpha;
  nr_[size_t(j)] -= ((nr_[size_t(j)] - r) * alpha) / kInitialAlpha;
}

// Pulls the neurons on both sides of j towards the colour, more weakly with distance. The bounds
// are exclusive, so rad 32 moves distances 1 to 31 and m stays inside radius_power_. The weights
// must come from SetRadiusPower for the same rad.
void NeuralState::MoveNeighbours(int rad, int j, int32_t b, int32_t g, int32_t r) {
  if (j < 0 || j >= n_) return;
  rad = std::clamp(rad, 0, int(radius_power_.size()));
  const int lo = std::max(j - rad, -1);
  const int hi = std::min(j + rad, n_);
  int up = j + 1;
  int down = j - 1;
  int m = 0;  // entry 0 is never used: the first step reads entry 1
  while (up < hi || down > lo) {
    const int32_t w = radius_power_[size_t(++m)];
    if (up < hi) {
      const size_t u = size_t(up);
      // The weight contains both alpha and the factor 256, which the divisor removes again. The
      // largest product, 4095 * 262144, still fits in 32 bits.
      nb_[u] -= ((nb_[u] - b) * w) / kAlphaRadiusBias;
      ng_[u] -= ((ng_[u] - g) * w) / kAlphaRadiusBias;
      nr_[u] -= ((nr_[u] - r) * w) / kAlphaRadiusBias;
      ++up;
    }
    if (down > lo) {
      const size_t d = size_t(down);
      nb_[d] -= ((nb_[d] - b) * w) / kAlphaRadiusBias;
      ng_[d] -= ((ng_[d] - g) * w) / kAlphaRadiusBias;
      nr_[d] -= ((nr_[d] - r) * w) / kAlphaRadiusBias;
      --down;
    }
  }
}

void NeuralState::Learn(const TIEBitmap& source) {
  if (!neurons_.empty() || source.PixelFormat() != ie24RGB) return;
  const int64_t width = source.Width();
  const int64_t height = source.Height();
  if (width <= 0 || height <= 0) return;
  const int64_t pixels = width * height;
  const int64_t sampleLength = pixels * 3;
  // Equals pixels / sampling_factor_ rounded down, so a picture with fewer pixels than the factor
  // leaves the neurons unchanged.
  const int64_t samples = sampleLength / (3 * int64_t(sampling_factor_));
  // Aims at about 100 reductions of alpha and radius; 250 samples give a cycle of 2 and so 125
  // reductions. The minimum of 1 keeps k % cycle defined.
  int64_t cycle = samples / kLearningCycles;
  if (cycle == 0) cycle = 1;

  int32_t alpha = kInitialAlpha;
  int32_t radius = initial_radius_;
  int rad = RadiusToRad(radius);
  SetRadiusPower(alpha, rad);

  const int64_t step = LearningStep(sampleLength);
  int64_t position = 0;
  for (int64_t k = 1; k <= samples; ++k) {
    const uint8_t* p = source.RowPointer(int(position / width));
    if (!p) return;
    p += size_t(position % width) * 3;
    const int32_t b = int32_t(p[0]) << 4;
    const int32_t g = int32_t(p[1]) << 4;
    const int32_t r = int32_t(p[2]) << 4;

    const int j = FindBiasedWinner(b, g, r);
    MoveNeuron(alpha, j, b, g, r);
    if (rad != 0) MoveNeighbours(rad, j, b, g, r);

    // A picture smaller than the step wraps more than once; the remainder keeps the
    // position inside it (for larger pictures this is the single subtraction).
    position += step;
    if (position >= pixels) position %= pixels;

    if (k % cycle == 0) {
      // With factor 1 and 256 neurons the first reduction takes alpha from 1024 to 990 and the
      // radius from 2048 to 1980, so rad falls from 32 to 30. The weights depend on both and are
      // refilled.
      alpha -= alpha / alpha_decrement_;
      radius -= radius / kRadiusDecrease;
      rad = RadiusToRad(radius);
      SetRadiusPower(alpha, rad);
    }
  }
}

void NeuralState::Unbias() {
  if (!neurons_.empty()) return;
  neurons_.resize(size_t(n_));
  // Adding 8 rounds to the nearest byte: 1607 gives 100, 1608 gives 101. Values from 4088 up would
  // give 256, hence the clamp.
  auto unbias = [](int32_t c) { return std::clamp((c + 8) >> 4, 0, 255); };
  for (int i = 0; i < n_; ++i) {
    const size_t k = size_t(i);
    neurons_[k] = TNeuron{unbias(nb_[k]), unbias(ng_[k]), unbias(nr_[k]), i};
  }
}

void NeuralState::WritePalette(TBGR* palette) const {
  if (!palette) return;
  for (int i = 0; i < n_; ++i) {
    const TNeuron& nn = neurons_.empty() ? TNeuron{} : neurons_[size_t(i)];
    // Writing by index, not loop position, gives the same palette before and after sorting.
    palette[nn.index] = TBGR{uint8_t(nn.b), uint8_t(nn.g), uint8_t(nn.r)};
  }
}

// Records for each green level where a search starts: the middle of its run if the level occurs,
// else the first position with a higher green, or the last position past the highest. Sorted
// greens 10, 10, 10, 40 give 0 for levels 0..9, 1 for 10 and 3 from 11 up.
void NeuralState::BuildGreenIndex() {
  if (neurons_.empty() || !sg_.empty()) return;
  const int n = n_;
  int previous = 0;
  int start = 0;
  // This swapping sort does not keep equal greens in their old order, and position decides ties in
  // the lookups, so a different sort could change answers.
  for (int i = 0; i < n; ++i) {
    int smallPos = i;
    int32_t smallVal = neurons_[size_t(i)].g;
    for (int j = i + 1; j < n; ++j) {
      if (neurons_[size_t(j)].g < smallVal) {
        smallPos = j;
        smallVal = neurons_[size_t(j)].g;
      }
    }
    if (smallPos != i) std::swap(neurons_[size_t(i)], neurons_[size_t(smallPos)]);
    if (smallVal != previous) {
      green_index_[size_t(previous)] = (start + i) >> 1;
      for (int x = previous + 1; x < smallVal; ++x) green_index_[size_t(x)] = i;
      previous = smallVal;
      start = i;
    }
  }
  green_index_[size_t(previous)] = (start + n - 1) >> 1;
  for (int x = previous + 1; x < 256; ++x) green_index_[size_t(x)] = n - 1;
  sb_.resize(size_t(n));
  sg_.resize(size_t(n));
  sr_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    sb_[size_t(i)] = neurons_[size_t(i)].b;
    sg_[size_t(i)] = neurons_[size_t(i)].g;
    sr_[size_t(i)] = neurons_[size_t(i)].r;
  }
}

void NeuralState::BuildCellCandidates() {
  if (sg_.empty() || !cell_start_.empty()) return;
  const int n = n_;
  // Per axis and coarse level (cells of 16 values): each neuron's smallest and largest
  // distance to the values of that level.
  std::vector<int16_t> nearA(size_t(3 * 16 * n)), farA(size_t(3 * 16 * n));
  // The order red, green, blue must match the bit layout of cell, here and in Lookup.
  const int32_t* comp[3] = {sr_.data(), sg_.data(), sb_.data()};
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 16; ++c) {
      const int lo = c * 16, hi = lo + 15;
      int16_t* nearRow = nearA.data() + size_t((a * 16 + c) * n);
      int16_t* farRow = farA.data() + size_t((a * 16 + c) * n);
      for (int i = 0; i < n; ++i) {
        const int v = comp[a][i];
        // For level 1, values 16..31, a neuron at 40 gets 9 and 24, one at 20 gets 0 and 11.
        nearRow[i] = int16_t(std::max({0, lo - v, v - hi}));
        farRow[i] = int16_t(std::max(v - lo, hi - v));
      }
    }
  }
  cell_start_.assign(4097, 0);
  cell_members_.clear();
  cell_members_.reserve(size_t(4096) * 16);
  std::vector<int16_t> nearSum(static_cast<size_t>(n));
  for (int cell = 0; cell < 4096; ++cell) {
    const int rc = cell >> 8, gc = (cell >> 4) & 15, bc = cell & 15;
    const int16_t* nr = nearA.data() + size_t((0 * 16 + rc) * n);
    const int16_t* ng = nearA.data() + size_t((1 * 16 + gc) * n);
    const int16_t* nb = nearA.data() + size_t((2 * 16 + bc) * n);
    const int16_t* fr = farA.data() + size_t((0 * 16 + rc) * n);
    const int16_t* fg = farA.data() + size_t((1 * 16 + gc) * n);
    const int16_t* fb = farA.data() + size_t((2 * 16 + bc) * n);
    // Every colour of the cell has some neuron within `bound`; a neuron whose nearest
    // possible distance exceeds it can never be the (or a tied) nearest one.
    int bound = INT32_MAX;
    for (int i = 0; i < n; ++i) {
      bound = std::min(bound, int(fr[i]) + fg[i] + fb[i]);
      nearSum[size_t(i)] = int16_t(nr[i] + ng[i] + nb[i]);
    }
    cell_start_[size_t(cell)] = uint32_t(cell_members_.size());
    // Equality stays in because a tied neuron may win by position. The neuron that set bound
    // passes as well, so no cell is empty and Lookup finds a member in each.
    for (int i = 0; i < n; ++i)
      if (nearSum[size_t(i)] <= bound) cell_members_.push_back(uint8_t(i));
  }
  cell_start_[4096] = uint32_t(cell_members_.size());
}

int NeuralState::Lookup(int32_t colour) const {
  if (sg_.empty()) return 0;
  const int32_t b = colour & 0xFF;
  const int32_t g = (colour >> 8) & 0xFF;
  const int32_t r = (colour >> 16) & 0xFF;
  const int32_t u0 = green_index_[size_t(g)];
  const int32_t* __restrict nb = sb_.data();
  const int32_t* __restrict ng = sg_.data();
  const int32_t* __restrict nr = sr_.data();
  // The outward search answers the nearest neuron, and among equally near ones the one it
  // examines first: position u0 + k at step 2k, position u0 - 1 - k at step 2k + 1. Neurons
  // it never reaches cannot beat that. Scoring neurons by (distance, step) gives the same
  // answer without the data-dependent branches.
  auto score = [&](int i) {
    const int32_t d = std::abs(nb[i] - b) + std::abs(ng[i] - g) + std::abs(nr[i] - r);
    const int32_t step = i >= u0 ? 2 * (i - u0) : 2 * (u0 - i) - 1;
    // With 256 positions step is at most 510 and fits in 9 bits, so distance decides first and
    // step only breaks ties.
    return (d << 9) | step;
  };
  int32_t best = INT32_MAX;
  if (!cell_start_.empty()) {
    const int cell = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    const uint8_t* m = cell_members_.data() + cell_start_[size_t(cell)];
    const uint8_t* end = cell_members_.data() + cell_start_[size_t(cell) + 1];
    for (; m != end; ++m) best = std::min(best, score(*m));
  } else {
    for (int i = 0; i < n_; ++i) best = std::min(best, score(i));
  }
  const int32_t step = best & 511;
  // Undoes the step formula: with u0 = 5, position 3 has step 3 and returns as 5 - 1 - 1, position
  // 7 has step 4 and returns as 5 + 2.
  const int pos = (step & 1) ? u0 - 1 - (step >> 1) : u0 + (step >> 1);
  return neurons_[size_t(pos)].index;
}

int NeuralState::SearchNetwork(int32_t colour) const {
  if (sg_.empty()) return 0;
  const int32_t b = colour & 0xFF;
  const int32_t g = (colour >> 8) & 0xFF;
  const int32_t r = (colour >> 16) & 0xFF;
  const int n = n_;
  const TNeuron* net = neurons_.data();
  // Above the largest possible distance, 3 * 255 = 765, so the first neuron examined is taken. The
  // strict comparisons below then keep the earlier of two equally near ones.
  int32_t bestDist = 1000;
  int best = -1;
  int up = green_index_[size_t(g)];
  int down = up - 1;
  while (up < n || down >= 0) {
    if (up < n) {
      const TNeuron& p = net[up];
      int32_t d = p.g - g;
      if (d >= bestDist) {
        up = n;
      } else {
        ++up;
        d = std::abs(d) + std::abs(p.b - b);
        if (d < bestDist) {
          d += std::abs(p.r - r);
          if (d < bestDist) {
            bestDist = d;
            best = p.index;
          }
        }
      }
    }
    if (down >= 0) {
      const TNeuron& p = net[down];
      int32_t d = g - p.g;
      if (d >= bestDist) {
        down = -1;
      } else {
        --down;
        d = std::abs(d) + std::abs(p.b - b);
        if (d < bestDist) {
          d += std::abs(p.r - r);
          if (d < bestDist) {
            bestDist = d;
            best = p.index;
          }
        }
      }
    }
  }
  return best < 0 ? 0 : best;
}

// When Learn declines the picture the later steps still run, and the palette is the initial gray
// ramp.
std::unique_ptr<NeuralState> NeuralBuild(const TIEBitmap& source, TBGR* palette, int colours, int quality) {
  const int64_t pixels = int64_t(std::max(source.Width(), 0)) * int64_t(std::max(source.Height(), 0));
  auto state = std::make_unique<NeuralState>(colours, SamplingFactorForQuality(quality, pixels));
  state->Learn(source);
  state->Unbias();
  state->WritePalette(palette);
  state->BuildGreenIndex();
  // The lists cost 4096 cells times the neuron count, about a million tests for 256, so they need
  // many lookups to pay off.
  if (pixels >= kCellCandidatePixels) state->BuildCellCandidates();
  return state;
}

}  // namespace vantrel
