// Internal to the resampling files: the individual scalers behind ResampleRaster.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/proc/imageproc.h"

namespace vantrel::resample {

// Read-only source and write-only target for the duration of a scale, so that temporary-file
// rows are neither written back nor read in vain.
class AccessModes {
 public:
  AccessModes(TIEBitmap& source, TIEBitmap& target)
      : source_(source), target_(target), source_mode_(source.AccessMode()), target_mode_(target.AccessMode()) {
    source_.SetAccessMode(1);
    target_.SetAccessMode(2);
  }
  ~AccessModes() {
    source_.SetAccessMode(source_mode_);
    target_.SetAccessMode(target_mode_);
  }
  AccessModes(const AccessModes&) = delete;
  AccessModes& operator=(const AccessModes&) = delete;

 private:
  TIEBitmap& source_;
  TIEBitmap& target_;
  uint8_t source_mode_, target_mode_;
};

// A target row held until the object dies (temporary-file rows are written back then).
class TargetRow {
 public:
  TargetRow(TIEBitmap& target, int y) : target_(target), row_(target.AcquireRow(y)) {}
  ~TargetRow() {
    if (row_) target_.ReleaseRow(row_);
  }
  TargetRow(const TargetRow&) = delete;
  TargetRow& operator=(const TargetRow&) = delete;
  uint8_t* get() const { return row_; }

 private:
  TIEBitmap& target_;
  uint8_t* row_;
};

// to / from as the scale factors are kept: the quotient in extended precision, stored as a double.
inline double Ratio(int to, int from) { return double((long double)to / (long double)from); }

// Per target column of an enlargement: the source pixel pair and the fraction between them,
// as byte offsets into a source row.
struct Columns {
  std::vector<int32_t> first;  // byte offset of start[i]
  std::vector<int32_t> next;   // byte offset of min(start[i] + 1, W1 - 1)
  std::vector<int32_t> frac;   // in 1/131072
};
bool BuildColumns(int w1, int w2, double sx, int bytesPerPixel, Columns& c);
// Each channel a + floor((b - a) * frac / 131072).
void EnlargeRow(const uint8_t* src, uint8_t* dst, const Columns& c, int w2, int channels);

// Box windows of a reduction along one axis. Target pixel i covers the source span
// [i * W1, (i + 1) * W1) measured in 1/W2 of a source pixel (W1 and W2 divided by their
// common divisor), so each source pixel's share of a window is a whole number and the shares
// of a window add up to `total`.
struct BoxWindows {
  std::vector<int32_t> first;        // first source pixel
  std::vector<int32_t> count;        // source pixels touched
  std::vector<uint32_t> head, tail;  // shares of the first and the last of them
  uint32_t inner = 1;                // share of each pixel in between
  uint32_t total = 1;
  bool uniform = false;              // whole ratio: every pixel has share 1
  // The same shares as fractions of 2^24 adding up to exactly 2^24 per window, for windows
  // short enough that rounding them costs nothing visible (empty otherwise).
  std::vector<uint32_t> fixedHead, fixedTail;
  uint32_t fixedInner = 0;
};
bool BuildBoxWindows(int w1, int w2, BoxWindows& b);
// One row of bytes reduced in width: each target pixel the rounded average of its window.
void ReduceRow(const uint8_t* src, uint8_t* dst, const BoxWindows& b, int w2, int channels);
// The two-pass scale of a picture whose height shrinks: source rows combined per target row
// first, then reduced, kept or enlarged in width. Progress counts rows read and rows made.
bool ReduceHeight(TIEBitmap& source, TIEBitmap& target, int channels, const TIEProgressEvent& onProgress);

// Each scaler expects both rasters allocated (target at the new size, in the format the scaler
// writes) and returns false when it could not run (no memory for its tables).

// Two-pass fixed-point scaler on 1 (ie8g) or 3 (ie24RGB) bytes per pixel.
bool FastLinear(TIEBitmap& source, TIEBitmap& target, int channels, const TIEProgressEvent& onProgress);
// 1-bit source into an ie24RGB target.
bool MonoToGray(TIEBitmap& source, TIEBitmap& target);
// Nearest source pixel; the target has the source's format.
bool Nearest(TIEBitmap& source, TIEBitmap& target);
// Kernel filters 1..8 on 1 (ie8g) or 3 (ie24RGB) bytes per pixel.
bool Kernel(TIEBitmap& source, TIEBitmap& target, TResampleFilter filter, int channels, int threads);
// Bilinear or bicubic interpolation for ie24RGB, ie8g, ieRGB48 and ie16gray (target in the same format).
bool Interpolate(TIEBitmap& source, TIEBitmap& target, bool bicubic);
// 1-bit to 1-bit keeping black (keepBlack) or white wherever a target pixel covers one.
bool ProjectMono(TIEBitmap& source, TIEBitmap& target, bool keepBlack);

}  // namespace vantrel::resample
