// Fields of the parameter record that the ico reader fills and its callers read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct TIcoSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TIcoSize&, const TIcoSize&) = default;
};

inline constexpr int kIcoTableSize = 16;

struct IcoParamsFields {
  // The directory's image sizes and bit counts, in directory order (first 16 entries).
  std::array<TIcoSize, kIcoTableSize> IcoSizes{TIcoSize{64, 64}};
  std::array<int, kIcoTableSize> IcoBitCounts{8};
  // Colour given to transparent pixels of palette images.
  TBGR IcoBackground{255, 255, 255};
  TBGR CurBackground{255, 255, 255};
  int CurHotSpotX = 0;
  int CurHotSpotY = 0;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {}
};

}  // namespace vantrel
