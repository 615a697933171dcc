// Headers of the portable bitmap, graymap, pixmap (P1-P6) and arbitrary map (P7) images, and the
// token reader that also reads the samples of the ASCII variants.
#pragma once

#include <string>
#include <vector>

#include "imaging/core/params/pnm_params.h"
#include "imaging/formats/still_reader_support.h"

namespace vantrel::pnm {

// What the samples of a file are, as far as the raster is concerned.
enum class TTuple : uint8_t { BlackAndWhite, Grey, GreyAlpha, Rgb, RgbAlpha };

struct THeader {
  int kind = 0;  // 1..7 for "P1".."P7"
  int width = 0, height = 0, maxval = 0;
  int depth = 0;  // samples per pixel
  TTuple tuple = TTuple::Grey;
  TPnmFailure failure = TPnmFailure::None;
};

// Reads the header up to the first sample byte; comments go to `comments`. On failure the
// header's `failure` names the reason and the other fields are not to be trusted.
THeader ReadHeader(still::TByteSource& src, std::vector<std::string>& comments);

// The next token: a run of digits and ASCII letters, or "#" followed by a trimmed comment that ran
// to the end of its line. Other characters separate tokens; the one ending a token is consumed.
// False at the end of the stream.
bool NextToken(still::TByteSource& src, std::string& token);

// A token's integer value, or -1 when it is not a (representable) non-negative integer.
int TokenInt(const std::string& token);

inline bool HasAlpha(TTuple t) { return t == TTuple::GreyAlpha || t == TTuple::RgbAlpha; }
inline int ColourSamples(TTuple t) { return t == TTuple::Rgb || t == TTuple::RgbAlpha ? 3 : 1; }

}  // namespace vantrel::pnm
