// Layer blend modes: the separable ones per channel, the others on the whole colour.
#include "imaging/formats/psd_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel::psd {

namespace {

// Looks up blend modes by key and composites one source colour over one backdrop pixel. BlendPixel
// takes the per-channel path (Separable) or the whole-colour path (NonSeparable) according to the
// mode's place in the enum, then weighs the mixed colour against source and backdrop by their
// opacities. Colours are doubles, nominally 0..1 and not premultiplied, and no state is kept
// between calls.
struct TKey {
  const char* key;
  TBlendMode mode;
};
// Trailing spaces belong to the keys: the whole string is compared, so "mul" without its space
// would come out as Normal.
constexpr TKey kKeys[] = {
    {"norm", TBlendMode::Normal},      {"mul ", TBlendMode::Multiply},     {"scrn", TBlendMode::Screen},
    {"over", TBlendMode::Overlay},     {"dark", TBlendMode::Darken},       {"lite", TBlendMode::Lighten},
    {"div ", TBlendMode::ColorDodge},  {"idiv", TBlendMode::ColorBurn},    {"hLit", TBlendMode::HardLight},
    {"sLit", TBlendMode::SoftLight},   {"diff", TBlendMode::Difference},   {"smud", TBlendMode::Exclusion},
    {"lbrn", TBlendMode::LinearBurn},  {"lddg", TBlendMode::LinearDodge},  {"vLit", TBlendMode::VividLight},
    {"lLit", TBlendMode::LinearLight}, {"pLit", TBlendMode::PinLight},     {"hMix", TBlendMode::HardMix},
    {"fsub", TBlendMode::Subtract},    {"fdiv", TBlendMode::Divide},       {"dkCl", TBlendMode::DarkerColor},
    {"lgCl", TBlendMode::LighterColor}, {"hue ", TBlendMode::Hue},         {"sat ", TBlendMode::Saturation},
    {"colr", TBlendMode::Color},       {"lum ", TBlendMode::Luminosity},
};

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The backdrop test comes first, so black stays black even under a full source; the second test
// keeps 1 - s from being a zero divisor. With b = 0.25 and s = 0.5 the result is 0.5.
double Dodge(double b, double s) { return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s)); }
double Burn(double b, double s) { return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s); }
double Hard(double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); }
double Soft(double b, double s) {
  if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
  const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}

// One channel of a separable mode: backdrop b, source s.
double Separable(TBlendMode m, double b, double s) {
  switch (m) {
    case TBlendMode::Multiply: return b * s;
    case TBlendMode::Screen: return b + s - b * s;
    // Hard light with the arguments swapped, so the backdrop decides between multiply and screen.
    case TBlendMode::Overlay: return Hard(s, b);
    case TBlendMode::Darken: return std::min(b, s);
    case TBlendMode::Lighten: return std::max(b, s);
    case TBlendMode::ColorDodge: return Dodge(b, s);
    case TBlendMode::ColorBurn: return Burn(b, s);
    case TBlendMode::HardLight: return Hard(b, s);
    case TBlendMode::SoftLight: return Soft(b, s);
    case TBlendMode::Difference: return std::abs(b - s);
    case TBlendMode::Exclusion: return b + s - 2 * b * s;
    case TBlendMode::LinearBurn: return Clamp01(b + s - 1);
    case TBlendMode::LinearDodge: return Clamp01(b + s);
    case TBlendMode::VividLight: return s <= 0.5 ? Burn(b, 2 * s) : Dodge(b, 2 * s - 1);
    case TBlendMode::LinearLight: return Clamp01(b + 2 * s - 1);
    case TBlendMode::PinLight: return s <= 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    case TBlendMode::HardMix: return b + s >= 1 ? 1 : 0;
    case TBlendMode::Subtract: return Clamp01(b - s);
    case TBlendMode::Divide: return s <= 0 ? (b > 0 ? 1 : 0) : Clamp01(b / s);
    default: return s;
  }
}

double Lum(const double c[3]) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
double Sat(const double c[3]) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

// Scales the channels towards the luminance until the offending extreme lands on 0 or 1. The
// weights in Lum add up to 1, so this leaves the luminance as it was.
void ClipColour(double c[3]) {
  const double l = Lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (int k = 0; k < 3; ++k) {
    if (n < 0 && l - n > 0) c[k] = l + (c[k] - l) * l / (l - n);
    if (x > 1 && x - l > 0) c[k] = l + (c[k] - l) * (1 - l) / (x - l);
  }
}
void SetLum(double c[3], double l) {
  const double d = l - Lum(c);
  for (int k = 0; k < 3; ++k) c[k] += d;
  ClipColour(c);
}
// Sorting indices rather than values keeps each result in its own channel: {0.2, 0.6, 0.4} with s
// = 0.2 becomes {0, 0.2, 0.1}.
void SetSat(double c[3], double s) {
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return c[a] < c[b]; });
  const double lo = c[order[0]], hi = c[order[2]];
  if (hi > lo) {
    c[order[1]] = (c[order[1]] - lo) * s / (hi - lo);
    c[order[2]] = s;
  } else {
    c[order[1]] = c[order[2]] = 0;
  }
  c[order[0]] = 0;
}

// The whole-colour modes: backdrop b, source s, result into r.
void NonSeparable(TBlendMode m, const double b[3], const double s[3], double r[3]) {
  switch (m) {
    case TBlendMode::DarkerColor: std::memcpy(r, Lum(s) < Lum(b) ? s : b, sizeof(double) * 3); return;
    case TBlendMode::LighterColor: std::memcpy(r, Lum(s) > Lum(b) ? s : b, sizeof(double) * 3); return;
    case TBlendMode::Hue:
      std::memcpy(r, s, sizeof(double) * 3);
      // Saturation goes first because SetSat shifts the luminance, which SetLum then puts right.
      SetSat(r, Sat(b));
      SetLum(r, Lum(b));
      return;
    case TBlendMode::Saturation:
      std::memcpy(r, b, sizeof(double) * 3);
      SetSat(r, Sat(s));
      SetLum(r, Lum(b));
      return;
    case TBlendMode::Color:
      std::memcpy(r, s, sizeof(double) * 3);
      SetLum(r, Lum(b));
      return;
    default:  // Luminosity
      std::memcpy(r, b, sizeof(double) * 3);
      SetLum(r, Lum(s));
      return;
  }
}

}  // namespace

TBlendMode BlendModeOf(const std::string& key) {
  for (const TKey& k : kKeys)
    if (key == k.key) return k.mode;
  return TBlendMode::Normal;
}

void BlendPixel(TBlendMode mode, const double s[3], double as, double c[4]) {
  const double ab = c[3];
  double mixed[3];
  // Relies on the enum order: modes from DarkerColor onwards work on the whole colour, so a new
  // separable mode has to be declared before it.
  if (mode >= TBlendMode::DarkerColor) {
    NonSeparable(mode, c, s, mixed);
  } else {
    for (int k = 0; k < 3; ++k) mixed[k] = Separable(mode, c[k], s[k]);
  }
  const double ao = as + ab * (1 - as);
  // Source and backdrop are both fully transparent; the pixel stays as it is and the division by
  // ao is avoided.
  if (ao <= 0) return;
  for (int k = 0; k < 3; ++k) {
    // The mode counts only as far as the backdrop is opaque; over a transparent one the plain
    // source colour shows.
    const double blended = (1 - ab) * s[k] + ab * mixed[k];
    c[k] = (as * blended + ab * (1 - as) * c[k]) / ao;
  }
  c[3] = ao;
}

}  // namespace vantrel::psd
