// Layer blend modes of Photoshop documents, applied to one pixel.
#pragma once

#include <string>

namespace vantrel::psd {

enum class TBlendMode {
  Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight,
  Difference, Exclusion, LinearBurn, LinearDodge, VividLight, LinearLight, PinLight, HardMix,
  Subtract, Divide, DarkerColor, LighterColor, Hue, Saturation, Color, Luminosity,
};

// The mode of a four-character key; Normal for dissolve, pass-through and unknown keys.
TBlendMode BlendModeOf(const std::string& key);

// Draws a source colour (r, g, b in 0..1) with opacity `alpha` over the backdrop pixel
// {r, g, b, a} (not premultiplied), in place.
void BlendPixel(TBlendMode mode, const double source[3], double alpha, double backdrop[4]);

}  // namespace vantrel::psd
