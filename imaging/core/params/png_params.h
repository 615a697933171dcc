// Fields of the parameter record that the PNG reader fills and its callers read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/types.h"

namespace vantrel {

struct PngParamsFields {
  // Keys and texts of the text chunks (tEXt, zTXt, iTXt), same length, file order.
  std::vector<std::string> PngTextKeys;
  std::vector<std::string> PngTextValues;
  // Background colour: the file's bKGD chunk when it has one, else what the loader put here.
  TBGR PngBackground{255, 255, 255};
  bool PngInterlaced = false;

  // Empties the descriptive information (tag texts, metadata) before a read.
  void ClearInfo() {
    PngTextKeys.clear();
    PngTextValues.clear();
  }
};

}  // namespace vantrel
