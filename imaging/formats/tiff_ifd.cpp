/*
 * Reads the directories of classic and BigTIFF streams and turns their entries into numbers, text
 * and bytes. WalkDirectories follows the chain, counts the pages and loads the wanted one;
 * ReadDirectory loads one at a known offset. The value readers then look an entry up by tag and
 * take its data from the entry's own field when it fits, otherwise from the offset stored there.
 * Stream access goes through ReadAt and ReadSomeAt with offsets relative to the source's start,
 * and damaged values give defaults or empty results instead of errors.
 */
#include "imaging/formats/tiff_ifd.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace vantrel::tiff {

namespace {

// A chain longer than this is cut: no real file has that many pages, and the visited set
// stays small whatever the file claims.
constexpr int kMaxDirectories = 65536;
// Longer text entries are treated as absent, which bounds the memory a claimed count can request.
constexpr uint32_t kMaxTextCount = 1048575;

}  // namespace

// Types not listed count as one byte per element, which covers bytes and text as well as unknown
// types.
int TypeSize(uint16_t type) {
  switch (type) {
    case kShort:
    case kSShort:
      return 2;
    case kLong:
    case kSLong:
    case kFloat:
    case kIfd:
      return 4;
    case kRational:
    case kSRational:
    case kDouble:
    case kLong8:
    case kSLong8:
    case kIfd8:
      return 8;
    default:
      return 1;
  }
}

// A start at or past the end of the stream gives size 0, so the source is simply empty.
TTiffSource::TTiffSource(TIEStream& stream, int64_t start) : stream_(stream), start_(start) {
  int64_t total = stream.Size();
  size_ = total > start ? total - start : 0;
}

// All or nothing: a range not wholly inside the source, or a short read, gives false. An empty
// read succeeds without moving the stream.
bool TTiffSource::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (!Holds(offset, count)) return false;
  if (count == 0) return true;
  if (stream_.Seek(start_ + offset, SeekOrigin::Begin) < 0) return false;
  return stream_.Read(buffer, count) == count;
}

// The lenient counterpart of ReadAt: it cuts the range at the end of the source and returns the
// bytes obtained, 0 on failure.
int64_t TTiffSource::ReadSomeAt(int64_t offset, void* buffer, int64_t count) {
  if (offset < 0 || offset >= size_ || count <= 0) return 0;
  count = std::min(count, size_ - offset);
  if (stream_.Seek(start_ + offset, SeekOrigin::Begin) < 0) return 0;
  int64_t got = stream_.Read(buffer, count);
  return got > 0 ? got : 0;
}

// Dividing the field size avoids multiplying a count from the file, which could overflow. In a
// 4-byte field two shorts fit, three do not, and no 8-byte value does.
bool TTiffSource::Inline(const TTiffEntry& e, int typeSize) const {
  return e.count <= uint64_t(InlineBytes() / typeSize);
}

// Returns what the stream really has: with 1000 bytes, offset 900 and count 500 give 100 bytes.
// Negative counts give none, and a short read shortens the result.
std::vector<uint8_t> TTiffSource::ReadBlock(uint64_t offset, int64_t count, bool toEndWhenZero) {
  if (offset >= uint64_t(size_)) return {};
  const int64_t rest = size_ - int64_t(offset);
  if (count == 0 && toEndWhenZero) count = rest;
  count = std::clamp<int64_t>(count, 0, rest);
  std::vector<uint8_t> data(static_cast<size_t>(count));
  data.resize(size_t(ReadSomeAt(int64_t(offset), data.data(), count)));
  return data;
}

// Entries need not be sorted; when a tag is repeated the first one wins.
const TTiffEntry* TTiffDir::Find(uint16_t tag) const {
  for (const TTiffEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

namespace {

int EntryBytes(const TTiffSource& src) { return src.Big() ? 20 : 12; }
int CountBytes(const TTiffSource& src) { return src.Big() ? 8 : 2; }

void DecodeEntries(const TTiffSource& src, const std::vector<uint8_t>& raw, size_t count, TTiffDir& dir) {
  const int size = EntryBytes(src);
  dir.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + i * size_t(size);
    TTiffEntry& e = dir.entries[i];
    e.tag = src.U16(p);
    e.type = src.U16(p + 2);
    e.count = src.Big() ? src.U64(p + 4) : src.U32(p + 4);
    const int fieldAt = src.Big() ? 12 : 8;
    // The field stays in file byte order, since only the type and count tell whether it holds a
    // value or an offset.
    std::copy(p + fieldAt, p + size, e.field);
  }
}

// Reads the entries of the directory whose count (n) was read at offset; only those that lie
// wholly inside the stream.
void ReadEntries(TTiffSource& src, int64_t offset, uint64_t n, TTiffDir& dir) {
  const int size = EntryBytes(src);
  // Near the end this can be negative, hence the clamp. In a classic stream of 100 bytes, a
  // directory at 60 has room for (100 - 60 - 2) / 12 = 3 entries, whatever count it claims. The
  // 65535 limit matters for the 64-bit counts of BigTIFF.
  int64_t avail = (src.Size() - offset - CountBytes(src)) / size;
  size_t count = size_t(std::clamp<int64_t>(avail, 0, int64_t(std::min<uint64_t>(n, 65535))));
  std::vector<uint8_t> raw(count * size_t(size));
  if (count && !src.ReadAt(offset + CountBytes(src), raw.data(), int64_t(raw.size()))) count = 0;
  DecodeEntries(src, raw, count, dir);
}

// The entry count of the directory at offset (0 when it cannot be read).
uint64_t EntryCount(TTiffSource& src, int64_t offset) {
  uint8_t b[8];
  if (!src.ReadAt(offset, b, CountBytes(src))) return 0;
  return src.Big() ? src.U64(b) : src.U16(b);
}

}  // namespace

// A truncated directory still succeeds if at least one whole entry could be loaded.
bool ReadDirectory(TTiffSource& src, int64_t offset, TTiffDir& dir) {
  dir.entries.clear();
  const uint64_t n = EntryCount(src, offset);
  if (n == 0) return false;
  ReadEntries(src, offset, n, dir);
  return !dir.entries.empty();
}

// The walk goes on after the wanted page, because pageCount needs the whole chain. A wanted index
// that is not reached leaves kept as the walk started with it.
TTiffWalk WalkDirectories(TTiffSource& src, uint64_t firstOffset, int wanted) {
  TTiffWalk walk;
  std::unordered_set<uint64_t> visited;
  uint64_t offset = firstOffset;
  int index = 0;
  while (offset != 0 && walk.pageCount < kMaxDirectories) {
    if (offset >= uint64_t(src.Size())) break;
    const uint64_t n = EntryCount(src, int64_t(offset));
    if (n == 0) break;
    // Loaded before the length checks below, so a wanted directory that is cut off is still kept
    // although it is not counted.
    if (index == wanted) {
      ReadEntries(src, int64_t(offset), n, walk.dir);
      walk.kept = true;
    }
    // Also keeps the multiplication below within range for an absurd 64-bit count.
    if (n > uint64_t(src.Size())) break;  // runs past the end: not counted
    const int64_t nextPos = int64_t(offset) + CountBytes(src) + EntryBytes(src) * int64_t(n);
    if (nextPos >= src.Size()) break;  // this directory is not counted
    uint8_t b[8];
    uint64_t next = src.ReadAt(nextPos, b, src.Big() ? 8 : 4) ? src.OffsetAt(b) : 0;
    // Offsets below 8 lie inside the file header, so they end the chain, as do links to the
    // directory itself or past the end.
    if (next == offset || next < 8 || next >= uint64_t(src.Size())) next = 0;
    visited.insert(offset);
    // With links A, B, C and back to B, the walk ends after C with three pages.
    if (visited.count(next)) next = 0;  // back to a directory already walked: the chain ends
    ++walk.pageCount;
    ++index;
    offset = next;
  }
  return walk;
}

// Reads the entry's field directly, without looking at the count or following an offset, so it
// suits tags with a single value that fits in the field.
int32_t Scalar(const TTiffSource& src, const TTiffDir& dir, uint16_t tag, int32_t def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e) return def;
  switch (e->type) {
    case kByte:
      return e->field[0];
    case kShort:
      return src.U16(e->field);
    case kLong8:
    case kSLong8:
    case kIfd8:
      // Larger values saturate at 0xFFFFFFFF, which comes back as -1.
      return int32_t(uint32_t(std::min<uint64_t>(src.U64(e->field), 0xFFFFFFFFu)));
    default:
      return int32_t(src.U32(e->field));
  }
}

// Reads one array element without loading the rest. Only the unsigned 16, 32 and 64-bit types are
// accepted; anything else, or an index past the count, gives def.
int32_t Element(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, int32_t def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || i >= e->count) return def;
  int size;
  if (e->type == kShort)
    size = 2;
  else if (e->type == kLong)
    size = 4;
  else if (e->type == kLong8)
    size = 8;
  else
    return def;
  uint8_t b[8];
  const uint8_t* p = b;
  // The offset is compared while still unsigned, because a huge one would turn negative in the
  // cast to int64_t.
  if (src.Inline(*e, size))
    p = e->field + size_t(size) * i;
  else if (src.Offset(*e) > uint64_t(src.Size()) ||
           !src.ReadAt(int64_t(src.Offset(*e)) + int64_t(size) * int64_t(i), b, size))
    return def;
  if (size == 2) return src.U16(p);
  if (size == 4) return int32_t(src.U32(p));
  return int32_t(uint32_t(std::min<uint64_t>(src.U64(p), 0xFFFFFFFFu)));
}

// Loads a whole array, such as block offsets, widened to 64 bits. On false, out is empty.
bool IntArray(TTiffSource& src, const TTiffDir& dir, uint16_t tag, std::vector<uint64_t>& out) {
  out.clear();
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0) return false;
  int size;
  if (e->type == kShort)
    size = 2;
  else if (e->type == kLong || e->type == kIfd)
    size = 4;
  else if (e->type == kLong8 || e->type == kIfd8)
    size = 8;
  else
    return false;
  // Checked before the size is computed, so neither the multiplication nor the allocation follows
  // an invented count.
  if (e->count > uint64_t(src.Size())) return false;  // cannot be real
  const int64_t bytes = int64_t(e->count) * size;
  std::vector<uint8_t> raw;
  if (src.Inline(*e, size)) {
    raw.assign(e->field, e->field + 8);
  } else {
    if (src.Offset(*e) > uint64_t(src.Size())) return false;
    raw.resize(size_t(bytes));
    if (!src.ReadAt(int64_t(src.Offset(*e)), raw.data(), bytes)) return false;
  }
  out.resize(size_t(e->count));
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = raw.data() + size_t(size) * i;
    out[i] = size == 2 ? src.U16(p) : size == 4 ? src.U32(p) : src.U64(p);
  }
  return true;
}

double Rational(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, double def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || i >= e->count) return def;
  if (e->type == kRational || e->type == kSRational) {
    uint8_t b[8];
    if (src.Inline(*e, 8))
      std::copy(e->field, e->field + 8, b);
    else if (src.Offset(*e) > uint64_t(src.Size()) || !src.ReadAt(int64_t(src.Offset(*e)) + 8 * int64_t(i), b, 8))
      return def;
    uint32_t num = src.U32(b), den = src.U32(b + 4);
    // A zero denominator counts as 1, so 72/0 reads as 72 rather than infinity.
    if (e->type == kSRational) return double(int32_t(num)) / double(den == 0 ? 1 : int32_t(den));
    return double(num) / double(den == 0 ? 1 : den);
  }
  // Integer types are accepted too. Element returns signed values, so the casts restore the
  // unsigned ones: 4000000000 survives the trip.
  if (e->type == kShort) return double(uint16_t(Element(src, dir, tag, i, 0)));
  if (e->type == kLong8) return double(uint32_t(Element(src, dir, tag, i, 0)));
  if (e->type == kLong) return double(uint32_t(Element(src, dir, tag, i, 0)));
  return def;
}

std::string Ascii(TTiffSource& src, const TTiffDir& dir, uint16_t tag) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0 || e->count > kMaxTextCount) return {};
  std::string s;
  if (src.Inline(*e, 1)) {
    s.assign(reinterpret_cast<const char*>(e->field), size_t(e->count));
  } else {
    // Limited before the cast so that a huge offset stays positive and is judged as out of range.
    const int64_t at = int64_t(std::min<uint64_t>(src.Offset(*e), uint64_t(INT64_MAX)));
    if (!src.Holds(at, int64_t(e->count))) return {};
    s.resize(size_t(e->count));
    if (!src.ReadAt(at, s.data(), int64_t(e->count))) return {};
  }
  // Text ends at the first NUL; one without a terminator keeps its full count.
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair on its own becomes the replacement character, so the output remains valid
      // UTF-8.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The text is UTF-16 stored as bytes, low byte first whatever the byte order of the file, and
// count is in bytes.
std::string XPText(TTiffSource& src, const TTiffDir& dir, uint16_t tag) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0 || e->count > kMaxTextCount) return {};
  std::vector<uint16_t> units;
  if (src.Inline(*e, 1)) {
    for (uint64_t i = 0; i + 1 < e->count; i += 2) units.push_back(uint16_t(e->field[i] | (e->field[i + 1] << 8)));
    if (units.empty()) units.push_back(uint16_t(e->field[0] | (e->field[1] << 8)));
  } else {
    // The last unit is left out as the terminator: 10 bytes give 4 units. Values that reach this
    // branch exceed the inline field, so the subtraction cannot wrap.
    const uint64_t n = (e->count - 2) / 2;
    const int64_t at = int64_t(std::min<uint64_t>(src.Offset(*e), uint64_t(INT64_MAX)));
    if (!src.Holds(at, int64_t(n) * 2)) return {};
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (!src.ReadAt(at, raw.data(), int64_t(raw.size()))) return {};
    units.resize(size_t(n));
    for (size_t i = 0; i < units.size(); ++i) units[i] = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  auto z = std::find(units.begin(), units.end(), 0);
  units.erase(z, units.end());
  return Utf16ToUtf8(units);
}

// Gives the raw value in file byte order; use out only when the result is true.
bool ValueBytes(TTiffSource& src, const TTiffEntry& e, std::vector<uint8_t>& out, int64_t maxBytes) {
  out.clear();
  // Testing the count first keeps the product with the type size from overflowing; the byte total
  // is then tested again.
  if (e.count > uint64_t(maxBytes)) return false;
  const int64_t bytes = int64_t(e.count) * TypeSize(e.type);
  if (bytes > maxBytes) return false;
  if (bytes <= src.InlineBytes()) {
    out.assign(e.field, e.field + bytes);
    return true;
  }
  const int64_t at = int64_t(std::min<uint64_t>(src.Offset(e), uint64_t(INT64_MAX)));
  if (!src.Holds(at, bytes)) return false;
  out.resize(size_t(bytes));
  return src.ReadAt(at, out.data(), bytes);
}

}  // namespace vantrel::tiff
