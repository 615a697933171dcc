// Pixel format conversion: ChangePixelFormat and ConvertFrom with the conversion table.
#include <algorithm>
#include <cstring>

#include "imaging/core/bitmap.h"
#include "imaging/core/bitmap_internal.h"
#include "imaging/core/palette_conversion.h"

namespace vantrel {

using detail::LoadF32;
using detail::LoadU16;
using detail::StoreF32;
using detail::StoreU16;
using detail::TruncClamp;

namespace {

// The standard 8 x 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The leftmost pixel is the top bit of its byte: x = 10 tests row[1] against 0x80 >> 2 = 0x20.
inline bool Bit(const uint8_t* row, int x) { return row[x >> 3] & (0x80 >> (x & 7)); }

inline void PutBGR(uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// The words go in as red, green, blue, the reverse of the byte order PutBGR uses. Code reading
// 48-bit pixels must therefore take blue from offset 4 and red from offset 0.
inline void PutRGB48(uint8_t* p, uint16_t r, uint16_t g, uint16_t b) {
  StoreU16(p, r);
  StoreU16(p + 2, g);
  StoreU16(p + 4, b);
}

// The weights add up to 257000, so dividing by 1000 also widens 8 bits to 16: white gives 255 *
// 257000 / 1000 = 65535 exactly, and pure red gives 13893. The largest sum, 65535000, fits an int.
inline uint16_t Gray16Of(TBGR c) { return uint16_t((c.r * 54484 + c.g * 183241 + c.b * 19275) / 1000); }
// The weights add up to 1, so the result lies between 0 and 1, the range FromFloat expects when it
// converts back.
inline float FloatOf(TBGR c) { return float((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0); }

// Weighted sum of the high bytes of a 48-bit pixel (the luminance of its 24-bit colour).
inline int Luminance48(const uint8_t* p) {
  return Luminance(TBGR{uint8_t(LoadU16(p + 4) >> 8), uint8_t(LoadU16(p + 2) >> 8), uint8_t(LoadU16(p) >> 8)});
}

// Entry i becomes grey i, which lets the grey conversions store a grey level directly as the
// palette index.
void SetGrayPalette(TIEBitmap& target) {
  for (int i = 0; i < 256; ++i) target.SetPaletteEntry(i, TBGR{uint8_t(i), uint8_t(i), uint8_t(i)});
}

// Calls row(source row, target row) for every row, top to bottom.
template <class F>
void ForEachRow(TIEBitmap& source, TIEBitmap& target, F row) {
  const int h = std::min(source.Height(), target.Height());
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.RowPointer(y);
    uint8_t* d = target.RowPointer(y);
    // A row that either bitmap cannot supply is skipped, so one bad row leaves its target row
    // untouched and the rest still convert. The row number is passed on because the ordered dither
    // depends on it.
    if (s && d) row(s, d, y);
  }
}

// Whether the table converts source format s into target format t without first turning the
// source into ie24RGB.
bool IsDirect(TPixelFormatId s, TPixelFormatId t) {
  // This list has to agree with the switches in the From functions. A pair accepted here but
  // absent there would leave the target pixels unconverted without any error, while a pair refused
  // here takes the detour through ie24RGB, as ieCMYK to ie8g does. An ie1g target is never looked
  // up, because ConvertFrom sends it to ConvertToMono first.
  if (t == ieCMYK || t == ieCIELab) return s == ie24RGB;
  switch (s) {
    case ie1g: case ie8p: case ie8g: case ie16gray: case ie32f: return true;
    case ie24RGB: return true;
    case ieCMYK: case ieCIELab: return t == ie24RGB || t == ie32BGRA;
    case ie32BGRA: return t == ie24RGB;
    case ieRGB48: return t != ie8p;
    default: return false;
  }
}

// Calls pixel(source row, target row, x) for every pixel, row by row.
template <class F>
void EachPixel(TIEBitmap& source, TIEBitmap& target, F pixel) {
  // Only the target's width is used. ConvertFrom has already refused a source of another size, so
  // x stays inside the source row as well.
  const int w = target.Width();
  ForEachRow(source, target, [&](const uint8_t* s, uint8_t* d, int) {
    for (int x = 0; x < w; ++x) pixel(s, d, x);
  });
}

// Each function below converts from one source format into the targets the table gives it
// directly; a target it does not list is left as it is.

void FromMono(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  switch (target.PixelFormat()) {
    case ie8p:
      // Only indexes 0 and 1 are written to the pixels, so the other palette entries are left
      // alone.
      target.SetPaletteEntry(0, TBGR{0, 0, 0});
      target.SetPaletteEntry(1, TBGR{255, 255, 255});
      rows([](const uint8_t* s, uint8_t* d, int x) { d[x] = Bit(s, x) ? 1 : 0; });
      break;
    case ie8g: rows([](const uint8_t* s, uint8_t* d, int x) { d[x] = Bit(s, x) ? 255 : 0; }); break;
    case ie16gray:
      rows([](const uint8_t* s, uint8_t* d, int x) { StoreU16(d + x * 2, Bit(s, x) ? 65535 : 0); });
      break;
    case ie24RGB:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t v = Bit(s, x) ? 255 : 0;
        PutBGR(d + x * 3, v, v, v);
      });
      break;
    case ie32f:
      rows([](const uint8_t* s, uint8_t* d, int x) { StoreF32(d + x * 4, Bit(s, x) ? 1.0f : 0.0f); });
      break;
    case ieRGB48:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint16_t v = Bit(s, x) ? 65535 : 0;
        PutRGB48(d + x * 6, v, v, v);
      });
      break;
    case ie32BGRA:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t v = Bit(s, x) ? 255 : 0;
        PutBGR(d + x * 4, v, v, v);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

void FromPalette(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  const TBGR* pal = source.Palette();
  const int palCount = source.PaletteCount();
  // A pixel byte can be as high as 255 while the palette is shorter. Such an index, or a missing
  // palette, yields a default TBGR instead of a read past the end; detail::RowColor follows the
  // same rule.
  auto entry = [&](uint8_t i) { return pal && i < palCount ? pal[i] : TBGR{}; };
  switch (target.PixelFormat()) {
    case ie8g: rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(Luminance(entry(s[x]))); }); break;
    case ie16gray:
      rows([&](const uint8_t* s, uint8_t* d, int x) { StoreU16(d + x * 2, Gray16Of(entry(s[x]))); });
      break;
    case ie24RGB:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = entry(s[x]);
        PutBGR(d + x * 3, c.b, c.g, c.r);
      });
      break;
    case ie32f: rows([&](const uint8_t* s, uint8_t* d, int x) { StoreF32(d + x * 4, FloatOf(entry(s[x]))); }); break;
    case ieRGB48:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = entry(s[x]);
        // Multiplying by 257 repeats the byte in both halves of the word, so 255 reaches the full
        // 65535 and 128 becomes 32896 (0x8080). A shift by 8 would leave white at 65280.
        PutRGB48(d + x * 6, uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257));
      });
      break;
    case ie32BGRA:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = entry(s[x]);
        PutBGR(d + x * 4, c.b, c.g, c.r);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

void FromGray8(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  switch (target.PixelFormat()) {
    case ie8p:
      SetGrayPalette(target);
      rows([](const uint8_t* s, uint8_t* d, int x) { d[x] = s[x]; });
      break;
    case ie16gray: rows([](const uint8_t* s, uint8_t* d, int x) { StoreU16(d + x * 2, uint16_t(s[x] * 257)); }); break;
    case ie24RGB: rows([](const uint8_t* s, uint8_t* d, int x) { PutBGR(d + x * 3, s[x], s[x], s[x]); }); break;
    case ie32f: rows([](const uint8_t* s, uint8_t* d, int x) { StoreF32(d + x * 4, float(s[x] / 255.0)); }); break;
    case ieRGB48:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint16_t v = uint16_t(s[x] * 257);
        PutRGB48(d + x * 6, v, v, v);
      });
      break;
    case ie32BGRA:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        PutBGR(d + x * 4, s[x], s[x], s[x]);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

// 16-bit grey into 24-bit colour: through the display window when one is set, else by the high byte.
void Gray16ToRgb(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  auto word = [](const uint8_t* s, int x) { return LoadU16(s + x * 2); };
  if (source.Gray16High - source.Gray16Low != 0) {
    // Values outside the window clamp to its ends; an inverted window clamps the same way.
    const double lo = std::trunc(std::clamp(source.Gray16Low, -1e9, 1e9));
    const double hi = std::trunc(std::clamp(source.Gray16High, -1e9, 1e9));
    rows([&](const uint8_t* s, uint8_t* d, int x) {
      double v = word(s, x);
      // The inner and outer bounds are ordered with max and min because lo may be above hi. With
      // lo = 1000 and hi = 3000, a sample of 2000 scales to 0.5 * 255 = 127.5 before TruncClamp.
      // With the ends swapped the quotient runs the other way, so samples at 1000 become 255 and
      // those at 3000 become 0, which shows the picture as a negative.
      v = std::max(std::min(v, std::max(lo, hi)), std::min(lo, hi));
      // Ends that differ can still truncate to the same number, such as 100.2 and 100.7, both 100.
      // Every pixel is then 0 instead of the result of a division by zero.
      const uint8_t b = hi == lo ? 0 : uint8_t(TruncClamp((v - lo) / (hi - lo) * 255.0, 255));
      PutBGR(d + x * 3, b, b, b);
    });
  } else {
    rows([&](const uint8_t* s, uint8_t* d, int x) {
      const uint8_t b = uint8_t(word(s, x) >> 8);
      PutBGR(d + x * 3, b, b, b);
    });
  }
}

void FromGray16(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  auto word = [](const uint8_t* s, int x) { return LoadU16(s + x * 2); };
  switch (target.PixelFormat()) {
    case ie8p:
      SetGrayPalette(target);
      rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(word(s, x) >> 8); });
      break;
    case ie8g: rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(word(s, x) >> 8); }); break;
    // Only this target applies the display window; the other cases use the sample as stored.
    // Targets reached through ie24RGB, such as ieCMYK, therefore get windowed values too.
    case ie24RGB: Gray16ToRgb(source, target); break;
    case ie32f: rows([&](const uint8_t* s, uint8_t* d, int x) { StoreF32(d + x * 4, float(word(s, x) / 65535.0)); }); break;
    case ieRGB48:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const uint16_t v = word(s, x);
        PutRGB48(d + x * 6, v, v, v);
      });
      break;
    case ie32BGRA:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t b = uint8_t(word(s, x) >> 8);
        PutBGR(d + x * 4, b, b, b);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

void FromRgb24(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  auto colour = [](const uint8_t* s, int x) { return TBGR{s[x * 3], s[x * 3 + 1], s[x * 3 + 2]}; };
  switch (target.PixelFormat()) {
    // The one target here that is not computed by a per-pixel lambda: both bitmaps are handed over
    // whole.
    case ie8p: ConvertTrueColorToPalette(source, target); break;
    case ie8g: rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(Luminance(colour(s, x))); }); break;
    case ie16gray: rows([&](const uint8_t* s, uint8_t* d, int x) { StoreU16(d + x * 2, Gray16Of(colour(s, x))); }); break;
    case ie32f: rows([&](const uint8_t* s, uint8_t* d, int x) { StoreF32(d + x * 4, FloatOf(colour(s, x))); }); break;
    case ieCMYK: rows([&](const uint8_t* s, uint8_t* d, int x) { detail::BGRToCMYK(colour(s, x), d + x * 4); }); break;
    case ieRGB48:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = colour(s, x);
        PutRGB48(d + x * 6, uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257));
      });
      break;
    case ieCIELab: rows([&](const uint8_t* s, uint8_t* d, int x) { detail::BGRToLab(colour(s, x), d + x * 3); }); break;
    case ie32BGRA:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        // Both formats begin with blue, green, red, so the three bytes can be copied unchanged;
        // the fourth is set to 255, as in the other conversions to ie32BGRA.
        std::memcpy(d + x * 4, s + x * 3, 3);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

void FromFloat(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  // Samples are read as 0 for black and 1 for white, matching what FromMono and FromGray8 write.
  // Scaling by 255 or 65535 takes 1.0 to the top of the integer range, and TruncClamp gets the
  // target's maximum as its limit.
  auto value = [](const uint8_t* s, int x) { return double(LoadF32(s + x * 4)); };
  switch (target.PixelFormat()) {
    case ie8p:
      SetGrayPalette(target);
      rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(TruncClamp(value(s, x) * 255, 255)); });
      break;
    case ie8g: rows([&](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(TruncClamp(value(s, x) * 255, 255)); }); break;
    case ie16gray:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        StoreU16(d + x * 2, uint16_t(TruncClamp(value(s, x) * 65535, 65535)));
      });
      break;
    case ie24RGB:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t b = uint8_t(TruncClamp(value(s, x) * 255, 255));
        PutBGR(d + x * 3, b, b, b);
      });
      break;
    case ieRGB48:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const uint16_t v = uint16_t(TruncClamp(value(s, x) * 65535, 65535));
        PutRGB48(d + x * 6, v, v, v);
      });
      break;
    case ie32BGRA:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t b = uint8_t(TruncClamp(value(s, x) * 255, 255));
        PutBGR(d + x * 4, b, b, b);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

// CMYK and CIELab pixels become 24-bit colour or BGRA.
void FromCmykOrLab(TIEBitmap& source, TIEBitmap& target) {
  const TPixelFormatId sf = source.PixelFormat(), tf = target.PixelFormat();
  const int step = sf == ieCMYK ? 4 : 3;
  // IsDirect lets these sources through only for ie24RGB and ie32BGRA, so telling four bytes from
  // three is enough to cover the targets.
  const int out = tf == ie32BGRA ? 4 : 3;
  EachPixel(source, target, [&](const uint8_t* s, uint8_t* d, int x) {
    const TBGR c = sf == ieCMYK ? detail::CMYKToBGR(s + x * step) : detail::LabToBGR(s + x * step);
    PutBGR(d + x * out, c.b, c.g, c.r);
    if (out == 4) d[x * 4 + 3] = 255;
  });
}

void FromRgb48(TIEBitmap& source, TIEBitmap& target) {
  auto rows = [&](auto pixel) { EachPixel(source, target, pixel); };
  // Takes the high byte of each word, blue first, to match TBGR. The low byte is dropped without
  // rounding: 0x12FF becomes 0x12.
  auto high = [](const uint8_t* s, int x) {
    const uint8_t* p = s + x * 6;
    return TBGR{p[5], p[3], p[1]};
  };
  switch (target.PixelFormat()) {
    case ie8g: rows([](const uint8_t* s, uint8_t* d, int x) { d[x] = uint8_t(Luminance48(s + x * 6)); }); break;
    case ie16gray:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t* p = s + x * 6;
        // The weights add up to 1000, so white stays 65535, and the largest sum, 65535000, still
        // fits an int.
        StoreU16(d + x * 2, uint16_t((LoadU16(p) * 212 + LoadU16(p + 2) * 713 + LoadU16(p + 4) * 75) / 1000));
      });
      break;
    case ie24RGB:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = high(s, x);
        PutBGR(d + x * 3, c.b, c.g, c.r);
      });
      break;
    case ie32f:
      rows([](const uint8_t* s, uint8_t* d, int x) {
        const uint8_t* p = s + x * 6;
        StoreF32(d + x * 4,
                 float((0.2126 * LoadU16(p) + 0.7152 * LoadU16(p + 2) + 0.0722 * LoadU16(p + 4)) / 256.0 / 255.0));
      });
      break;
    case ie32BGRA:
      rows([&](const uint8_t* s, uint8_t* d, int x) {
        const TBGR c = high(s, x);
        PutBGR(d + x * 4, c.b, c.g, c.r);
        d[x * 4 + 3] = 255;
      });
      break;
    default: break;
  }
}

}  // namespace

// Converts in place by setting the present pixels aside, allocating new ones in the wanted format
// and filling them with ConvertFrom. Nothing is returned: after a refusal or failed allocation the
// format may be unchanged, so a caller that depends on the change must check PixelFormat()
// afterwards, as ConvertFrom and ConvertToMono do.
void TIEBitmap::ChangePixelFormat(TPixelFormatId format) {
  if (format == PixelFormat() || format == ieNoFormat || int(format) >= kPixelFormatCount || !HasPixels()) return;
  const int w = Width(), h = Height();
  if (platform_bitmap_) {
    // The platform bitmap may be a view's own: keep it and convert through a memory copy.
    if (PlatformFormatError(format)) return;  // it cannot hold that format
    TIEBitmap staged;
    // Location and threshold are set before the copy, so that the staged pixels are allocated
    // under these settings.
    staged.SetLocation(ieInMemory);
    staged.SetTempFileThreshold(temp_file_threshold_);
    staged.CopyPixelsFrom(*this);
    // Gray16ToRgb reads the display window from its source, which is the staged copy here, so the
    // window has to be set on it.
    staged.Gray16Low = Gray16Low;
    staged.Gray16High = Gray16High;
    if (!staged.HasPixels()) return;
    // The alpha plane is held outside the bitmap while the pixels are replaced and is put back
    // whether or not Reallocate succeeds, so neither call can discard it.
    std::unique_ptr<TIEBitmap> alpha = std::move(alpha_);
    if (Reallocate(w, h, format)) ConvertFrom(staged);
    alpha_ = std::move(alpha);
    return;
  }
  TIEBitmap old;
  // From here old owns the pixels, and it releases them on return. Both pictures exist together
  // during the conversion, so storage for both is needed. The size was read beforehand because
  // Reallocate needs it after the move.
  MoveStorageTo(old);
  if (!Reallocate(w, h, format)) {
    old.MoveStorageTo(*this);  // keep the picture as it was
    return;
  }
  ConvertFrom(old);
}

// This bitmap must already be allocated in the wanted format and at the source's size; otherwise
// the call does nothing. Equal formats are copied, ie1g goes to ConvertToMono, direct pairs go to
// ConvertRows, and the rest pass through ie24RGB. The source is not const because that detour
// changes its format for good.
void TIEBitmap::ConvertFrom(TIEBitmap& source) {
  if (&source == this || !HasPixels() || !source.HasPixels()) return;
  if (source.Width() != Width() || source.Height() != Height()) return;
  const TPixelFormatId sf = source.PixelFormat(), tf = PixelFormat();
  if (sf == tf) {
    // The two row lengths can differ, so the shorter one bounds the copy and neither row is
    // overrun.
    const size_t n = size_t(std::min(RowBytes(), source.RowBytes()));
    ForEachRow(source, *this, [&](const uint8_t* s, uint8_t* d, int) { std::memcpy(d, s, n); });
    source.CopyPaletteTo(*this);
  } else if (tf == ie1g) {
    ConvertToMono(source);
  } else if (!IsDirect(sf, tf)) {
    source.ChangePixelFormat(ie24RGB);  // deliberately in place: the caller sees its source become 24-bit
    // Without this check a failed change would send the nested call down the same branch again,
    // without end. Once the source is ie24RGB, IsDirect accepts any target, so the nesting is one
    // level deep.
    if (source.PixelFormat() != ie24RGB) return;
    ConvertFrom(source);
    return;  // the nested call copied the alpha plane
  } else {
    ConvertRows(source);
  }
  FlushCurrentRow();
  source.FlushCurrentRow();
  // A bitmap that is itself an alpha plane gets no plane of its own. Otherwise the target receives
  // a separate copy, and the source keeps its plane.
  if (source.alpha_ && !is_alpha_plane_) {
    auto plane = std::make_unique<TIEBitmap>();
    // A target held in a platform bitmap keeps its alpha plane in ordinary memory; otherwise the
    // plane follows the target's location.
    plane->SetLocation(location_ == ieTBitmap ? ieInMemory : location_);
    plane->SetTempFileThreshold(temp_file_threshold_);
    plane->CopyFrom(*source.alpha_);
    AttachAlphaPlane(std::move(plane));
  }
}

// Picks the function by source format, and that function then picks the loop by target format.
// Call it only for pairs that IsDirect accepts, since an unlisted pair falls through silently and
// leaves the target as it was.
void TIEBitmap::ConvertRows(TIEBitmap& source) {
  switch (source.PixelFormat()) {
    case ie1g: FromMono(source, *this); break;
    case ie8p: FromPalette(source, *this); break;
    case ie8g: FromGray8(source, *this); break;
    case ie16gray: FromGray16(source, *this); break;
    case ie24RGB: FromRgb24(source, *this); break;
    case ie32f: FromFloat(source, *this); break;
    case ieCMYK:
    case ieCIELab: FromCmykOrLab(source, *this); break;
    case ieRGB48: FromRgb48(source, *this); break;
    case ie32BGRA:
      if (PixelFormat() == ie24RGB)
        EachPixel(source, *this, [](const uint8_t* s, uint8_t* d, int x) { std::memcpy(d + x * 3, s + x * 4, 3); });
      break;
    default: break;
  }
}

// Reduces the source to one bit per pixel in one of two ways, chosen by this bitmap's
// mono_conversion_, not the source's: zero means ordered dither, anything else a threshold taken
// from the mean colour.
void TIEBitmap::ConvertToMono(TIEBitmap& source) {
  const TPixelFormatId sf = source.PixelFormat();
  const int w = Width(), h = Height();
  const bool threshold = mono_conversion_ != 0;
  // The dither's value lambda has no case for CMYK, Lab or BGRA; without this step they would read
  // as 0 and come out entirely black. RGB48 is dithered directly but goes through 24-bit colour
  // for the threshold.
  const bool viaTrueColour = sf == ieCMYK || sf == ieCIELab || sf == ie32BGRA || (sf == ieRGB48 && threshold);
  if (viaTrueColour) {
    source.ChangePixelFormat(ie24RGB);  // deliberately in place: the caller sees its source become 24-bit
    if (source.PixelFormat() != ie24RGB) return;
    ConvertToMono(source);
    return;
  }
  const TBGR* pal = source.Palette();
  const int palCount = source.PaletteCount();

  if (threshold) {
    // Threshold at the luminance of the picture's mean colour; a pixel equal to it is white.
    uint64_t sum[3] = {0, 0, 0};
    // The threshold needs two passes: this one finds the mean, the next compares each pixel with
    // it. The sums are 64-bit because 255 per pixel would overflow 32 bits after about 16.8
    // million pixels.
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.RowPointer(y);
      if (!s) continue;
      for (int x = 0; x < w; ++x) {
        const TBGR c = detail::RowColor(s, x, sf, pal, palCount);
        sum[0] += c.b;
        sum[1] += c.g;
        sum[2] += c.r;
      }
    }
    const uint64_t count = uint64_t(w) * uint64_t(h);
    const TBGR mean{uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)};
    // Since equality counts as white, a picture in one flat colour comes out all white, even when
    // that colour is black.
    const int limit = Luminance(mean);
    ForEachRow(source, *this, [&](const uint8_t* s, uint8_t* d, int) {
      // The loop only sets bits, so the row must start at zero or old bits would survive as white
      // pixels.
      std::memset(d, 0, size_t(RowBytes()));
      for (int x = 0; x < w; ++x)
        if (Luminance(detail::RowColor(s, x, sf, pal, palCount)) >= limit) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    });
    return;
  }

  // Ordered dither on a 0..63 value per pixel.
  auto value = [&](const uint8_t* s, int x) -> int {
    switch (sf) {
      case ie8p:
      // Dropping two bits takes 0..255 to 0..63, the range of the matrix entries; the 16-bit case
      // drops ten bits for the same result.
      case ie24RGB: return Luminance(detail::RowColor(s, x, sf, pal, palCount)) >> 2;
      case ie8g: return s[x] >> 2;
      case ie16gray: return LoadU16(s + x * 2) >> 10;
      case ie32f: return TruncClamp(double(LoadF32(s + x * 4)) * 255.0, 255) >> 2;
      case ieRGB48: return Luminance48(s + x * 6) >> 2;
      default: return 0;
    }
  };
  // A pixel turns white when its value exceeds the matrix entry at its position. In a flat area a
  // value of 32 beats the entries 0 to 31, so half of each 8 x 8 block is white, while 0 beats
  // none and stays black. Using picture coordinates modulo 8 makes the pattern continue across
  // blocks.
  ForEachRow(source, *this, [&](const uint8_t* s, uint8_t* d, int y) {
    std::memset(d, 0, size_t(RowBytes()));
    for (int x = 0; x < w; ++x)
      if (kBayer[x & 7][y & 7] < value(s, x)) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
  });
}

}  // namespace vantrel
