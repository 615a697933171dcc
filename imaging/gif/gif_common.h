// Constants and small helpers shared by the GIF reader, writer and frame insertion.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel {

inline constexpr uint8_t kGifExtension = 0x21;
inline constexpr uint8_t kGifImage = 0x2C;
inline constexpr uint8_t kGifTrailer = 0x3B;
inline constexpr uint8_t kGifLabelControl = 0xF9;
inline constexpr uint8_t kGifLabelComment = 0xFE;
inline constexpr uint8_t kGifLabelApplication = 0xFF;

// Header (6) plus logical screen descriptor (7).
inline constexpr int kGifHeaderSize = 13;
// "NETSCAPE2.0" looping extension: 21 FF 0B <11 chars> 03 01 <count 2> 00.
inline constexpr int kGifLoopExtensionSize = 19;

// Reports a fixed percentage (the GIF code reports 0, 30, 70 and 100).
inline void ReportPercent(ProgressRecord& progress, int percent) {
  if (progress.handler) progress.handler(progress.sender, percent);
}

inline uint16_t GetU16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void PutU16LE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

// GIF code reads a byte at a time: streams that are not already in memory or buffered get a
// read buffer in front of them. The source is not owned and must stay unchanged meanwhile.
class TGifReadStream {
 public:
  explicit TGifReadStream(TIEStream& s) {
    if (dynamic_cast<TIEMemoryStream*>(&s) || dynamic_cast<TIEBufferedReadStream*>(&s)) {
      stream_ = &s;
    } else {
      buffered_ = std::make_unique<TIEBufferedReadStream>(s, 65536);
      stream_ = buffered_.get();
    }
  }
  TIEStream& get() { return *stream_; }

 private:
  std::unique_ptr<TIEBufferedReadStream> buffered_;
  TIEStream* stream_ = nullptr;
};

}  // namespace vantrel
