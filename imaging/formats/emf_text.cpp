// EMF text records: logical fonts and text output (EXTTEXTOUTA/W, POLYTEXTOUTA/W), plus the
// decoding of their strings.
#include "imaging/formats/emf_text.h"

#include <algorithm>
#include <vector>

#include "imaging/formats/emf_record.h"
#include "imaging/formats/wmf_text.h"

namespace vantrel::emf {

namespace {

// ExtTextOut options.
constexpr uint32_t kEtoOpaque = 0x2, kEtoClipped = 0x4, kEtoGlyphIndex = 0x10, kEtoNoRect = 0x100,
                   kEtoPdy = 0x2000;

bool IsHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// EXTCREATEFONTINDIRECTW: slot, then LOGFONTW (height, width, escapement, orientation, weight,
// italic, underline, strike-out, charset, three precision and quality bytes, pitch and family,
// 32 UTF-16 units of face name). Longer variants append more; only LOGFONTW is read.
void PlayFont(const TEmfRecord& r, TMetaCanvas& canvas) {
  constexpr size_t kFace = 40, kFaceBytes = 64;
  if (!r.Has(kFace) || r.U32(8) > uint32_t(TMetaCanvas::kMaxObjects)) return;
  TMetaFont font;
  font.height = r.I32(12);
  font.width = r.I32(16);
  font.escapement = r.I32(20);
  font.weight = r.I32(28);
  font.italic = r.U8(32) != 0;
  font.underline = r.U8(33) != 0;
  font.strikeOut = r.U8(34) != 0;
  font.charset = r.U8(35);
  size_t units = 0;
  const size_t available = std::min(kFaceBytes, r.Size() - kFace) / 2;
  while (units < available && r.U16(kFace + units * 2) != 0) ++units;
  std::u32string face;
  std::vector<double> unused;
  DecodeUtf16Le(r.At(kFace), units, nullptr, face, unused);
  font.face = Utf32ToUtf8(face);
  canvas.PutFont(int(r.U32(8)), font);
}

// One EMRTEXT at offset: reference point, character count, string offset, options, rectangle,
// advances offset. String and advances are found from the record start.
void PlayEmrText(const TEmfRecord& r, size_t offset, bool wide, TMetaCanvas& canvas) {
  const uint64_t chars = r.U32(offset + 8);
  const uint32_t offString = r.U32(offset + 12), options = r.U32(offset + 16), offDx = r.U32(offset + 36);
  if (chars > kMaxItemsPerRecord || !r.Holds(offString, chars * (wide ? 2 : 1))) return;

  // Advances are optional: missing or out of the record, the font's own are used.
  const uint64_t perChar = (options & kEtoPdy) ? 2 : 1;
  std::vector<double> advances;
  if (offDx != 0 && r.Holds(offDx, chars * perChar * 4)) {
    advances.resize(size_t(chars));
    for (size_t i = 0; i < advances.size(); ++i) advances[i] = r.I32(offDx + i * size_t(perChar) * 4);
  }

  std::u32string text;
  std::vector<double> dx;
  // Glyph indices name glyphs of the font, not characters; only the rectangle is drawn.
  if (!(options & kEtoGlyphIndex)) {
    if (wide) {
      DecodeUtf16Le(r.At(offString), size_t(chars), advances.empty() ? nullptr : advances.data(), text, dx);
    } else {
      text.reserve(size_t(chars));
      for (size_t i = 0; i < chars; ++i) text.push_back(wmf::Windows1252ToUnicode(r.U8(offString + i)));
      dx = advances;
    }
  }
  const TMetaRect rect = r.RectL(offset + 20);
  const bool hasRect = !(options & kEtoNoRect);
  const TMetaRect* opaque = hasRect && (options & kEtoOpaque) ? &rect : nullptr;
  const TMetaRect* clip = hasRect && (options & kEtoClipped) ? &rect : nullptr;
  if (text.empty() && !opaque) return;
  canvas.TextOut(r.PointL(offset), text, dx.empty() ? nullptr : dx.data(), opaque, clip);
}

}  // namespace

void DecodeUtf16Le(const uint8_t* p, size_t units, const double* advances, std::u32string& text,
                   std::vector<double>& outAdvances) {
  text.clear();
  outAdvances.clear();
  text.reserve(units);
  if (advances) outAdvances.reserve(units);
  const auto unit = [p](size_t i) { return uint16_t(p[2 * i] | (p[2 * i + 1] << 8)); };
  for (size_t i = 0; i < units; ++i) {
    const uint16_t u = unit(i);
    double advance = advances ? advances[i] : 0;
    char32_t c = u;
    if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
      c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      if (advances) advance += advances[i + 1];
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      if (advances && !outAdvances.empty()) outAdvances.back() += advance;
      continue;
    }
    text.push_back(c);
    if (advances) outAdvances.push_back(advance);
  }
}

std::string Utf32ToUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void PlayTextRecord(const TEmfRecord& r, TMetaCanvas& canvas) {
  constexpr size_t kEmrTextSize = 40;
  switch (r.Type()) {
    case kExtCreateFontIndirectW:
      PlayFont(r, canvas);
      return;
    case kExtTextOutA:
    case kExtTextOutW:
      // rclBounds, graphics mode, x and y scale, then one EMRTEXT. The reference point and
      // rectangle are logical units whatever the graphics mode.
      if (r.Has(36 + kEmrTextSize)) PlayEmrText(r, 36, r.Type() == kExtTextOutW, canvas);
      return;
    case kPolyTextOutA:
    case kPolyTextOutW: {
      // As above with a count of EMRTEXT structures.
      if (!r.Has(40)) return;
      const uint64_t strings = r.U32(36);
      if (!r.Holds(40, strings * kEmrTextSize)) return;
      for (size_t i = 0; i < strings && !canvas.BudgetExhausted(); ++i)
        PlayEmrText(r, 40 + i * kEmrTextSize, r.Type() == kPolyTextOutW, canvas);
      return;
    }
    default:
      return;
  }
}

}  // namespace vantrel::emf
