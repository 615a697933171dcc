// The text of enhanced metafiles: UTF-16LE strings decoded into characters, with the
// per-code-unit advances carried along. (8-bit strings use wmf_text.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::emf {

// Decodes units UTF-16LE code units at p. Surrogate pairs become one character whose advance is
// the sum of both units' advances; lone surrogates are dropped and their advance goes to the
// character before. advances, when not null, holds one advance per code unit; outAdvances then
// receives one per character.
void DecodeUtf16Le(const uint8_t* p, size_t units, const double* advances, std::u32string& text,
                   std::vector<double>& outAdvances);

// Characters to UTF-8 (for face names).
std::string Utf32ToUtf8(const std::u32string& text);

}  // namespace vantrel::emf
