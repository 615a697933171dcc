// Neural-net colour quantizer: a one-dimensional self-organising network of colour neurons,
// trained on a sample of an ie24RGB picture and searched through an index sorted on green.
// Every shift and rounding here decides the palette of the GIF frames we write, so the
// arithmetic is exact 32-bit integer work; only pixel positions are 64-bit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

class TIEBitmap;

// Pixels visited while learning: one in every SamplingFactor (1..30).
int SamplingFactorForSize(int64_t pixelCount);
// quality -1: from the picture size; 0..100: 100 visits every pixel, 0 one in 30.
int SamplingFactorForQuality(int quality, int64_t pixelCount);
// Step between visited pixels (in pixels) for a sample of sampleLength bytes: a prime that
// does not divide it.
int LearningStep(int64_t sampleLength);

// One neuron: components with 4 fraction bits while learning, plain bytes after unbiasing;
// index is the neuron's position before sorting, i.e. its palette index.
struct TNeuron {
  int32_t b = 0;
  int32_t g = 0;
  int32_t r = 0;
  int32_t index = 0;
};

// The state of one build. Not shared: each quantizer owns its own, so several threads may
// build and look up at once as long as each uses its own state.
class NeuralState {
 public:
  static constexpr int32_t kInitialAlpha = 1024;
  static constexpr int kMaxNetworkSize = 256;

  // Initialises the network: gray levels spread over 0..4095, equal frequencies, zero bias.
  NeuralState(int networkSize, int samplingFactor);

  // Learning on an ie24RGB picture (the sampling factor given at construction).
  void Learn(const TIEBitmap& source);
  int FindBiasedWinner(int32_t b, int32_t g, int32_t r);
  void MoveNeuron(int32_t alpha, int j, int32_t b, int32_t g, int32_t r);
  void MoveNeighbours(int rad, int j, int32_t b, int32_t g, int32_t r);
  void SetRadiusPower(int32_t alpha, int rad);

  // After learning: components to bytes (rounded, clamped to 255) and index = position.
  void Unbias();
  void WritePalette(TBGR* palette) const;  // entries 0..NetworkSize() - 1
  void BuildGreenIndex();                  // sorts the neurons by green
  // Lists, per 16 x 16 x 16 colour cell, every neuron that can be nearest to some colour of
  // the cell, so that lookups score a few neurons instead of all. Answers do not change.
  void BuildCellCandidates();
  bool HasCellCandidates() const { return !cell_start_.empty(); }
  int Lookup(int32_t colour) const;        // packed colour -> palette index
  // The same answer by walking outwards from the green index, stopping in each direction
  // once the green difference alone reaches the best distance.
  int SearchNetwork(int32_t colour) const;

  int NetworkSize() const { return n_; }
  int SamplingFactor() const { return sampling_factor_; }
  int AlphaDecrement() const { return alpha_decrement_; }
  int InitialRadius() const { return initial_radius_; }
  // Neuron at position i (before BuildGreenIndex: the palette order).
  TNeuron Neuron(int i) const;
  void SetNeuron(int i, int32_t b, int32_t g, int32_t r);
  int32_t Bias(int i) const { return bias_[size_t(i)]; }
  int32_t Frequency(int i) const { return freq_[size_t(i)]; }
  void SetBias(int i, int32_t v) { bias_[size_t(i)] = v; }
  void SetFrequency(int i, int32_t v) { freq_[size_t(i)] = v; }
  int32_t RadiusPower(int i) const { return radius_power_[size_t(i)]; }
  int GreenIndex(int g) const { return green_index_[size_t(g & 255)]; }

 private:
  int n_;
  int initial_radius_;   // (n div 8) * 64: 6 fraction bits
  int alpha_decrement_;
  int sampling_factor_;
  // Learning keeps the components in separate arrays so the winner search vectorises.
  std::vector<int32_t> nb_, ng_, nr_;
  std::vector<int32_t> bias_, freq_, radius_power_;
  std::vector<int32_t> dist_, biased_;  // scratch of the winner search
  std::vector<TNeuron> neurons_;        // after unbiasing
  std::vector<int32_t> sb_, sg_, sr_;   // sorted components, for the branch-free lookup
  std::vector<uint32_t> cell_start_;    // 4097 offsets into cell_members_
  std::vector<uint8_t> cell_members_;   // sorted positions
  std::array<int32_t, 256> green_index_{};
};

// Builds the network on an ie24RGB picture and writes palette entries 0..colours - 1.
// colours is clamped to 1..256; quality is -1 or 0..100. Pictures of at least
// kCellCandidatePixels pixels also get the per-cell candidate lists.
inline constexpr int64_t kCellCandidatePixels = 16384;
std::unique_ptr<NeuralState> NeuralBuild(const TIEBitmap& source, TBGR* palette, int colours, int quality);
inline int NeuralLookup(const NeuralState& state, int32_t colour) { return state.Lookup(colour); }

}  // namespace vantrel
