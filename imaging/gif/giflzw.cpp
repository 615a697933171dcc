// GIF LZW coder. The encoder hashes (prefix, pixel) pairs into a 5003-slot open-addressing
// table and emits 254-byte sub-blocks; the decoder collects all sub-blocks first and then
// decodes from memory by walking the code table straight into the caller's block.
#include "imaging/gif/giflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/stream.h"

namespace vantrel {

TGifDecoderProc DefaultGifDecoder = LzwDecodeImage;
TGifEncoderProc DefaultGifEncoder = LzwEncodeImage;

namespace {

constexpr int kMaxWidth = 12;
constexpr unsigned kTableSize = 1u << kMaxWidth;  // 4096 codes

// ---------------------------------------------------------------------------------------------
// Decoder

// Spare zero bytes after the collected data, so that a code can always be fetched with one
// 32-bit load.
constexpr size_t kDataPad = 4;

// Appends the data of every sub-block from the stream's position up to the terminator (or the
// end of the stream) and leaves the stream right after what it consumed. The stream is read in
// chunks, so the position is put back explicitly at the end.
void CollectSubBlocks(TIEStream& stream, std::vector<uint8_t>& data) {
  const int64_t begin = stream.Position();
  const int64_t remaining = std::max<int64_t>(0, stream.Size() - begin);
  data.reserve(size_t(std::min<int64_t>(remaining, int64_t(1) << 24)) + kDataPad);

  uint8_t chunk[16384];
  int64_t chunkLen = 0;
  int64_t chunkPos = 0;
  int64_t consumed = 0;
  auto refill = [&]() {
    chunkLen = std::max<int64_t>(0, stream.Read(chunk, int64_t(sizeof chunk)));
    chunkPos = 0;
    return chunkLen > 0;
  };

  for (bool more = true; more;) {
    if (chunkPos == chunkLen && !refill()) break;
    int64_t need = chunk[chunkPos++];
    ++consumed;
    if (need == 0) break;
    while (need > 0) {
      if (chunkPos == chunkLen && !refill()) {
        more = false;
        break;
      }
      const int64_t n = std::min(need, chunkLen - chunkPos);
      data.insert(data.end(), chunk + chunkPos, chunk + chunkPos + n);
      chunkPos += n;
      consumed += n;
      need -= n;
    }
  }
  stream.SetPosition(begin + consumed);
}

// Where decoded pixels go: a contiguous run of the block (the whole block without interlace,
// one row with it). Once the last row is full, everything further is dropped.
class PixelSink {
 public:
  PixelSink(uint8_t* pixels, int height, int width, bool interlaced)
      : base_(pixels), width_(width), height_(height), interlaced_(interlaced) {
    if (pixels == nullptr || width <= 0 || height <= 0) return;  // nothing may be written
    seg_ = base_;
    left_ = interlaced ? int64_t(width) : int64_t(width) * int64_t(height);
  }

  // Room in the current run; 0 once the block is complete.
  int64_t Left() const { return left_; }
  // Reserves n <= Left() bytes of the current run and returns where they go.
  uint8_t* Take(int64_t n) {
    uint8_t* p = seg_;
    seg_ += n;
    left_ -= n;
    if (left_ == 0) NextRun();
    return p;
  }
  // Places n pixels that may span runs; what does not fit in the block is dropped.
  void Put(const uint8_t* src, int64_t n) {
    while (n > 0 && left_ > 0) {
      const int64_t k = std::min(n, left_);
      std::memcpy(Take(k), src, size_t(k));
      src += k;
      n -= k;
    }
  }

 private:
  void NextRun() {
    if (!interlaced_) return;  // the single run covered the whole block
    row_ += step_;
    while (row_ >= height_) {
      // The fourth pass (odd rows) is the last: surplus pixels after it are dropped rather
      // than wrapping round to row 0 and overwriting what was decoded.
      if (pass_ == 3) return;
      if (pass_ > 0) step_ /= 2;
      ++pass_;
      row_ = step_ / 2;
    }
    seg_ = base_ + row_ * int64_t(width_);
    left_ = width_;
  }

  uint8_t* base_;
  int width_;
  int height_;
  bool interlaced_;
  uint8_t* seg_ = nullptr;
  int64_t left_ = 0;
  int64_t row_ = 0;
  int pass_ = 0;
  int64_t step_ = 8;
};

struct DecoderTables {
  // Per code: prefix code in the low 16 bits, last pixel in bits 16..23.
  uint32_t link[kTableSize];
  uint16_t length[kTableSize];
  uint8_t first[kTableSize];
  uint8_t stack[kTableSize];
};

// Decodes the collected data (followed by kDataPad zero bytes) into the sink. Returns false
// for the failures that the caller signals by restoring the stream position.
bool DecodeCodes(const uint8_t* data, size_t count, int minCodeSize, PixelSink& sink, DecoderTables& t) {
  const uint64_t totalBits = uint64_t(count) * 8;
  uint64_t bitPos = 0;
  auto haveCode = [&](unsigned width) { return totalBits - bitPos >= width; };
  auto readCode = [&](unsigned width) {
    const uint8_t* p = data + (bitPos >> 3);
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    const unsigned code = (v >> (bitPos & 7)) & ((1u << width) - 1);
    bitPos += width;
    return code;
  };
  // Bytes of which not a single bit has been used yet.
  auto bytesUnloaded = [&]() { return uint64_t(count) > (bitPos + 7) / 8; };

  const unsigned clearCode = 1u << minCodeSize;
  const unsigned endCode = clearCode + 1;
  for (unsigned r = 0; r < clearCode; ++r) {
    t.link[r] = (r & 0xFFu) << 16;
    t.length[r] = 1;
    t.first[r] = uint8_t(r);
  }
  // The clear and end codes never appear in a chain; give them harmless entries anyway.
  t.link[clearCode] = t.link[endCode] = 0;
  t.length[clearCode] = t.length[endCode] = 1;
  t.first[clearCode] = t.first[endCode] = 0;

  // The state before a first clear code is the state a clear code sets.
  unsigned width = unsigned(minCodeSize) + 1;
  unsigned nextCode = endCode + 1;
  unsigned limit = 1u << width;
  bool tableFull = false;
  unsigned prev = 0;

  // Writes the string of code c (its length is known) into the block.
  auto emit = [&](unsigned c) {
    const unsigned len = t.length[c];
    if (len <= sink.Left()) {
      uint8_t* out = sink.Take(len);
      for (unsigned i = len - 1; i > 0; --i) {
        const uint32_t e = t.link[c];
        out[i] = uint8_t(e >> 16);
        c = e & 0xFFFFu;
      }
      out[0] = t.first[c];
    } else if (sink.Left() > 0) {
      for (unsigned i = len - 1; i > 0; --i) {
        const uint32_t e = t.link[c];
        t.stack[i] = uint8_t(e >> 16);
        c = e & 0xFFFFu;
      }
      t.stack[0] = t.first[c];
      sink.Put(t.stack, len);
    }
  };
  // A full table takes no more entries: coding may go on without a clear code (a deferred
  // clear), every code then standing for an existing entry.
  auto addEntry = [&](unsigned prefix, uint8_t pixel) {
    if (tableFull) return;
    t.link[nextCode] = prefix | (uint32_t(pixel) << 16);
    t.length[nextCode] = uint16_t(t.length[prefix] + 1);
    t.first[nextCode] = t.first[prefix];
    if (++nextCode == limit) {
      if (width < unsigned(kMaxWidth)) {
        ++width;
        limit <<= 1;
      } else {
        tableFull = true;
      }
    }
  };

  if (!haveCode(width)) return true;
  unsigned code = readCode(width);
  while (code != endCode) {
    if (code == clearCode) {
      width = unsigned(minCodeSize) + 1;
      nextCode = endCode + 1;
      limit = 1u << width;
      tableFull = false;
      do {
        if (!haveCode(width)) return true;
        code = readCode(width);
      } while (code == clearCode);
      if (code == endCode) return !bytesUnloaded();
      if (code >= nextCode) code = 0;
      prev = code;
      emit(code);
    } else if (code < nextCode) {
      addEntry(prev, t.first[code]);
      prev = code;
      emit(code);
    } else if (code == nextCode && !tableFull) {
      addEntry(prev, t.first[prev]);
      prev = code;
      emit(code);
    } else {
      return false;
    }
    if (!haveCode(width)) return true;
    code = readCode(width);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Encoder

constexpr int kHashSize = 5003;
constexpr int kHashShift = 4;
constexpr int kSubBlock = 254;
constexpr int kRawBlocks = 64;
constexpr int kRawCapacity = kSubBlock * kRawBlocks;

// The whole working state of one encoding, allocated once per call.
class LzwEncoder {
 public:
  LzwEncoder(TIEStream& stream, int codeSize) : stream_(stream) {
    initWidth_ = unsigned(codeSize) + 1;
    clearCode_ = 1u << codeSize;
    endCode_ = clearCode_ + 1;
    pixelMask_ = clearCode_ - 1;
    st_.width = initWidth_;
    st_.maxCode = (1u << initWidth_) - 1;
    st_.freeCode = clearCode_ + 2;
  }

  void Begin(unsigned firstPixel) {
    st_.ent = firstPixel & pixelMask_;
    ClearHash();
    Output(st_, clearCode_);
  }

  // Codes n further pixels. The state lives in a local copy so that it stays in registers.
  void Run(const uint8_t* px, int64_t n) {
    State st = st_;
    unsigned ent = st.ent;
    const unsigned mask = pixelMask_;
    for (int64_t j = 0; j < n; ++j) {
      const unsigned p = px[j] & mask;
      const int32_t k = int32_t((p << 12) + ent);
      int i = int((p << kHashShift) ^ ent);
      int32_t found = key_[i];
      if (found == k) {
        ent = code_[i];
        continue;
      }
      if (found >= 0) {
        const int d = i == 0 ? 1 : kHashSize - i;
        // Four probe slots at a time: the probe stops at the key, an empty slot or a slot
        // holding key 0, and picking the first such slot avoids a hard-to-predict branch per step.
        for (;;) {
          int at[4];
          unsigned stop = 0;
          for (int s = 0; s < 4; ++s) {
            i -= d;
            i += (i >> 31) & kHashSize;  // wrap below 0
            at[s] = i;
            const int32_t f = key_[i];
            stop |= unsigned(f == k || f <= 0) << s;
          }
          if (stop != 0) {
            i = at[__builtin_ctz(stop)];
            found = key_[i];
            break;
          }
        }
        if (found == k) {
          ent = code_[i];
          continue;
        }
      }
      Output(st, ent);
      ent = p;
      if (st.freeCode < kTableSize) {
        code_[i] = uint16_t(st.freeCode++);
        key_[i] = k;
      } else {
        ClearHash();
        st.freeCode = clearCode_ + 2;
        st.clearPending = true;
        Output(st, clearCode_);
      }
    }
    st.ent = ent;
    st_ = st;
  }

  // Codes the pending prefix and the end code, then writes the last sub-block and the terminator.
  void Finish(bool havePixels) {
    if (havePixels) Output(st_, st_.ent);
    Output(st_, endCode_);
    while (st_.bits > 0) {
      raw_[st_.rawFill++] = uint8_t(st_.acc);
      st_.acc >>= 8;
      st_.bits = st_.bits > 8 ? st_.bits - 8 : 0;
    }
    WriteBlocks(true);
  }

 private:
  struct State {
    unsigned ent = 0;
    unsigned width = 0;
    unsigned maxCode = 0;
    unsigned freeCode = 0;
    bool clearPending = false;
    uint64_t acc = 0;  // pending bits, least significant first
    unsigned bits = 0;
    size_t rawFill = 0;  // coded bytes not yet framed
  };

  void ClearHash() { std::fill(std::begin(key_), std::end(key_), -1); }

  inline void Output(State& st, unsigned x) {
    st.acc |= uint64_t(x) << st.bits;
    st.bits += st.width;
    // Whole bytes leave in groups of four; the byte sequence is the same as one at a time.
    if (st.bits >= 32) {
      uint8_t* o = raw_ + st.rawFill;
      o[0] = uint8_t(st.acc);
      o[1] = uint8_t(st.acc >> 8);
      o[2] = uint8_t(st.acc >> 16);
      o[3] = uint8_t(st.acc >> 24);
      st.rawFill += 4;
      st.acc >>= 32;
      st.bits -= 32;
      if (st.rawFill >= size_t(kRawCapacity)) {
        st_.rawFill = st.rawFill;
        WriteBlocks(false);
        st.rawFill = st_.rawFill;
      }
    }
    if (st.freeCode > st.maxCode || st.clearPending) {
      if (st.clearPending) {
        st.width = initWidth_;
        st.maxCode = (1u << st.width) - 1;
        st.clearPending = false;
      } else {
        ++st.width;
        st.maxCode = st.width == unsigned(kMaxWidth) ? kTableSize : (1u << st.width) - 1;
      }
    }
  }

  // Frames the collected bytes (st_.rawFill of them) as 254-byte sub-blocks and writes them;
  // without `last` a partial block stays behind for more data, with it the partial block and
  // the terminator are written.
  [[gnu::noinline]] void WriteBlocks(bool last) {
    const size_t fill = st_.rawFill;
    size_t out = 0;
    size_t off = 0;
    while (fill - off >= size_t(kSubBlock)) {
      framed_[out++] = uint8_t(kSubBlock);
      std::memcpy(framed_ + out, raw_ + off, kSubBlock);
      out += kSubBlock;
      off += kSubBlock;
    }
    if (last) {
      const size_t rest = fill - off;
      if (rest > 0) {
        framed_[out++] = uint8_t(rest);
        std::memcpy(framed_ + out, raw_ + off, rest);
        out += rest;
        off += rest;
      }
      framed_[out++] = 0;
    }
    std::memmove(raw_, raw_ + off, fill - off);
    st_.rawFill = fill - off;
    stream_.Write(framed_, int64_t(out));
  }

  TIEStream& stream_;
  unsigned initWidth_, clearCode_, endCode_, pixelMask_;
  State st_;
  int32_t key_[kHashSize];
  uint16_t code_[kHashSize];
  uint8_t raw_[kRawCapacity + 16];
  uint8_t framed_[(kSubBlock + 1) * (kRawBlocks + 2) + 1];
};

}  // namespace

void LzwDecodeImage(TIEStream& stream, int height, int width, bool interlaced, uint8_t* pixels) {
  const int64_t start = stream.Position();
  uint8_t codeSize = 0;
  if (stream.Read(&codeSize, 1) != 1 || codeSize < 2 || codeSize > 9) {
    stream.SetPosition(start);
    return;
  }
  std::vector<uint8_t> data;
  CollectSubBlocks(stream, data);
  if (data.empty()) return;
  const size_t count = data.size();
  data.resize(count + kDataPad, 0);

  PixelSink sink(pixels, height, width, interlaced);
  auto tables = std::make_unique<DecoderTables>();
  if (!DecodeCodes(data.data(), count, codeSize, sink, *tables)) stream.SetPosition(start);
}

void LzwEncodeImage(TIEStream& stream, int height, int width, bool interlaced, const uint8_t* pixels,
                    int bitsPerPixel) {
  const int codeSize = bitsPerPixel <= 1 ? 2 : std::min(bitsPerPixel, 8);
  const uint8_t sizeByte = uint8_t(codeSize);
  stream.Write(&sizeByte, 1);

  auto enc = std::make_unique<LzwEncoder>(stream, codeSize);
  const bool empty = pixels == nullptr || width <= 0 || height <= 0;
  if (empty) {
    enc->Begin(0);
    enc->Finish(false);
    return;
  }
  const int64_t w = width;
  enc->Begin(pixels[0]);
  if (!interlaced) {
    enc->Run(pixels + 1, w * height - 1);
  } else {
    // Row 0 opens the first pass; its first pixel is already the current prefix.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int64_t row = kStart[pass]; row < height; row += kStep[pass]) {
        if (row == 0)
          enc->Run(pixels + 1, w - 1);
        else
          enc->Run(pixels + row * w, w);
      }
    }
  }
  enc->Finish(true);
}

}  // namespace vantrel
