// TIFF structure: the header, the chain of image file directories and the typed values of
// their entries. Every offset and count from the file is checked against the stream before
// anything is read or allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/stream.h"

namespace vantrel::tiff {

enum TTiffType : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kFloat = 11,
  kDouble = 12,
  kIfd = 13,
  kLong8 = 16,  // BigTIFF
  kSLong8 = 17,
  kIfd8 = 18,
};

// Bytes per value of a field type (1 for types we do not know).
int TypeSize(uint16_t type);

struct TTiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint64_t count = 0;
  uint8_t field[8] = {};  // the value-or-offset field as stored (4 bytes used in classic files)
};

// The file as the reader sees it: offsets relative to the header's stream position.
class TTiffSource {
 public:
  TTiffSource(TIEStream& stream, int64_t start);

  int64_t Size() const { return size_; }  // bytes from the header to the end of the stream
  bool Little() const { return little_; }
  void SetLittle(bool v) { little_ = v; }
  // BigTIFF: 8-byte offsets, counts and value fields.
  bool Big() const { return big_; }
  void SetBig(bool v) { big_ = v; }
  int InlineBytes() const { return big_ ? 8 : 4; }
  TIEStream& Stream() { return stream_; }
  int64_t Start() const { return start_; }

  uint16_t U16(const uint8_t* p) const { return little_ ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]); }
  uint32_t U32(const uint8_t* p) const {
    return little_ ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
                   : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  uint64_t U64(const uint8_t* p) const {
    return little_ ? U32(p) | (uint64_t(U32(p + 4)) << 32) : (uint64_t(U32(p)) << 32) | U32(p + 4);
  }
  // An offset as the file stores it (4 or 8 bytes).
  uint64_t OffsetAt(const uint8_t* p) const { return big_ ? U64(p) : U32(p); }
  // The offset in an entry's value-or-offset field.
  uint64_t Offset(const TTiffEntry& e) const { return OffsetAt(e.field); }
  // True when the entry's values sit in its own field.
  bool Inline(const TTiffEntry& e, int typeSize) const;
  // True when [offset, offset + count) lies inside the stream.
  bool Holds(int64_t offset, int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
  }
  // Reads count bytes at offset; false (nothing read) when they are not all in the stream.
  bool ReadAt(int64_t offset, void* buffer, int64_t count);
  // Reads up to count bytes at offset; returns how many were read.
  int64_t ReadSomeAt(int64_t offset, void* buffer, int64_t count);
  // count bytes at offset, cut at the end of the stream (none when the offset lies beyond
  // it); a count of 0 with toEndWhenZero means to the end of the stream.
  std::vector<uint8_t> ReadBlock(uint64_t offset, int64_t count, bool toEndWhenZero);

 private:
  TIEStream& stream_;
  int64_t start_;
  int64_t size_;
  bool little_ = true;
  bool big_ = false;
};

class TTiffDir {
 public:
  std::vector<TTiffEntry> entries;
  const TTiffEntry* Find(uint16_t tag) const;
  bool Has(uint16_t tag) const { return Find(tag) != nullptr; }
};

// Reads the entries of the directory at offset (those that lie inside the stream).
bool ReadDirectory(TTiffSource& src, int64_t offset, TTiffDir& dir);

// Walks the directory chain from firstOffset, counting every directory (the chain ends at a
// next offset of 0, one that points outside the stream or back to any directory already
// visited) and keeping the entries of directory number `wanted` (-1: none).
struct TTiffWalk {
  int pageCount = 0;
  bool kept = false;
  TTiffDir dir;
};
TTiffWalk WalkDirectories(TTiffSource& src, uint64_t firstOffset, int wanted);

// ---- values ----
// Single integer: BYTE its first byte, SHORT its first two bytes, LONG8 its low 32 bits,
// anything else the first four bytes of the field.
int32_t Scalar(const TTiffSource& src, const TTiffDir& dir, uint16_t tag, int32_t def);
// Element i of a SHORT, LONG or LONG8 array (default for other types, absent tags, i beyond the count).
int32_t Element(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, int32_t def);
// A whole SHORT, LONG or LONG8 array; false (absent) when the tag is missing, of another type,
// or its values do not all lie inside the stream.
bool IntArray(TTiffSource& src, const TTiffDir& dir, uint16_t tag, std::vector<uint64_t>& out);
// Element i of a RATIONAL (or SRATIONAL) array, denominator 0 taken as 1; SHORT and LONG
// values are taken as they are.
double Rational(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, double def);
// ASCII text cut before the first zero byte (counts above 1,048,575 are not read).
std::string Ascii(TTiffSource& src, const TTiffDir& dir, uint16_t tag);
// Windows XP text (UTF-16 little-endian stored as BYTE), returned as UTF-8.
std::string XPText(TTiffSource& src, const TTiffDir& dir, uint16_t tag);
// The value bytes of an entry (count x type size), at most maxBytes; false when they are not
// inside the stream or too large.
bool ValueBytes(TTiffSource& src, const TTiffEntry& e, std::vector<uint8_t>& out, int64_t maxBytes);

// UTF-16 code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);

}  // namespace vantrel::tiff
