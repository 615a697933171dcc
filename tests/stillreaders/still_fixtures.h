// Builders of small PCX, DCX, TGA, PNM and WBMP files for the reader tests and the fuzz seeds,
// and helpers that run a reader on bytes and read back pixels.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/readers.h"

namespace vantrel::test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void AppendU16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void AppendU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------- PCX / DCX

struct PcxSpec {
  int width = 1, height = 1, bits = 8, planes = 1;
  int encoding = 1;         // 0 raw, 1 run-length
  int bytesPerLine = -1;    // -1: just enough for the width
  int hres = 300, vres = 300;
  int version = 5;
  std::array<uint8_t, 48> headerMap{};  // red, green, blue per entry
  Bytes map256;                         // 768 bytes appended (after 0x0C) when not empty
};

inline int PcxBytesPerLine(const PcxSpec& s) {
  return s.bytesPerLine >= 0 ? s.bytesPerLine : (s.width * s.bits + 7) / 8;
}

// Run-length codes one line on its own (runs never cross lines).
inline void PcxEncodeLine(Bytes& out, const uint8_t* line, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 192) {
      out.push_back(uint8_t(192 | run));
      out.push_back(line[i]);
    } else {
      out.push_back(line[i]);
    }
    i += run;
  }
}

// lines: height x planes lines of bytesPerLine bytes each, plane lines of a row in order.
inline Bytes MakePcx(const PcxSpec& s, const Bytes& lines) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = uint8_t(s.version);
  b[2] = uint8_t(s.encoding);
  b[3] = uint8_t(s.bits);
  PutU16(b, 4, 0);
  PutU16(b, 6, 0);
  PutU16(b, 8, s.width - 1);
  PutU16(b, 10, s.height - 1);
  PutU16(b, 12, s.hres);
  PutU16(b, 14, s.vres);
  std::memcpy(&b[16], s.headerMap.data(), 48);
  b[65] = uint8_t(s.planes);
  const int bpl = PcxBytesPerLine(s);
  PutU16(b, 66, bpl);
  PutU16(b, 68, 1);
  if (s.encoding == 1) {
    for (size_t off = 0; off + size_t(bpl) <= lines.size() && bpl > 0; off += size_t(bpl))
      PcxEncodeLine(b, lines.data() + off, size_t(bpl));
  } else {
    b.insert(b.end(), lines.begin(), lines.end());
  }
  if (!s.map256.empty()) {
    b.push_back(0x0C);
    b.insert(b.end(), s.map256.begin(), s.map256.end());
  }
  return b;
}

inline Bytes MakeDcx(const std::vector<Bytes>& pages) {
  Bytes b;
  AppendU32(b, 0x3ADE68B1);
  uint32_t offset = uint32_t(4 + 4 * (pages.size() + 1));
  for (const Bytes& p : pages) {
    AppendU32(b, offset);
    offset += uint32_t(p.size());
  }
  AppendU32(b, 0);
  for (const Bytes& p : pages) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// ---------------------------------------------------------------- TGA

struct TgaSpec {
  int type = 2, depth = 24, width = 1, height = 1, descriptor = 0;
  int mapType = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
  Bytes id;
  Bytes map;  // colour-map bytes as stored
};

inline Bytes MakeTga(const TgaSpec& s, const Bytes& data) {
  Bytes b(18, 0);
  b[0] = uint8_t(s.id.size());
  b[1] = uint8_t(s.mapType);
  b[2] = uint8_t(s.type);
  PutU16(b, 3, s.mapFirst);
  PutU16(b, 5, s.mapLength);
  b[7] = uint8_t(s.mapBits);
  PutU16(b, 12, s.width);
  PutU16(b, 14, s.height);
  b[16] = uint8_t(s.depth);
  b[17] = uint8_t(s.descriptor);
  b.insert(b.end(), s.id.begin(), s.id.end());
  b.insert(b.end(), s.map.begin(), s.map.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Run-length codes a sequence of pixel values of valueBytes each, runs crossing rows freely.
inline Bytes TgaRle(const Bytes& values, size_t valueBytes) {
  Bytes out;
  const size_t n = values.size() / valueBytes;
  auto same = [&](size_t a, size_t c) {
    return std::memcmp(&values[a * valueBytes], &values[c * valueBytes], valueBytes) == 0;
  };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), &values[i * valueBytes], &values[i * valueBytes] + valueBytes);
      i += run;
      continue;
    }
    size_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), &values[i * valueBytes], &values[(i + lit) * valueBytes]);
    i += lit;
  }
  return out;
}

// ---------------------------------------------------------------- WBMP

inline void AppendMultiByte(Bytes& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = uint8_t(v & 127);
    v >>= 7;
  } while (v != 0);
  for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(tmp[i] | (i > 0 ? 0x80 : 0)));
}

inline Bytes MakeWbmp(int width, int height, const Bytes& rows) {
  Bytes b;
  AppendMultiByte(b, 0);
  AppendMultiByte(b, 0);
  AppendMultiByte(b, uint32_t(width));
  AppendMultiByte(b, uint32_t(height));
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// ---------------------------------------------------------------- running readers

struct Decoded {
  TIEBitmap bitmap;
  TIOParamsVals params;
  std::unique_ptr<TIEMask> mask;
  bool aborted = false;
  TLoadOutcome outcome = TLoadOutcome::Done;
};

struct RunOptions {
  bool paramsOnly = false;
  bool withMask = true;
  int frameIndex = 0;
  bool native = false;
};

inline std::unique_ptr<Decoded> RunReader(TReadProc reader, const Bytes& bytes, RunOptions o = {}) {
  auto d = std::make_unique<Decoded>();
  d->params.FrameIndex = o.frameIndex;
  d->params.NativePixelFormat = o.native;
  TIEMemoryStream stream(bytes.data(), bytes.size());
  std::atomic<bool> aborting{false};
  ProgressRecord progress;
  progress.aborting = &aborting;
  reader(stream, d->bitmap, d->params, o.paramsOnly, progress, o.withMask ? &d->mask : nullptr);
  d->aborted = aborting.load();
  d->outcome = progress.Outcome();
  return d;
}

// A pixel as 0xRRGGBB for the formats the still readers produce.
inline uint32_t Rgb(const TIEBitmap& b, int x, int y) {
  const uint8_t* row = b.RowPointer(y);
  switch (b.PixelFormat()) {
    case ie1g: return (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
    case ie24RGB: return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    case ie16gray: return uint32_t(row[x * 2 + 1]) * 0x010101;
    case ieRGB48: return uint32_t(row[x * 6 + 1]) << 16 | uint32_t(row[x * 6 + 3]) << 8 | row[x * 6 + 5];
    default: return 0;
  }
}

inline uint32_t RgbOf(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// FNV-1a over the red, green, blue bytes of every pixel, top row first.
inline uint64_t PixelHash(const TIEBitmap& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint32_t c = Rgb(b, x, y);
      for (int s = 16; s >= 0; s -= 8) h = (h ^ ((c >> s) & 0xFF)) * 0x100000001b3ull;
    }
  return h;
}

// FNV-1a over the alpha bytes of a mask, top row first.
inline uint64_t MaskHash(const TIEMask& m) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) h = (h ^ m.RowPointer(y)[x]) * 0x100000001b3ull;
  return h;
}

}  // namespace vantrel::test
