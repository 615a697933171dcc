#include "imaging/formats/tiflzw.h"

#include <cstring>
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

}  // namespace

struct TTiffLzwState {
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
  bool started = false;
  bool failed = false;
  std::vector<uint8_t> out;  // row plus the overshoot of the last string
  int64_t outLen = 0;
  uint16_t prefix[kTableSize];
  uint16_t length[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
};

namespace {

// Next code, or -1 when the data holds no further whole code.
inline int ReadCode(TTiffLzwState& s) {
  if (s.nbits < s.width) {
    if (s.pos + 4 <= s.size) {
      const uint8_t* p = s.data + s.pos;
      uint32_t v;
      if (s.reverse)
        v = (uint32_t(kBitReverse[p[0]]) << 24) | (uint32_t(kBitReverse[p[1]]) << 16) |
            (uint32_t(kBitReverse[p[2]]) << 8) | kBitReverse[p[3]];
      else
        v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      s.bits = (s.bits << 32) | v;
      s.nbits += 32;
      s.pos += 4;
    } else {
      while (s.nbits < s.width && s.pos < s.size) {
        uint8_t b = s.data[s.pos++];
        s.bits = (s.bits << 8) | (s.reverse ? kBitReverse[b] : b);
        s.nbits += 8;
      }
      if (s.nbits < s.width) return -1;
    }
  }
  s.nbits -= s.width;
  return int((s.bits >> s.nbits) & ((1u << s.width) - 1));
}

// Adds prev's string plus one byte; false when the table is already full.
inline bool AddEntry(TTiffLzwState& s, int prev, uint8_t byte) {
  if (s.nextFree >= kTableSize) return false;
  int e = s.nextFree++;
  s.prefix[e] = uint16_t(prev);
  s.suffix[e] = byte;
  s.first[e] = s.first[prev];
  s.length[e] = uint16_t(s.length[prev] + 1);
  // Early change: the width grows one code before the table needs it.
  if (s.nextFree == 511)
    s.width = 10;
  else if (s.nextFree == 1023)
    s.width = 11;
  else if (s.nextFree == 2047)
    s.width = 12;
  return true;
}

// Writes code's string at dst (written from its end back along the prefix chain).
inline int64_t PutString(const TTiffLzwState& s, int code, uint8_t* dst) {
  int64_t n = s.length[code];
  uint8_t* p = dst + n - 1;
  while (code >= kFirstFree) {
    *p-- = s.suffix[code];
    code = s.prefix[code];
  }
  *p = uint8_t(code);
  return n;
}

}  // namespace

const uint8_t* TiffLzwDecodeRow(const uint8_t* data, int64_t dataBytes, int rowBytes, TTiffLzwState*& state,
                                int fillOrder) {
  if (!data) {
    delete state;
    state = nullptr;
    return nullptr;
  }
  if (!state) {
    if (rowBytes <= 0 || dataBytes < 0) return nullptr;
    auto* s = new TTiffLzwState;
    s->data = data;
    s->size = dataBytes;
    s->reverse = fillOrder == 2;
    s->rowBytes = rowBytes;
    s->out.resize(size_t(rowBytes) + kMaxString + 8);
    for (int i = 0; i < 256; ++i) {
      s->prefix[i] = 0;
      s->suffix[i] = uint8_t(i);
      s->first[i] = uint8_t(i);
      s->length[i] = 1;
    }
    state = s;
  }
  TTiffLzwState& s = *state;
  if (s.failed) return nullptr;

  uint8_t* out = s.out.data();
  const int64_t R = s.rowBytes;
  int64_t len = 0;
  if (s.outLen > R) {
    len = s.outLen - R;
    std::memmove(out, out + R, size_t(len));
  }

  while (len < R) {
    int code = ReadCode(s);
    if (code < 0) break;  // data used up: as End of Information
    if (!s.started) {
      s.started = true;
      // A strip that does not begin with Clear: its first code is its own predecessor.
      if (code != kClear && code < kClear) s.prev = code;
    }
    if (code == kClear) {
      do {
        s.nextFree = kFirstFree;
        s.width = 9;
        code = ReadCode(s);
      } while (code == kClear);
      if (code < 0 || code == kEndOfInformation) {
        s.prev = -1;
        break;
      }
      if (code >= s.nextFree) {
        s.failed = true;
        return nullptr;
      }
      out[len++] = uint8_t(code);
      s.prev = code;
      continue;
    }
    if (code == kEndOfInformation) break;
    if (code < s.nextFree) {
      if (code < 256) {
        out[len++] = uint8_t(code);
      } else {
        len += PutString(s, code, out + len);
      }
      if (s.prev >= 0 && !AddEntry(s, s.prev, s.first[code])) {
        s.failed = true;
        return nullptr;
      }
      s.prev = code;
    } else if (code == s.nextFree && s.prev >= 0) {
      // KwKwK: the code being defined is the previous string plus its own first byte.
      if (!AddEntry(s, s.prev, s.first[s.prev])) {
        s.failed = true;
        return nullptr;
      }
      len += PutString(s, code, out + len);
      s.prev = code;
    } else {
      s.prev = -1;  // out of range: the row ends and nothing can extend this code
      break;
    }
  }
  if (len < R) {
    std::memset(out + len, 0, size_t(R - len));
    len = R;
  }
  s.outLen = len;
  return out;
}

}  // namespace vantrel
