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
  auto addEntry = [&](unsigned prefix, uint8_t pixel) {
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
    } else if (code == nextCode) {
      addEntry(prev, t.first[prev]);
      prev = code;
      emit(code);
    } else {
      return false;
    }
    if (!haveCode(width)) return true;
    code = readCode(width);
    if (tableFull && code != clearCode) return !bytesUnloaded();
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
    width_ = initWidth_;
    maxCode_ = (1u << width_) - 1;
    clearCode_ = 1u << codeSize;
    endCode_ = clearCode_ + 1;
    freeCode_ = clearCode_ + 2;
    pixelMask_ = clearCode_ - 1;
  }

  void Begin(unsigned firstPixel) {
    ent_ = firstPixel & pixelMask_;
    ClearHash();
    Output(clearCode_);
  }

  // Codes n further pixels.
  void Run(const uint8_t* px, int64_t n) {
    unsigned ent = ent_;
    for (int64_t j = 0; j < n; ++j) {
      const unsigned p = px[j] & pixelMask_;
      const int32_t k = int32_t((p << 12) + ent);
      int i = int((p << kHashShift) ^ ent);
      if (key_[i] == k) {
        ent = code_[i];
        continue;
      }
      if (key_[i] >= 0) {
        const int d = i == 0 ? 1 : kHashSize - i;
        bool hit = false;
        do {
          i -= d;
          if (i < 0) i += kHashSize;
          if (key_[i] == k) {
            hit = true;
            break;
          }
        } while (key_[i] > 0);  // a slot holding key 0 ends the probe like an empty one
        if (hit) {
          ent = code_[i];
          continue;
        }
      }
      Output(ent);
      ent = p;
      if (freeCode_ < kTableSize) {
        code_[i] = uint16_t(freeCode_++);
        key_[i] = k;
      } else {
        ClearHash();
        freeCode_ = clearCode_ + 2;
        clearPending_ = true;
        Output(clearCode_);
      }
    }
    ent_ = ent;
  }

  // Codes the pending prefix and the end code, then writes the last sub-block and the terminator.
  void Finish(bool havePixels) {
    if (havePixels) Output(ent_);
    Output(endCode_);
    while (bits_ > 0) {
      raw_[rawFill_++] = uint8_t(acc_);
      acc_ >>= 8;
      bits_ = bits_ > 8 ? bits_ - 8 : 0;
    }
    WriteBlocks(true);
  }

 private:
  void ClearHash() { std::fill(std::begin(key_), std::end(key_), -1); }

  inline void Output(unsigned x) {
    acc_ |= uint64_t(x) << bits_;
    bits_ += width_;
    // Whole bytes leave in groups of four; the byte sequence is the same as one at a time.
    if (bits_ >= 32) {
      uint8_t* o = raw_ + rawFill_;
      o[0] = uint8_t(acc_);
      o[1] = uint8_t(acc_ >> 8);
      o[2] = uint8_t(acc_ >> 16);
      o[3] = uint8_t(acc_ >> 24);
      rawFill_ += 4;
      acc_ >>= 32;
      bits_ -= 32;
      if (rawFill_ >= kRawCapacity) WriteBlocks(false);
    }
    if (freeCode_ > maxCode_ || clearPending_) {
      if (clearPending_) {
        width_ = initWidth_;
        maxCode_ = (1u << width_) - 1;
        clearPending_ = false;
      } else {
        ++width_;
        maxCode_ = width_ == unsigned(kMaxWidth) ? kTableSize : (1u << width_) - 1;
      }
    }
  }

  // Frames the collected bytes as 254-byte sub-blocks and writes them; without `last` a partial
  // block stays behind for more data, with it the partial block and the terminator are written.
  void WriteBlocks(bool last) {
    size_t out = 0;
    size_t off = 0;
    while (rawFill_ - off >= size_t(kSubBlock)) {
      framed_[out++] = uint8_t(kSubBlock);
      std::memcpy(framed_ + out, raw_ + off, kSubBlock);
      out += kSubBlock;
      off += kSubBlock;
    }
    if (last) {
      const size_t rest = rawFill_ - off;
      if (rest > 0) {
        framed_[out++] = uint8_t(rest);
        std::memcpy(framed_ + out, raw_ + off, rest);
        out += rest;
        off += rest;
      }
      framed_[out++] = 0;
    }
    std::memmove(raw_, raw_ + off, rawFill_ - off);
    rawFill_ -= off;
    stream_.Write(framed_, int64_t(out));
  }

  TIEStream& stream_;
  unsigned initWidth_, width_, maxCode_, clearCode_, endCode_, freeCode_, pixelMask_;
  bool clearPending_ = false;
  unsigned ent_ = 0;
  uint64_t acc_ = 0;
  unsigned bits_ = 0;
  size_t rawFill_ = 0;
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
