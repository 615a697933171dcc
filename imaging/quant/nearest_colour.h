// The palette entry nearest to a colour by squared euclidean distance, answered exactly but
// without scoring every entry: the colour cube is cut into 16 x 16 x 16 cells, and each cell
// lists only the entries that can be nearest to some colour inside it, in order of their
// distance to the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

class TNearestColour {
 public:
  static constexpr int kCellBits = 4;
  static constexpr int kCellsPerSide = 1 << kCellBits;
  static constexpr int kCells = kCellsPerSide * kCellsPerSide * kCellsPerSide;

  // Cell of a colour: red, green and blue's top four bits.
  static int CellOf(int r, int g, int b) {
    return ((r >> (8 - kCellBits)) << (2 * kCellBits)) | ((g >> (8 - kCellBits)) << kCellBits) | (b >> (8 - kCellBits));
  }

  // `count` entries (1..256). Candidate lists are built for the cells marked in `usedCells`
  // (kCells flags) or, when it is null, for every cell; colours of other cells are answered
  // by scoring every entry, with the same result.
  TNearestColour(const TBGR* palette, int count, const std::vector<uint8_t>* usedCells = nullptr);

  // Index of the nearest entry; on equal distance the lowest index.
  int IndexOf(int r, int g, int b) const;
  int IndexOf(int32_t packed) const { return IndexOf((packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF); }

  int Count() const { return count_; }
  // Candidates listed for a cell (0 when the cell has no list).
  int CandidateCount(int cell) const { return int(start_[size_t(cell) + 1] - start_[size_t(cell)]); }

 private:
  void BuildCell(int cell);
  int ScoreAll(int r, int g, int b) const;

  int count_;
  std::vector<int32_t> r_, g_, b_;
  std::vector<uint32_t> start_;    // kCells + 1 offsets into members_
  std::vector<uint8_t> members_;   // entry indexes, nearest to the cell first
  std::vector<int32_t> lowest_;    // squared distance of each member to its cell
  std::vector<uint8_t> built_;     // per cell: has a list
};

}  // namespace vantrel
