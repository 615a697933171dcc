// Small helpers shared by the PCX, TGA, PNM and WBMP readers: a buffered byte source that
// never reads past the end of its stream, the allocation guard that keeps a tiny file from
// claiming a huge raster, and zero-filling of rows that the data did not reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

namespace vantrel::still {

// Reads a stream through an internal buffer (8192 bytes by default) so that packet decoders
// can take one byte at a time cheaply. After the end of the stream every read delivers nothing.
class TByteSource {
 public:
  explicit TByteSource(TIEStream& stream, size_t bufferSize = 8192)
      : stream_(stream), buffer_(bufferSize), next_pos_(stream.Position()) {}

  // The next byte, or -1 at the end of the stream.
  int Get() {
    if (cur_ == end_ && !Fill()) return -1;
    return *cur_++;
  }

  // Copies up to count bytes; returns how many were copied (fewer only at the end of the stream).
  size_t Read(uint8_t* dst, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (cur_ == end_ && !Fill()) break;
      const size_t n = std::min(count - done, size_t(end_ - cur_));
      std::memcpy(dst + done, cur_, n);
      cur_ += n;
      done += n;
    }
    return done;
  }

  // Skips up to count bytes; returns how many were skipped.
  int64_t Skip(int64_t count) {
    int64_t done = 0;
    const int64_t buffered = std::min<int64_t>(count, end_ - cur_);
    cur_ += buffered;
    done += buffered;
    if (done < count) {
      // Jump over the rest without reading it, but never beyond the end of the stream.
      const int64_t size = stream_.Size();
      const int64_t target = std::min<int64_t>(next_pos_ + (count - done), size);
      if (target > next_pos_) {
        done += target - next_pos_;
        next_pos_ = target;
      }
    }
    return done;
  }

  // Logical position in the stream (of the next byte Get would return).
  int64_t Position() const { return next_pos_ - (end_ - cur_); }
  // Bytes left between the logical position and the end of the stream.
  int64_t Remaining() {
    const int64_t r = stream_.Size() - Position();
    return r > 0 ? r : 0;
  }

 private:
  bool Fill() {
    stream_.SetPosition(next_pos_);
    const int64_t got = stream_.Read(buffer_.data(), int64_t(buffer_.size()));
    if (got <= 0) {
      cur_ = end_ = buffer_.data();
      return false;
    }
    next_pos_ += got;
    cur_ = buffer_.data();
    end_ = cur_ + got;
    return true;
  }

  TIEStream& stream_;
  std::vector<uint8_t> buffer_;
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  int64_t next_pos_ = 0;  // stream position just after the buffered bytes
};

// Any raster up to this size may be allocated for a truncated file; larger ones only when the
// data present could fill a fair part of them.
inline constexpr uint64_t kAlwaysAllowedRasterBytes = uint64_t(16) << 20;

// Pixel storage bytes of a width x height raster of the given format, in 64 bits.
inline uint64_t RasterBytes(int64_t width, int64_t height, TPixelFormatId format) {
  if (width <= 0 || height <= 0) return 0;
  return uint64_t(TIEBitmap::ComputeRowBytes(width, kBitsPerPixelOf[format])) * uint64_t(height);
}

// Multiplies with saturation (sizes claimed by files can be anything).
inline uint64_t SatMul(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// True when a raster of rasterBytes is worth allocating: never above the global bound, always
// when small, otherwise only when the data could supply at least a quarter of what the image
// needs (needed and available are in the same unit: bytes, pixels, lines...). A truncated file
// still loads in part; a 100-byte file never gets gigabytes.
inline bool RasterAllowed(uint64_t rasterBytes, uint64_t needed, uint64_t available) {
  if (rasterBytes == 0 || rasterBytes > kMaxRasterBytes) return false;
  if (rasterBytes <= kAlwaysAllowedRasterBytes) return true;
  return available >= needed / 4;
}

// RasterAllowed that fails the load as over the limits when it refuses; what names the picture
// ("PCX 5000x5000").
inline bool AllowRaster(uint64_t rasterBytes, uint64_t needed, uint64_t available, const std::string& what,
                        ProgressRecord& progress) {
  if (RasterAllowed(rasterBytes, needed, available)) return true;
  progress.Fail(TLoadOutcome::OverLimits, what);
  return false;
}

// "name WxH", the detail of a refused size.
inline std::string SizeText(const char* name, int64_t width, int64_t height) {
  return std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// Zero-fills rows first..Height-1 (rows the data never reached).
inline void ZeroRowsFrom(TIEBitmap& bitmap, int first) {
  const size_t rb = size_t(bitmap.RowBytes());
  for (int y = std::max(first, 0); y < bitmap.Height(); ++y) {
    if (uint8_t* row = bitmap.RowPointer(y)) std::memset(row, 0, rb);
  }
}

}  // namespace vantrel::still
