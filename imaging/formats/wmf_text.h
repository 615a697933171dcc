// The 8-bit text of Windows metafiles: strings and face names in the Windows-1252 code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::wmf {

// The Unicode character of a Windows-1252 byte; the five bytes the code page leaves undefined
// keep their Latin-1 value (C1 controls).
char32_t Windows1252ToUnicode(uint8_t byte);

// True for characters that draw nothing and are dropped from text (C0 and C1 controls, DEL).
bool IsControlCharacter(char32_t c);

// A face name: the bytes up to the first NUL (or all of them) as UTF-8.
std::string FaceNameToUtf8(const uint8_t* bytes, size_t size);

}  // namespace vantrel::wmf
