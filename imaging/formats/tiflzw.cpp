#include "imaging/formats/tiflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/tiff_bits.h"

namespace vantrel {

TTiffLzwDecoderProc DefaultTiffLzwDecoder = &TiffLzwDecodeRow;

namespace {

constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;
constexpr int kMaxString = kTableSize;  // a string is at most one byte longer per entry added
// Output kept behind the current row, so that strings can be copied from where they were last
// written instead of being rebuilt along their prefix chain.
constexpr int64_t kHistory = 64 * 1024;

}  // namespace

struct TTiffLzwState {
  // Eight bytes, so that following the prefix chain is one scaled load per byte.
  struct Entry {
    uint16_t prefix;  // the code this string extends
    uint16_t length;
    uint8_t suffix;   // its last byte
    uint8_t first;    // its first byte
    uint16_t unused;
  };
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t pos = 0;       // next data byte to load
  uint64_t bits = 0;     // loaded bits, the newest in the low end
  int nbits = 0;
  bool reverse = false;  // fill order 2: every data byte's bits reversed first
  int64_t rowBytes = 0;
  int nextFree = kFirstFree;
  int width = 9;
  int prev = -1;         // previous code, -1 when there is none to extend
  int64_t prevAt = -1;   // output offset of the previous code's string
  bool started = false;
  bool failed = false;
  std::vector<uint8_t> buf;  // history, the current row and the overshoot of its last string
  int64_t base = 0;          // output offset of buf[0]
  int64_t rowStart = 0;      // index in buf of the next row
  int64_t end = 0;           // index in buf after the last byte decoded
  Entry table[kTableSize];
  int64_t where[kTableSize];  // output offset where each string can be copied from, -1: nowhere

  TTiffLzwState() {}  // tables are filled as codes are defined
};

namespace {

// The decoding loop works on a copy of the state in locals (registers), written back at the end.
struct Decoder {
  TTiffLzwState& s;
  const uint8_t* data;
  int64_t size, pos;
  uint64_t bits;
  int nbits, width, nextFree, prev;
  int64_t prevAt;
  TTiffLzwState::Entry* table;
  int64_t* where;
  uint8_t* buf;
  int64_t base;

  explicit Decoder(TTiffLzwState& st)
      : s(st), data(st.data), size(st.size), pos(st.pos), bits(st.bits), nbits(st.nbits), width(st.width),
        nextFree(st.nextFree), prev(st.prev), prevAt(st.prevAt), table(st.table), where(st.where),
        buf(st.buf.data()), base(st.base) {}
  void Store() {
    s.pos = pos;
    s.bits = bits;
    s.nbits = nbits;
    s.width = width;
    s.nextFree = nextFree;
    s.prev = prev;
    s.prevAt = prevAt;
  }

  // Next code, or -1 when the data holds no further whole code.
  inline int ReadCode() {
    if (nbits < width) {
      if (pos + 4 <= size) {
        uint32_t v;
        std::memcpy(&v, data + pos, 4);
        v = __builtin_bswap32(v);
        if (s.reverse)
          v = (uint32_t(kBitReverse[v >> 24]) << 24) | (uint32_t(kBitReverse[(v >> 16) & 255]) << 16) |
              (uint32_t(kBitReverse[(v >> 8) & 255]) << 8) | kBitReverse[v & 255];
        bits = (bits << 32) | v;
        nbits += 32;
        pos += 4;
      } else {
        while (nbits < width && pos < size) {
          uint8_t b = data[pos++];
          bits = (bits << 8) | (s.reverse ? kBitReverse[b] : b);
          nbits += 8;
        }
        if (nbits < width) return -1;
      }
    }
    nbits -= width;
    return int((bits >> nbits) & ((1u << width) - 1));
  }

  // Adds prev's string plus one byte, the string of the code just written at output offset
  // `at`; false when the table is already full.
  inline bool AddEntry(int p, uint8_t byte, int64_t at) {
    if (nextFree >= kTableSize) return false;
    const int e = nextFree++;
    TTiffLzwState::Entry& n = table[e];
    n.prefix = uint16_t(p);
    n.suffix = byte;
    n.first = table[p].first;
    n.length = uint16_t(table[p].length + 1);
    // The new string sits where prev's was written when this code's bytes followed it.
    where[e] = (prevAt >= 0 && prevAt + table[p].length == at) ? prevAt : -1;
    // Early change: the width grows one code before the table needs it.
    if (nextFree == 511)
      width = 10;
    else if (nextFree == 1023)
      width = 11;
    else if (nextFree == 2047)
      width = 12;
    return true;
  }

  // Writes code's string at buf[at] and returns its length.
  inline int64_t PutString(int code, int64_t at) const {
    const int64_t n = table[code].length;
    uint8_t* dst = buf + at;
    const int64_t from = where[code];
    if (from >= base) {
      const uint8_t* src = buf + (from - base);
      if (src + n <= dst) {
        if (n <= 16) {
          // Short strings: two fixed moves (the buffer has room past any string), loads first.
          uint64_t a, b;
          std::memcpy(&a, src, 8);
          std::memcpy(&b, src + 8, 8);
          std::memcpy(dst, &a, 8);
          std::memcpy(dst + 8, &b, 8);
        } else {
          std::memcpy(dst, src, size_t(n));
        }
      } else {
        for (int64_t i = 0; i < n; ++i) dst[i] = src[i];  // overlaps its own output (KwKwK)
      }
      return n;
    }
    uint8_t* p = dst + n - 1;
    while (code >= kFirstFree) {
      const TTiffLzwState::Entry& e = table[code];
      *p-- = e.suffix;
      code = e.prefix;
    }
    *p = uint8_t(code);
    return n;
  }

  // Decodes codes into buf from output index o until it reaches limit, the data ends or an End
  // of Information code comes; false when the data is broken (a code beyond the table after a
  // Clear, or a table that would overflow).
  bool Run(int64_t& o, int64_t limit) {
    while (o < limit) {
      int code = ReadCode();
      if (code < 0) break;  // data used up: as End of Information
      if (!s.started) {
        s.started = true;
        // A strip that does not begin with Clear: its first code is its own predecessor.
        if (code < kClear) prev = code;
      }
      const int64_t at = base + o;
      if (code < kClear && prev >= 0) {
        // The common case: a literal extending the previous string.
        buf[o++] = uint8_t(code);
        if (!AddEntry(prev, uint8_t(code), at)) return false;
        prev = code;
        prevAt = at;
        continue;
      }
      if (code == kClear) {
        do {
          nextFree = kFirstFree;
          width = 9;
          code = ReadCode();
        } while (code == kClear);
        if (code < 0 || code == kEndOfInformation) {
          prev = -1;
          break;
        }
        if (code >= nextFree) return false;
        buf[o++] = uint8_t(code);
        prev = code;
        prevAt = at;
        continue;
      }
      if (code == kEndOfInformation) break;
      if (code < nextFree) {
        o += PutString(code, o);
        if (prev >= 0 && !AddEntry(prev, table[code].first, at)) return false;
        prev = code;
        prevAt = at;
      } else if (code == nextFree && prev >= 0) {
        // KwKwK: the code being defined is the previous string plus its own first byte.
        if (!AddEntry(prev, table[prev].first, at)) return false;
        o += PutString(code, o);
        prev = code;
        prevAt = at;
      } else {
        prev = -1;  // out of range: the row ends and nothing can extend this code
        break;
      }
    }
    return true;
  }
};

// A state for a new strip, reusing the thread's spare one when there is one. Only entries below
// the next free code are ever read, so the tables need no clearing.
TTiffLzwState* NewState(std::unique_ptr<TTiffLzwState>& spare, const uint8_t* data, int64_t dataBytes, int rowBytes,
                        int fillOrder) {
  TTiffLzwState* s = spare ? spare.release() : new TTiffLzwState;
  s->pos = 0;
  s->bits = 0;
  s->nbits = 0;
  s->nextFree = kFirstFree;
  s->width = 9;
  s->prev = -1;
  s->prevAt = -1;
  s->started = false;
  s->failed = false;
  s->base = 0;
  s->rowStart = 0;
  s->end = 0;
  s->data = data;
  s->size = dataBytes;
  s->reverse = fillOrder == 2;
  s->rowBytes = rowBytes;
  const size_t needed = size_t(2 * kHistory + rowBytes + kMaxString + 16);
  if (s->buf.size() < needed) s->buf.resize(needed);
  for (int i = 0; i < 256; ++i) {
    s->table[i] = {0, 1, uint8_t(i), uint8_t(i), 0};
    s->where[i] = -1;
  }
  return s;
}

// Makes room in the buffer for the next row and the longest overshoot, keeping kHistory bytes
// behind it.
void MakeRoom(TTiffLzwState& s) {
  const int64_t R = s.rowBytes;
  if (s.rowStart + R + kMaxString + 16 > int64_t(s.buf.size())) {
    const int64_t keep = std::min(kHistory, s.rowStart);
    const int64_t shift = s.rowStart - keep;
    std::memmove(s.buf.data(), s.buf.data() + shift, size_t(s.end - shift));
    s.base += shift;
    s.rowStart -= shift;
    s.end -= shift;
  }
}

}  // namespace

const uint8_t* TiffLzwDecodeRow(const uint8_t* data, int64_t dataBytes, int rowBytes, TTiffLzwState*& state,
                                int fillOrder) {
  // One finished state per thread is kept for the next strip: files often have thousands of
  // one-row strips, and a fresh state each time costs more than decoding the row.
  thread_local std::unique_ptr<TTiffLzwState> spare;
  if (!data) {
    if (state && !spare)
      spare.reset(state);
    else
      delete state;
    state = nullptr;
    return nullptr;
  }
  if (!state) {
    if (rowBytes <= 0 || dataBytes < 0) return nullptr;
    state = NewState(spare, data, dataBytes, rowBytes, fillOrder);
  }
  TTiffLzwState& s = *state;
  if (s.failed) return nullptr;

  const int64_t R = s.rowBytes;
  MakeRoom(s);
  const int64_t limit = s.rowStart + R;
  int64_t o = s.end;

  Decoder d(s);
  const bool failed = !d.Run(o, limit);
  uint8_t* buf = d.buf;
  d.Store();
  if (failed) {
    s.failed = true;
    return nullptr;
  }
  if (o < limit) {
    std::memset(buf + o, 0, size_t(limit - o));
    o = limit;
  }
  s.end = o;
  const uint8_t* row = buf + s.rowStart;
  s.rowStart = limit;
  return row;
}

}  // namespace vantrel
