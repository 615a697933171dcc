// Fields of the parameter record that tell a writer which reduces pictures to a palette (the
// GIF writer) how to build the palette and map pixels onto it.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

// How the colour error of each pixel is spread when true-colour pixels take palette colours.
enum class TDither : uint8_t {
  None,            // every pixel takes its nearest entry
  FloydSteinberg,  // the error goes on to the unvisited neighbours, rows in alternating directions
};

struct PaletteParamsFields {
  // A quantizer choice for this file, as TQuantizerSettings::QuantizerChoice; none: the
  // module setting.
  std::optional<int32_t> QuantizerChoice;
  TDither Dither = TDither::None;
  // Nothing here describes a file.
  void ClearInfo() {}
};

}  // namespace vantrel
