#include "imaging/formats/tiff_ifd.h"

#include <algorithm>
#include <unordered_set>

namespace vantrel::tiff {

namespace {

// A chain longer than this is cut: no real file has that many pages, and the visited set
// stays small whatever the file claims.
constexpr int kMaxDirectories = 65536;
constexpr uint32_t kMaxTextCount = 1048575;

}  // namespace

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
      return 8;
    default:
      return 1;
  }
}

TTiffSource::TTiffSource(TIEStream& stream, int64_t start) : stream_(stream), start_(start) {
  int64_t total = stream.Size();
  size_ = total > start ? total - start : 0;
}

bool TTiffSource::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (!Holds(offset, count)) return false;
  if (count == 0) return true;
  if (stream_.Seek(start_ + offset, SeekOrigin::Begin) < 0) return false;
  return stream_.Read(buffer, count) == count;
}

int64_t TTiffSource::ReadSomeAt(int64_t offset, void* buffer, int64_t count) {
  if (offset < 0 || offset >= size_ || count <= 0) return 0;
  count = std::min(count, size_ - offset);
  if (stream_.Seek(start_ + offset, SeekOrigin::Begin) < 0) return 0;
  int64_t got = stream_.Read(buffer, count);
  return got > 0 ? got : 0;
}

const TTiffEntry* TTiffDir::Find(uint16_t tag) const {
  for (const TTiffEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

namespace {

void DecodeEntries(const TTiffSource& src, const std::vector<uint8_t>& raw, size_t count, TTiffDir& dir) {
  dir.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + i * 12;
    TTiffEntry& e = dir.entries[i];
    e.tag = src.U16(p);
    e.type = src.U16(p + 2);
    e.count = src.U32(p + 4);
    std::copy(p + 8, p + 12, e.field);
  }
}

// Reads the entries of the directory whose count (n) was read at offset; only those that lie
// wholly inside the stream.
void ReadEntries(TTiffSource& src, int64_t offset, uint16_t n, TTiffDir& dir) {
  int64_t avail = (src.Size() - offset - 2) / 12;
  size_t count = size_t(std::clamp<int64_t>(avail, 0, n));
  std::vector<uint8_t> raw(count * 12);
  if (count && !src.ReadAt(offset + 2, raw.data(), int64_t(raw.size()))) count = 0;
  DecodeEntries(src, raw, count, dir);
}

}  // namespace

bool ReadDirectory(TTiffSource& src, int64_t offset, TTiffDir& dir) {
  dir.entries.clear();
  uint8_t b[2];
  if (!src.ReadAt(offset, b, 2)) return false;
  uint16_t n = src.U16(b);
  if (n == 0) return false;
  ReadEntries(src, offset, n, dir);
  return !dir.entries.empty();
}

TTiffWalk WalkDirectories(TTiffSource& src, uint32_t firstOffset, int wanted) {
  TTiffWalk walk;
  std::unordered_set<uint32_t> visited;
  uint32_t offset = firstOffset;
  int index = 0;
  while (offset != 0 && walk.pageCount < kMaxDirectories) {
    uint8_t b[4];
    if (!src.ReadAt(offset, b, 2)) break;
    uint16_t n = src.U16(b);
    if (n == 0) break;
    if (index == wanted) {
      ReadEntries(src, offset, n, walk.dir);
      walk.kept = true;
    }
    int64_t nextPos = int64_t(offset) + 2 + 12 * int64_t(n);
    if (nextPos >= src.Size()) break;  // this directory is not counted
    uint32_t next = src.ReadAt(nextPos, b, 4) ? src.U32(b) : 0;
    if (next == offset || next < 8 || int64_t(next) >= src.Size()) next = 0;
    visited.insert(offset);
    if (visited.count(next)) next = 0;  // back to a directory already walked: the chain ends
    ++walk.pageCount;
    ++index;
    offset = next;
  }
  return walk;
}

int32_t Scalar(const TTiffSource& src, const TTiffDir& dir, uint16_t tag, int32_t def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e) return def;
  switch (e->type) {
    case kByte:
      return e->field[0];
    case kShort:
      return src.U16(e->field);
    default:
      return int32_t(src.U32(e->field));
  }
}

int32_t Element(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, int32_t def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || i >= e->count) return def;
  uint8_t b[4];
  if (e->type == kShort) {
    if (e->count <= 2) return src.U16(e->field + 2 * i);
    if (!src.ReadAt(int64_t(src.U32(e->field)) + 2 * int64_t(i), b, 2)) return def;
    return src.U16(b);
  }
  if (e->type == kLong) {
    if (e->count == 1) return int32_t(src.U32(e->field));
    if (!src.ReadAt(int64_t(src.U32(e->field)) + 4 * int64_t(i), b, 4)) return def;
    return int32_t(src.U32(b));
  }
  return def;
}

bool IntArray(TTiffSource& src, const TTiffDir& dir, uint16_t tag, std::vector<uint32_t>& out) {
  out.clear();
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0) return false;
  int size;
  if (e->type == kShort)
    size = 2;
  else if (e->type == kLong || e->type == kIfd)
    size = 4;
  else
    return false;
  if (int64_t(e->count) > src.Size()) return false;  // cannot be real
  int64_t bytes = int64_t(e->count) * size;
  std::vector<uint8_t> raw;
  if (bytes <= 4) {
    raw.assign(e->field, e->field + 4);
  } else {
    raw.resize(size_t(bytes));
    if (!src.ReadAt(src.U32(e->field), raw.data(), bytes)) return false;
  }
  out.resize(e->count);
  for (uint32_t i = 0; i < e->count; ++i)
    out[i] = size == 2 ? src.U16(raw.data() + 2 * size_t(i)) : src.U32(raw.data() + 4 * size_t(i));
  return true;
}

double Rational(TTiffSource& src, const TTiffDir& dir, uint16_t tag, uint32_t i, double def) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || i >= e->count) return def;
  if (e->type == kRational || e->type == kSRational) {
    uint8_t b[8];
    if (!src.ReadAt(int64_t(src.U32(e->field)) + 8 * int64_t(i), b, 8)) return def;
    uint32_t num = src.U32(b), den = src.U32(b + 4);
    if (e->type == kSRational) return double(int32_t(num)) / double(den == 0 ? 1 : int32_t(den));
    return double(num) / double(den == 0 ? 1 : den);
  }
  if (e->type == kShort) return double(uint16_t(Element(src, dir, tag, i, 0)));
  if (e->type == kLong) return double(uint32_t(Element(src, dir, tag, i, 0)));
  return def;
}

std::string Ascii(TTiffSource& src, const TTiffDir& dir, uint16_t tag) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0 || e->count > kMaxTextCount) return {};
  std::string s;
  if (e->count <= 4) {
    s.assign(reinterpret_cast<const char*>(e->field), e->count);
  } else {
    if (!src.Holds(src.U32(e->field), e->count)) return {};
    s.resize(e->count);
    if (!src.ReadAt(src.U32(e->field), s.data(), e->count)) return {};
  }
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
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

std::string XPText(TTiffSource& src, const TTiffDir& dir, uint16_t tag) {
  const TTiffEntry* e = dir.Find(tag);
  if (!e || e->count == 0 || e->count > kMaxTextCount) return {};
  std::vector<uint16_t> units;
  if (e->count <= 4) {
    units.push_back(uint16_t(e->field[0] | (e->field[1] << 8)));
  } else {
    uint32_t n = (e->count - 2) / 2;
    if (!src.Holds(src.U32(e->field), int64_t(n) * 2)) return {};
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (!src.ReadAt(src.U32(e->field), raw.data(), int64_t(raw.size()))) return {};
    units.resize(n);
    for (uint32_t i = 0; i < n; ++i) units[i] = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  auto z = std::find(units.begin(), units.end(), 0);
  units.erase(z, units.end());
  return Utf16ToUtf8(units);
}

bool ValueBytes(TTiffSource& src, const TTiffEntry& e, std::vector<uint8_t>& out, int64_t maxBytes) {
  out.clear();
  int64_t bytes = int64_t(e.count) * TypeSize(e.type);
  if (bytes > maxBytes) return false;
  if (bytes <= 4) {
    out.assign(e.field, e.field + bytes);
    return true;
  }
  if (!src.Holds(src.U32(e.field), bytes)) return false;
  out.resize(size_t(bytes));
  return src.ReadAt(src.U32(e.field), out.data(), bytes);
}

}  // namespace vantrel::tiff
