#include "imaging/formats/tifccitt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/formats/tiff_bits.h"

namespace vantrel {

namespace {

// ---- run-length codes (T.4 tables) ----

struct RunCode {
  const char* bits;
  int run;
};

constexpr RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr RunCode kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576},  {"0000001001010", 640},  {"0000001001011", 704},  {"0000001001100", 768},
    {"0000001001101", 832},  {"0000001110010", 896},  {"0000001110011", 960},  {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Extended make-up codes, shared by both colours.
constexpr RunCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum Kind : uint8_t { kNoMatch = 0, kTerminating, kMakeUp, kIgnored, kEol, kDeeper };

constexpr int kTableBits = 13;  // the longest run code

struct Code {
  uint8_t kind = kNoMatch;
  uint8_t len = 0;
  uint16_t value = 0;  // run length, or the tree node for kDeeper
};
static_assert(sizeof(Code) == 4);

// Binary decision tree of one colour (a node is a code or has children), plus a table that
// resolves the first kTableBits bits in one step.
struct RunTree {
  struct Node {
    int32_t child[2] = {-1, -1};
    uint8_t kind = kNoMatch;  // kNoMatch: inner node
    int32_t run = 0;
  };
  std::vector<Node> nodes;
  std::array<Code, 1 << kTableBits> table;

  RunTree() { nodes.emplace_back(); }

  void Insert(const std::string& bits, Kind kind, int run) {
    int n = 0;
    for (char c : bits) {
      int b = c == '1';
      if (nodes[n].child[b] < 0) {
        nodes[n].child[b] = int32_t(nodes.size());
        nodes.emplace_back();
      }
      n = nodes[n].child[b];
    }
    nodes[n].kind = uint8_t(kind);
    nodes[n].run = run;
  }

  void Build(const RunCode* codes, size_t count) {
    for (size_t i = 0; i < count; ++i)
      Insert(codes[i].bits, codes[i].run < 64 ? kTerminating : kMakeUp, codes[i].run);
    for (const RunCode& c : kExtendedCodes) Insert(c.bits, kMakeUp, c.run);
    // Zero runs ending in a 1: 9 to 11 bits are ignored, 12 to 32 bits are end-of-line codes.
    for (int zeros = 8; zeros <= 31; ++zeros)
      Insert(std::string(size_t(zeros), '0') + "1", zeros < 11 ? kIgnored : kEol, 0);
    for (uint32_t idx = 0; idx < table.size(); ++idx) {
      int n = 0;
      Code code;
      code.kind = kDeeper;
      for (int depth = 0; depth < kTableBits; ++depth) {
        int b = (idx >> (kTableBits - 1 - depth)) & 1;
        n = nodes[n].child[b];
        if (n < 0) {
          code.kind = kNoMatch;
          break;
        }
        if (nodes[n].kind != kNoMatch) {
          code.kind = nodes[n].kind;
          code.len = uint8_t(depth + 1);
          code.value = uint16_t(nodes[n].run);
          break;
        }
      }
      if (code.kind == kDeeper) code.value = uint16_t(n);
      table[idx] = code;
    }
  }
};

// Two-dimensional mode codes.
enum Mode : uint8_t { kModeNone = 0, kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kExtension };

struct ModeCode {
  uint8_t mode = kModeNone;
  uint8_t len = 0;
};

struct Tables {
  RunTree white, black;
  std::array<ModeCode, 128> modes{};

  Tables() {
    white.Build(kWhiteCodes, std::size(kWhiteCodes));
    black.Build(kBlackCodes, std::size(kBlackCodes));
    struct M {
      const char* bits;
      Mode mode;
    };
    const M list[] = {{"1", kV0},        {"011", kVR1},      {"000011", kVR2}, {"0000011", kVR3},
                      {"010", kVL1},     {"000010", kVL2},   {"0000010", kVL3}, {"0001", kPass},
                      {"001", kHorizontal}, {"0000001", kExtension}};
    for (const M& m : list) {
      int len = int(std::strlen(m.bits));
      int prefix = 0;
      for (int i = 0; i < len; ++i) prefix = (prefix << 1) | (m.bits[i] == '1');
      int shift = 7 - len;
      for (int rest = 0; rest < (1 << shift); ++rest) modes[(prefix << shift) | rest] = {uint8_t(m.mode), uint8_t(len)};
    }
  }
};

// Built once, on first use (thread-safe static initialisation); read-only afterwards.
const Tables& CodeTables() {
  static const Tables tables;
  return tables;
}

// ---- bit reading ----

// Bits are kept left-aligned in a 64-bit buffer that is refilled a byte at a time; bits
// beyond the data read as 0. pos counts the bits consumed from the start of the data.
struct BitReader {
  const uint8_t* data;
  int64_t bytes;
  int64_t totalBits;
  int64_t pos = 0;
  bool reverse;
  uint64_t buf = 0;
  int avail = 0;         // valid bits in buf
  int64_t next = 0;      // next byte to load

  BitReader(const uint8_t* d, int64_t n, int fillOrder, int64_t position)
      : data(d), bytes(n > 0 ? n : 0), totalBits(bytes * 8), reverse(fillOrder == 2) {
    Seek(position < 0 ? 0 : position);
  }

  bool AtEnd() const { return pos >= totalBits; }
  void Refill() {
    if (next + 8 <= bytes && avail <= 32) {
      uint32_t v;
      std::memcpy(&v, data + next, 4);
      v = __builtin_bswap32(v);
      if (reverse)
        v = (uint32_t(kBitReverse[v >> 24]) << 24) | (uint32_t(kBitReverse[(v >> 16) & 255]) << 16) |
            (uint32_t(kBitReverse[(v >> 8) & 255]) << 8) | kBitReverse[v & 255];
      buf |= uint64_t(v) << (32 - avail);
      avail += 32;
      next += 4;
    }
    while (avail <= 56 && next < bytes) {
      uint8_t b = reverse ? kBitReverse[data[next]] : data[next];
      buf |= uint64_t(b) << (56 - avail);
      avail += 8;
      ++next;
    }
  }
  // The 32 bits from pos, most significant first.
  uint32_t Peek32() {
    if (avail < 32) Refill();
    return uint32_t(buf >> 32);
  }
  void Skip(int64_t n) {
    pos += n;
    if (n < avail) {
      buf <<= n;
      avail -= int(n);
    } else if (next >= bytes || n - avail >= 8 * (bytes - next)) {
      // Past the data: only zeros remain.
      buf = 0;
      avail = 0;
      next = bytes;
    } else {
      Seek(pos);
    }
  }
  void Seek(int64_t p) {
    pos = p;
    next = std::min(p >> 3, bytes);
    buf = 0;
    avail = 0;
    Refill();
    if (next * 8 - avail < p) {  // still inside the data
      int drop = int(p - (next * 8 - avail));
      if (drop < avail) {
        buf <<= drop;
        avail -= drop;
      } else {
        buf = 0;
        avail = 0;
      }
    }
  }
  int64_t Clamped() const { return std::min(pos, totalBits); }
};

Code LookUp(const RunTree& tree, uint32_t w) {
  Code c = tree.table[w >> (32 - kTableBits)];
  if (c.kind != kDeeper) return c;
  int n = c.value;
  for (int depth = kTableBits; depth < 32; ++depth) {
    n = tree.nodes[n].child[(w >> (31 - depth)) & 1];
    if (n < 0) break;
    if (tree.nodes[n].kind != kNoMatch) return Code{tree.nodes[n].kind, uint8_t(depth + 1), uint16_t(tree.nodes[n].run)};
  }
  return Code{};
}

// Clears (blackens) bits [from, to) of a packed row.
void ClearBits(uint8_t* row, int64_t from, int64_t to) {
  if (to <= from) return;
  int64_t fb = from >> 3, lb = (to - 1) >> 3;
  uint8_t first = uint8_t(0xFF >> (from & 7));        // bits from `from` to the byte's end
  uint8_t last = uint8_t(0xFF << (7 - ((to - 1) & 7)));  // bits from the byte's start to `to`-1
  if (fb == lb) {
    row[fb] &= uint8_t(~(first & last));
    return;
  }
  row[fb] &= uint8_t(~first);
  if (lb > fb + 1) std::memset(row + fb + 1, 0, size_t(lb - fb - 1));
  row[lb] &= uint8_t(~last);
}

// One one-dimensional row into a row that is white on entry. changes, when not null, receives
// the position after every run (each change of colour, as coded).
void Decode1D(BitReader& br, uint8_t* row, int width, std::vector<int32_t>* changes = nullptr) {
  const Tables& t = CodeTables();
  int64_t a = 0;
  bool black = false, makeUp = false, decoded = false;
  while (a < width || makeUp) {
    if (br.AtEnd()) {
      // Out of data: an end of line that cannot be consumed ends the row.
      if (black) ClearBits(row, a, width);
      return;
    }
    Code c = LookUp(black ? t.black : t.white, br.Peek32());
    switch (c.kind) {
      case kNoMatch:
        br.Skip(1);
        break;
      case kIgnored:
        br.Skip(c.len);
        break;
      case kEol:
        br.Skip(c.len);
        if (!decoded) break;  // end of line before the row: skip it
        if (black) ClearBits(row, a, width);
        return;
      default: {
        br.Skip(c.len);
        decoded = true;
        int64_t end = std::min<int64_t>(a + c.value, width);
        if (black) ClearBits(row, a, end);
        a = std::max(a, end);
        if (c.kind == kTerminating) {
          black = !black;
          makeUp = false;
          if (changes) changes->push_back(int32_t(a));
        } else {
          makeUp = true;
        }
      }
    }
  }
}

enum RunResult { kRunOk, kRunEol, kRunEnd };

// A run of one colour for horizontal mode: make-up codes and one terminating code.
RunResult ReadRun(BitReader& br, const RunTree& tree, int width, int64_t& run, int64_t& eolStart) {
  int64_t total = 0;
  for (;;) {
    if (br.AtEnd()) return kRunEnd;
    Code c = LookUp(tree, br.Peek32());
    switch (c.kind) {
      case kNoMatch:
        br.Skip(1);
        break;
      case kIgnored:
        br.Skip(c.len);
        break;
      case kEol:
        eolStart = br.pos;
        br.Skip(c.len);
        return kRunEol;
      default:
        br.Skip(c.len);
        total = std::min<int64_t>(total + c.value, int64_t(width) + 1);
        if (c.kind == kTerminating) {
          run = total;
          return kRunOk;
        }
    }
  }
}

// Changing elements of a packed row: positions whose colour differs from the pixel before
// (white before the first pixel), followed by three copies of width. Works on 64 pixels at a
// time: a word's changes are the bits that differ from the bit before them.
void FindChanges(const uint8_t* row, int width, std::vector<int32_t>& out) {
  out.clear();
  const int64_t nbytes = (int64_t(width) + 7) >> 3;
  uint64_t prev = 1;  // the pixel before the row is white
  for (int64_t i = 0; i < nbytes; i += 8) {
    uint64_t w = 0;
    if (i + 8 <= nbytes) {
      std::memcpy(&w, row + i, 8);
      w = __builtin_bswap64(w);
    } else {
      for (int k = 0; k < 8; ++k) w = (w << 8) | (i + k < nbytes ? row[i + k] : 0);
    }
    uint64_t t = w ^ ((w >> 1) | (prev << 63));
    prev = w & 1;
    while (t) {
      int bit = __builtin_clzll(t);
      int64_t x = i * 8 + bit;
      if (x >= width) break;
      out.push_back(int32_t(x));
      t &= ~(uint64_t(1) << (63 - bit));
    }
  }
  out.insert(out.end(), 3, width);
}

}  // namespace

int64_t DecodeCcittMHRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, int fillOrder, int width) {
  if (width <= 0) return 0;
  std::memset(row, 0xFF, size_t((int64_t(width) + 7) >> 3));
  BitReader br(data, dataBytes, fillOrder, 0);
  Decode1D(br, row, width);
  return (br.Clamped() + 7) >> 3;
}

int64_t DecodeCcitt1DRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, int fillOrder,
                         int64_t bitPosition, int width) {
  if (width <= 0) return bitPosition;
  std::memset(row, 0xFF, size_t((int64_t(width) + 7) >> 3));
  BitReader br(data, dataBytes, fillOrder, bitPosition);
  Decode1D(br, row, width);
  return br.Clamped();
}

namespace {

// One two-dimensionally coded row while its mode codes are read: a0 is the position coding has
// reached, b1 the reference row's changing element change(bi - 1) (bi the next one).
struct TRow2D {
  uint8_t* row;
  int width;
  const std::vector<int32_t>* ref;  // the reference row's changing elements
  std::vector<int32_t> coded;       // this row's changing elements
  int64_t b1 = 0;
  size_t bi = 1;
  int64_t a0 = 0;
  bool black = false;
  bool decoded = false;      // a mode code has been decoded in this row
  bool ended = false;        // a run has been completed in this row
  bool restPainted = false;  // the row's end took a0's colour

  TRow2D(uint8_t* r, int w, const std::vector<int32_t>* reference) : row(r), width(w), ref(reference) {
    b1 = Change(0);
  }
  int64_t Change(size_t i) const { return i < ref->size() ? (*ref)[i] : width; }
  void EndRun(int64_t at) { coded.push_back(int32_t(std::clamp<int64_t>(at, 0, width))); }
  // Before the first run of the row is complete b1 is taken as it is, afterwards it is moved
  // past a0 two elements at a time (keeping its colour).
  void MoveB1() {
    if (!ended) return;
    while (b1 <= a0 && b1 < width) {
      b1 = Change(bi + 1);
      bi += 2;
    }
  }
  void Paint(int64_t from, int64_t to) {
    if (black) ClearBits(row, std::clamp<int64_t>(from, 0, width), std::clamp<int64_t>(to, 0, width));
  }

  void Pass() {
    decoded = true;
    MoveB1();
    const int64_t b2 = Change(bi);
    Paint(a0, b2);
    a0 = std::max(a0, b2);
    b1 = Change(bi + 1);
    bi += 2;
  }

  // Two runs, of a0's colour and of the other; kRunOk when both were read and painted.
  RunResult Horizontal(BitReader& br, const Tables& t, int64_t& eolStart) {
    decoded = true;
    int64_t r1 = 0, r2 = 0;
    RunResult res = ReadRun(br, black ? t.black : t.white, width, r1, eolStart);
    if (res == kRunOk) res = ReadRun(br, black ? t.white : t.black, width, r2, eolStart);
    if (res != kRunOk) return res;
    const int64_t a1 = std::min<int64_t>(a0 + r1, width);
    const int64_t a2 = std::min<int64_t>(a1 + r2, width);
    Paint(a0, a1);
    black = !black;
    Paint(a1, a2);
    black = !black;
    EndRun(a1);
    EndRun(a2);
    ended = true;
    a0 = a2;
    MoveB1();
    return kRunOk;
  }

  // A run ending offset pixels right of b1 (left when negative).
  void Vertical(int offset) {
    decoded = true;
    MoveB1();
    if (b1 + offset < a0) {
      // A change to the left of a0: the row cannot be followed; the rest stays white.
      if (black) EndRun(a0);
      restPainted = true;
      a0 = width;
      return;
    }
    const int64_t a1 = std::min<int64_t>(b1 + offset, width);
    Paint(a0, a1);
    EndRun(a1);
    ended = true;
    a0 = a1;
    black = !black;
    if (offset >= 0) {
      b1 = Change(bi);
      ++bi;
    } else {
      bi = bi > 0 ? bi - 1 : 0;
      b1 = bi > 0 ? Change(bi - 1) : 0;
    }
  }

  // The rest of the row takes a0's colour.
  void PaintRest() {
    Paint(a0, width);
    restPainted = true;
    a0 = width;
  }
};

// Skips a run of zero bits and the 1 after it (an end of line). False when the zeros ran to
// the end of the data, which leaves the reader at its end.
bool SkipEndOfLine(BitReader& br) {
  for (;;) {
    if (br.AtEnd()) break;
    const uint32_t z = br.Peek32();
    if (z) {
      br.Skip(__builtin_clz(z) + 1);
      break;
    }
    br.Skip(32);
  }
  if (br.pos > br.totalBits) {
    br.Seek(br.totalBits);
    return false;
  }
  return true;
}

// Keeps this row's changing elements for the next row only while they run left to right;
// otherwise the next row finds them from the pixels.
void KeepChanges(const std::vector<int32_t>& coded, int width, std::vector<int32_t>* referenceChanges) {
  if (!referenceChanges) return;
  const bool ordered = std::is_sorted(coded.begin(), coded.end());
  referenceChanges->clear();
  if (ordered) {
    referenceChanges->assign(coded.begin(), coded.end());
    referenceChanges->insert(referenceChanges->end(), 3, width);
  }
}

}  // namespace

int64_t DecodeCcitt2DRow(uint8_t* row, const uint8_t* data, int64_t dataBytes, bool eolRecognition,
                         int fillOrder, int64_t bitPosition, uint8_t* referenceRow, int width,
                         std::vector<int32_t>* referenceChanges) {
  if (width <= 0) return bitPosition;
  const size_t nbytes = size_t((int64_t(width) + 7) >> 3);
  const Tables& t = CodeTables();
  std::memset(row, 0xFF, nbytes);
  BitReader br(data, dataBytes, fillOrder, bitPosition);

  // The reference row's changing elements as its codes gave them: zero-length runs are kept,
  // since the encoder counted them when it chose b1 and b2. Without them, from the pixels.
  std::vector<int32_t> found;
  const std::vector<int32_t>* ref = referenceChanges;
  if (!ref || ref->empty()) {
    FindChanges(referenceRow, width, found);
    ref = &found;
  }
  TRow2D r(row, width, ref);
  while (r.a0 < width && !br.AtEnd()) {
    const ModeCode m = t.modes[br.Peek32() >> 25];
    int64_t eolStart = -1;
    switch (m.mode) {
      case kPass:
        br.Skip(m.len);
        r.Pass();
        continue;
      case kHorizontal: {
        br.Skip(m.len);
        const RunResult res = r.Horizontal(br, t, eolStart);
        if (res == kRunOk) continue;
        if (res == kRunEnd) br.Seek(br.totalBits);
        break;  // an end of line inside the row is handled below
      }
      case kV0: case kVR1: case kVR2: case kVR3: case kVL1: case kVL2: case kVL3: {
        static constexpr int kOffset[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
        br.Skip(m.len);
        r.Vertical(kOffset[m.mode]);
        continue;
      }
      case kExtension:
        // Uncompressed mode is not decoded: the row ends here.
        br.Skip(m.len + 3);
        r.PaintRest();
        continue;
      default:
        if (!eolRecognition) {
          br.Skip(1);
          continue;
        }
        eolStart = br.pos;
        if (!SkipEndOfLine(br)) continue;
        break;
    }
    // End of line.
    if (eolStart < 0) continue;
    if (!r.decoded) {
      if (br.AtEnd()) break;
      const int tag = int(br.Peek32() >> 31);
      br.Skip(1);
      if (tag == 1) {
        Decode1D(br, row, width, &r.coded);
        r.restPainted = true;
        break;
      }
      continue;
    }
    r.PaintRest();
    br.Seek(eolStart);  // the next row starts with this end of line
    break;
  }
  if (r.a0 < width && r.black && !r.restPainted) r.EndRun(r.a0);  // the data ended: the rest is white
  std::memcpy(referenceRow, row, nbytes);
  KeepChanges(r.coded, width, referenceChanges);
  return br.Clamped();
}

}  // namespace vantrel
