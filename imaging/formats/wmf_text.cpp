// Windows-1252 decoding for the text records of Windows metafiles.
#include "imaging/formats/wmf_text.h"

namespace vantrel::wmf {

namespace {

// 0x80..0x9F, where Windows-1252 differs from Latin-1. Zero marks an undefined byte.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Covers the one, two and three byte forms, which is enough because the largest value
// Windows1252ToUnicode returns is 0x2122. For example 0x20AC is written as E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

char32_t Windows1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80]) return kHighControls[byte - 0x80];
  return byte;
}

bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string FaceNameToUtf8(const uint8_t* bytes, size_t size) {
  std::string out;
  // The size test comes first, so a name that fills its field without a NUL is not read past its
  // end.
  for (size_t i = 0; i < size && bytes[i]; ++i) {
    const char32_t c = Windows1252ToUnicode(bytes[i]);
    // An undefined byte such as 0x81 comes back unchanged and is dropped here, while 0x80 has
    // already become 0x20AC and is kept.
    if (!IsControlCharacter(c)) AppendUtf8(out, c);
  }
  return out;
}

}  // namespace vantrel::wmf
