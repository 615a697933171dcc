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

// Which quantizer builds a palette from more colours than it may hold (TQuantizerSettings and
// this record choose; TIEQuantizer::QuantizerMethod tells which one ran).
enum class TQuantizerChoice : int32_t {
  BySize = -1,    // the standard quantizer below 128 colours, the neural net otherwise
  Neural = 0,     // the neural net (also what any value not named here means)
  Standard = 1,   // the standard (median-cut) quantizer
  Variance = 2,   // the variance-splitting quantizer (WuQuantizer)
};

struct PaletteParamsFields {
  // A quantizer choice for this file; none: the module setting.
  std::optional<TQuantizerChoice> QuantizerChoice;
  TDither Dither = TDither::None;
  // Nothing here describes a file.
  void ClearInfo() {}
};

}  // namespace vantrel
