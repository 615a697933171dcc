/*
 * Builds GIF files byte by byte, splits finished files into blocks, and decodes them with a plain
 * decoder of its own whose frames can be compared with another reader's. The GifBytes methods
 * append to one buffer, so they are called in file order: Header first, since it clears the buffer
 * and sets the table size that Image falls back on, then Control before the Image it applies to,
 * then Trailer. DecodeReferenceGif first collects every frame through Cursor and LzwDecode and
 * composes them on a canvas afterwards.
 */
#include "gif/gif_fixtures.h"

#include <algorithm>
#include <cstring>

namespace vantrel::test {

namespace {

int BitsFor(size_t entries) {
  // GIF tables hold a power of two entries, at least 2: 5 colours need 3 bits, and 0 or 1 colour
  // gives 1. A table must stay within 256 colours, as 9 bits would not fit the three-bit size
  // fields.
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

void PutTable(std::vector<uint8_t>& out, const std::vector<TBGR>& table, int bits) {
  for (int i = 0; i < (1 << bits); ++i) {
    // Missing entries are written as black, because a reader takes 1 << bits entries whatever the
    // caller supplied and would otherwise read the following block as colours.
    TBGR c = size_t(i) < table.size() ? table[size_t(i)] : TBGR{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
}

void PutU16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> UncompressedLzw(int codeSize, const std::vector<uint8_t>& indices) {
  // Every index is sent as a code of its own at one fixed width. With codeSize 2 the indices {1}
  // become the codes 4, 1, 5 of three bits each, packed low bits first into 4C 01, and the result
  // is 02 02 4C 01 00.
  const int clear = 1 << codeSize, end = clear + 1, width = codeSize + 1;
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= uint32_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(uint8_t(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  put(clear);
  int sinceClear = 0;
  for (uint8_t p : indices) {
    // A decoder adds a table entry for each code after the first and widens its codes when the
    // table fills the width. With codeSize 2 a third index would take its next entry to 8 and the
    // width to 4 bits, so a clear code goes out after two.
    if (sinceClear == clear - 2) {
      put(clear);
      sinceClear = 0;
    }
    put(p);
    ++sinceClear;
  }
  put(end);
  if (bits > 0) data.push_back(uint8_t(acc & 0xFF));
  std::vector<uint8_t> out{uint8_t(codeSize)};
  for (size_t pos = 0; pos < data.size(); pos += 255) {
    size_t n = std::min<size_t>(255, data.size() - pos);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + ptrdiff_t(pos), data.begin() + ptrdiff_t(pos + n));
  }
  out.push_back(0);
  return out;
}

GifBytes& GifBytes::Header(int w, int h, const std::vector<TBGR>& global, uint8_t background, const char* version,
                           int tableBits) {
  bytes_.assign(version, version + 6);
  PutU16(bytes_, w);
  PutU16(bytes_, h);
  if (!global.empty()) {
    globalBits_ = BitsFor(global.size());
    // Bits 0 to 2 hold the table's bits less one, bits 4 to 6 the colour resolution, and bit 7
    // says that a table follows: 256 colours give F7.
    bytes_.push_back(uint8_t(0x80 | ((globalBits_ - 1) << 4) | (globalBits_ - 1)));
  } else {
    globalBits_ = 0;
    bytes_.push_back(uint8_t(tableBits > 0 ? tableBits - 1 : 0));
  }
  bytes_.push_back(background);
  bytes_.push_back(0);
  if (!global.empty()) PutTable(bytes_, global, globalBits_);
  return *this;
}

GifBytes& GifBytes::Control(int disposal, bool transparent, uint8_t transparentIndex, uint16_t delay) {
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, uint8_t((disposal << 2) | (transparent ? 1 : 0))});
  PutU16(bytes_, delay);
  bytes_.insert(bytes_.end(), {transparentIndex, 0});
  return *this;
}

GifBytes& GifBytes::Image(int left, int top, int w, int h, const std::vector<uint8_t>& indices,
                          const std::vector<TBGR>& local, int codeSize, bool interlacedFlag) {
  bytes_.push_back(0x2C);
  PutU16(bytes_, left);
  PutU16(bytes_, top);
  PutU16(bytes_, w);
  PutU16(bytes_, h);
  int bits = globalBits_ > 0 ? globalBits_ : 2;
  // Only the flag is set here. The indices are stored in the order given, so for an interlaced
  // image the caller passes the rows in interlaced order.
  uint8_t packed = interlacedFlag ? 0x40 : 0;
  if (!local.empty()) {
    bits = BitsFor(local.size());
    packed |= uint8_t(0x80 | (bits - 1));
  }
  bytes_.push_back(packed);
  if (!local.empty()) PutTable(bytes_, local, bits);
  // LZW code sizes start at 2, even for a table of two colours. A codeSize above 0 overrides the
  // size derived from the table, and the number of indices is not checked against w x h.
  const std::vector<uint8_t> data = UncompressedLzw(codeSize > 0 ? codeSize : std::max(2, bits), indices);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

GifBytes& GifBytes::Comment(const std::vector<std::string>& subBlocks) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  for (const std::string& s : subBlocks) {
    // The length is one byte and 0 ends the list, so each string needs 1 to 255 characters, or the
    // block structure breaks.
    bytes_.push_back(uint8_t(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  bytes_.push_back(0);
  return *this;
}

GifBytes& GifBytes::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

GifBytes& GifBytes::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

std::unique_ptr<TIEBitmap> MakePhoto(int w, int h, uint32_t seed) {
  return MakeRgb(w, h, [=](int x, int y) {
    // The noise depends on position and seed alone, so equal arguments give the same picture. The
    // unsigned products wrap, which is well defined, and the lowest five bits become an offset
    // from -16 to 15.
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    const int noise = int(v & 31) - 16;
    auto clamp = [](int c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
    return TBGR{clamp(x * 255 / std::max(w - 1, 1) + noise), clamp(y * 255 / std::max(h - 1, 1) + noise / 2),
                clamp(((x + y) * 97) % 256 - noise)};
  });
}

std::vector<GifBlock> WalkGif(const std::vector<uint8_t>& f) {
  std::vector<GifBlock> out;
  if (f.size() < 13) return {{'?'}};
  GifBlock h{'H'};
  h.width = f[6] | (f[7] << 8);
  h.height = f[8] | (f[9] << 8);
  h.tableEntries = (f[10] & 0x80) ? 1 << ((f[10] & 7) + 1) : 0;
  h.size = 13 + size_t(h.tableEntries) * 3;
  out.push_back(h);
  size_t pos = h.size;
  // Returns the position after the zero-length block, or 0 when the file ends before it. 0 can
  // stand for failure because real positions lie past the header.
  auto subBlocks = [&](size_t p, std::vector<uint8_t>* body) -> size_t {
    while (p < f.size() && f[p] != 0) {
      if (body) body->insert(body->end(), f.begin() + ptrdiff_t(p + 1), f.begin() + ptrdiff_t(std::min(f.size(), p + 1 + f[p])));
      p += size_t(f[p]) + 1;
    }
    return p < f.size() ? p + 1 : 0;
  };
  while (pos < f.size()) {
    GifBlock b{'?'};
    b.offset = pos;
    size_t end = 0;
    if (f[pos] == 0x3B) {
      b.kind = 'T';
      end = pos + 1;
    } else if (f[pos] == 0x21 && pos + 1 < f.size()) {
      const uint8_t label = f[pos + 1];
      b.kind = label == 0xF9 ? 'G' : label == 0xFE ? 'C' : label == 0xFF ? 'X' : 'X';
      end = subBlocks(pos + 2, &b.body);
      if (label == 0xFF && b.body.size() >= 11 && std::memcmp(b.body.data(), "NETSCAPE2.0", 11) == 0) b.kind = 'L';
    } else if (f[pos] == 0x2C && pos + 10 <= f.size()) {
      b.kind = 'I';
      b.left = f[pos + 1] | (f[pos + 2] << 8);
      b.top = f[pos + 3] | (f[pos + 4] << 8);
      b.width = f[pos + 5] | (f[pos + 6] << 8);
      b.height = f[pos + 7] | (f[pos + 8] << 8);
      b.tableEntries = (f[pos + 9] & 0x80) ? 1 << ((f[pos + 9] & 7) + 1) : 0;
      size_t data = pos + 10 + size_t(b.tableEntries) * 3;
      end = data < f.size() ? subBlocks(data + 1, nullptr) : 0;
    }
    // A damaged or unknown block is reported by its offset alone and ends the walk, since the
    // start of the next block is no longer known.
    if (end == 0 || b.kind == '?') {
      out.push_back(GifBlock{'?', pos});
      break;
    }
    b.size = end - pos;
    out.push_back(b);
    if (b.kind == 'T') break;
    pos = end;
  }
  return out;
}

std::string BlockKinds(const std::vector<GifBlock>& blocks) {
  std::string s;
  for (const GifBlock& b : blocks) {
    if (!s.empty()) s += ' ';
    s += b.kind;
  }
  return s;
}

// ---- reference decoder ----

namespace {

struct Cursor {
  const std::vector<uint8_t>& d;
  size_t pos = 0;
  bool has(size_t n) const { return pos + n <= d.size(); }
  // Past the end this gives 0 and stays put, so a truncated file yields zeros rather than a read
  // outside the data.
  uint8_t u8() { return has(1) ? d[pos++] : 0; }
  int u16() {
    // Two statements fix the order of the reads: within one expression the high byte could be read
    // first.
    int lo = u8();
    return lo | (u8() << 8);
  }
};

std::vector<TBGR> ReadTable(Cursor& c, int bits) {
  std::vector<TBGR> t(size_t(1) << bits);
  for (auto& e : t) {
    uint8_t r = c.u8(), g = c.u8(), b = c.u8();
    e = TBGR{b, g, r};
  }
  return t;
}

std::vector<uint8_t> SubBlockData(Cursor& c) {
  std::vector<uint8_t> out;
  while (c.has(1)) {
    int n = c.u8();
    if (n == 0) break;
    for (int i = 0; i < n && c.has(1); ++i) out.push_back(c.u8());
  }
  return out;
}

// A textbook GIF LZW decoder (codes after a full table are accepted without a clear code).
std::vector<uint8_t> LzwDecode(const std::vector<uint8_t>& data, int m, int w, int h, bool interlaced) {
  std::vector<uint8_t> pixels(size_t(w) * size_t(h), 0);
  if (m < 2 || m > 9) return pixels;
  std::vector<uint8_t> seq;
  seq.reserve(pixels.size());
  const int clear = 1 << m, end = clear + 1;
  int width = m + 1, next = clear + 2, prev = -1;
  std::vector<int> prefix(4096, -1);
  std::vector<uint8_t> suffix(4096, 0);
  for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
  size_t bitPos = 0;
  auto readCode = [&](int& code) {
    if (bitPos + size_t(width) > data.size() * 8) return false;
    code = 0;
    for (int b = 0; b < width; ++b, ++bitPos)
      if (data[bitPos / 8] & (1 << (bitPos % 8))) code |= 1 << b;
    return true;
  };
  auto firstOf = [&](int code) {
    while (code >= clear) code = prefix[size_t(code)];
    return uint8_t(code);
  };
  auto emit = [&](int code) {
    std::vector<uint8_t> st;
    while (code >= clear) {
      st.push_back(suffix[size_t(code)]);
      code = prefix[size_t(code)];
    }
    st.push_back(uint8_t(code));
    seq.insert(seq.end(), st.rbegin(), st.rend());
  };
  int code;
  while (seq.size() < pixels.size() && readCode(code)) {
    if (code == clear) {
      width = m + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) break;
    // Right after a clear code there is no previous string to extend, so the code must be a plain
    // index and adds no entry.
    if (prev < 0) {
      if (code >= clear) break;
      emit(code);
      prev = code;
      continue;
    }
    uint8_t first;
    if (code < next) {
      first = firstOf(code);
    } else if (code == next) {
      // The code names the entry about to be made, which is the previous string plus its own first
      // index. With m 2, the codes 4, 1, 6 decode to 1, 1, 1.
      first = firstOf(prev);
    } else {
      break;
    }
    if (next < 4096) {
      prefix[size_t(next)] = prev;
      suffix[size_t(next)] = first;
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    // Comes after the entry is stored, as code may be that very entry.
    emit(code);
    prev = code;
  }
  // Rows in file order, mapped to picture rows.
  std::vector<int> rows;
  if (interlaced) {
    // Eight rows arrive in the order 0, 4, 2, 6, 1, 3, 5, 7.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = starts[p]; y < h; y += steps[p]) rows.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) rows.push_back(y);
  }
  // The last string can run past the picture, and broken data can end early: extra indices are
  // dropped, missing ones stay 0.
  const size_t n = std::min(seq.size(), pixels.size());
  for (size_t i = 0; i < n; ++i) pixels[size_t(rows[i / size_t(w)]) * size_t(w) + i % size_t(w)] = seq[i];
  return pixels;
}

struct RawFrame {
  int left, top, w, h;
  int disposal = 0;
  bool transparent = false;
  uint8_t transIndex = 0;
  std::vector<TBGR> palette;  // 256 entries, black beyond the file's table
  std::vector<uint8_t> idx;
};

}  // namespace

// Composition rules (those of a standard viewer, with the reader's canvas sizing):
// - the canvas starts at the larger of the logical screen and the first frame, transparent;
//   it grows (top-left anchored) when a later frame is larger, the new area opaque
//   background colour;
// - before a frame is drawn, the previous frame's clipped rectangle is cleared to transparent
//   for disposal 2 and restored to what it held before that frame for disposal 3;
// - a frame's pixels replace the canvas except those of its transparent index.
ReferenceGif DecodeReferenceGif(const std::vector<uint8_t>& file, int keepFirst) {
  ReferenceGif out;
  Cursor c{file};
  if (file.size() < 13 || std::memcmp(file.data(), "GIF", 3) != 0) return out;
  c.pos = 6;
  out.screenWidth = c.u16();
  out.screenHeight = c.u16();
  const uint8_t packed = c.u8();
  const uint8_t bgIndex = c.u8();
  c.u8();
  std::vector<TBGR> global;
  if (packed & 0x80) global = ReadTable(c, (packed & 7) + 1);
  TBGR background = bgIndex < global.size() ? global[bgIndex] : TBGR{};
  std::vector<RawFrame> frames;
  int disposal = 0;
  bool transparent = false;
  uint8_t transIndex = 0;
  while (c.has(1)) {
    uint8_t b = c.u8();
    if (b == 0x3B) break;
    if (b == 0x21) {
      uint8_t label = c.u8();
      std::vector<uint8_t> body = SubBlockData(c);
      if (label == 0xF9 && body.size() >= 4) {
        disposal = (body[0] >> 2) & 7;
        transparent = body[0] & 1;
        transIndex = body[3];
      }
      continue;
    }
    if (b != 0x2C) continue;
    RawFrame f;
    f.left = c.u16();
    f.top = c.u16();
    f.w = c.u16();
    f.h = c.u16();
    uint8_t fp = c.u8();
    std::vector<TBGR> table = global;
    if (fp & 0x80) table = ReadTable(c, (fp & 7) + 1);
    f.palette.assign(256, TBGR{});
    std::copy_n(table.begin(), std::min<size_t>(table.size(), 256), f.palette.begin());
    const int m = c.u8();
    std::vector<uint8_t> data = SubBlockData(c);
    f.idx = LzwDecode(data, m, f.w, f.h, fp & 0x40);
    f.disposal = disposal;
    f.transparent = transparent;
    f.transIndex = transIndex;
    // A control block holds for one image only. Without the reset, a following image that has none
    // would inherit this one's disposal and transparency.
    disposal = 0;
    transparent = false;
    transIndex = 0;
    frames.push_back(std::move(f));
  }
  out.frameCount = int(frames.size());
  out.ok = true;
  // A lone frame is returned uncomposed: it has its own size, not the logical screen's, and its
  // left and top are not applied.
  if (frames.size() == 1) {
    const RawFrame& f = frames[0];
    RgbaImage img{f.w, f.h, std::vector<TBGR>(size_t(f.w) * size_t(f.h)), std::vector<uint8_t>(size_t(f.w) * size_t(f.h))};
    for (size_t i = 0; i < f.idx.size(); ++i) {
      img.color[i] = f.palette[f.idx[i]];
      img.alpha[i] = f.transparent && f.idx[i] == f.transIndex ? 0 : 255;
    }
    out.frames.push_back(std::move(img));
    return out;
  }
  RgbaImage canvas;
  struct {
    int x = 0, y = 0, w = 0, h = 0;
  } prev;
  int prevDisposal = 0;
  RgbaImage saved;
  for (const RawFrame& f : frames) {
    // The previous frame is disposed of only when the next one comes, so the copy kept for it
    // shows it as drawn.
    if (canvas.width > 0 && prev.w > 0) {
      for (int y = prev.y; y < prev.y + prev.h; ++y)
        for (int x = prev.x; x < prev.x + prev.w; ++x) {
          if (prevDisposal == 2) {
            canvas.alphaAt(x, y) = 0;
            canvas.at(x, y) = background;
          } else if (prevDisposal == 3) {
            canvas.at(x, y) = saved.at(x, y);
            canvas.alphaAt(x, y) = saved.alphaAt(x, y);
          }
        }
    }
    const int needW = std::max({out.screenWidth, f.w, 1}), needH = std::max({out.screenHeight, f.h, 1});
    if (canvas.width == 0) {
      canvas = RgbaImage{needW, needH, std::vector<TBGR>(size_t(needW) * size_t(needH), background),
                         std::vector<uint8_t>(size_t(needW) * size_t(needH), 0)};
    } else if (needW > canvas.width || needH > canvas.height) {
      const int w = std::max(needW, canvas.width), h = std::max(needH, canvas.height);
      RgbaImage grown{w, h, std::vector<TBGR>(size_t(w) * size_t(h), background), std::vector<uint8_t>(size_t(w) * size_t(h), 255)};
      for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
          grown.at(x, y) = canvas.at(x, y);
          grown.alphaAt(x, y) = canvas.alphaAt(x, y);
        }
      canvas = std::move(grown);
    }
    // Taken after disposal and growth but before drawing, so it holds what disposal 3 brings back
    // and still has the canvas's size when that happens.
    saved = canvas;
    const int x1 = std::clamp(f.left, 0, canvas.width), y1 = std::clamp(f.top, 0, canvas.height);
    const int x2 = std::clamp(f.left + f.w, 0, canvas.width), y2 = std::clamp(f.top + f.h, 0, canvas.height);
    prev = {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
    if (prev.w == 0 || prev.h == 0) prev = {0, 0, 0, 0};
    prevDisposal = f.disposal;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        uint8_t i = f.idx[size_t(y - f.top) * size_t(f.w) + size_t(x - f.left)];
        if (f.transparent && i == f.transIndex) continue;
        canvas.at(x, y) = f.palette[i];
        canvas.alphaAt(x, y) = 255;
      }
    const bool last = out.frames.size() + 1 == frames.size();
    // Frames that are not kept leave an empty image, so positions still match frame numbers. With
    // keepFirst 2 and five frames, 0, 1 and 4 hold pixels.
    out.frames.push_back(int(out.frames.size()) < keepFirst || last ? canvas : RgbaImage{});
  }
  return out;
}

RgbaImage FromBitmap(TIEBitmap& image) {
  RgbaImage img{image.Width(), image.Height(), std::vector<TBGR>(size_t(image.Width()) * size_t(image.Height())),
                std::vector<uint8_t>(size_t(image.Width()) * size_t(image.Height()), 255)};
  // Alpha starts at 255 above, so a bitmap without an alpha plane counts as opaque.
  const bool alpha = image.HasAlphaPlane();
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      img.at(x, y) = image.ColorAt(x, y);
      if (alpha) img.alphaAt(x, y) = image.AlphaAt(x, y);
    }
  return img;
}

}  // namespace vantrel::test
