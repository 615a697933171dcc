// Samples of any depth and sample format, brought to 16-bit values: the stored bytes of a row
// are put in host order and the predictor undone (RestoreRow), then every sample is unpacked
// and scaled (UnpackSamples).
#pragma once

#include <cstdint>

namespace vantrel::tiff {

enum class TSampleFormat : uint8_t { Unsigned = 1, Signed = 2, Float = 3 };

struct TSampleLayout {
  int bps = 8;
  TSampleFormat format = TSampleFormat::Unsigned;
  bool fileLittle = true;  // byte order of the file's whole-byte samples
  int predictor = 1;       // 2 horizontal differencing, 3 floating point
  int stride = 1;          // samples per pixel in the row (1 for a plane)
};

// True when samples of this depth and format can be unpacked: integers of 1 to 32 bits,
// floats of 16, 24, 32 and 64 bits.
bool UnpackableSamples(int bps, TSampleFormat format);
// True when the predictor can be undone on such samples (1 is none).
bool PredictorSupported(const TSampleLayout& l);

// Puts the whole-byte samples (16, 24, 32, 64 bits) of a stored row in host order and undoes
// the predictor, in place. rowBytes is the stored row; pixels the pixels it holds.
// `scratch` holds at least rowBytes bytes (used by the floating-point predictor).
void RestoreRow(const TSampleLayout& l, uint8_t* row, int64_t rowBytes, int64_t pixels, uint8_t* scratch);

// Unpacks `count` samples of a restored row into out, one value every `outStride` entries:
// unsigned integers scaled to 0..65535, signed ones shifted by half their range first (so
// that 0 becomes 32768), floats taken as 0..1 and clamped. With `raw` the first sample of
// every pixel (every l.stride samples) keeps its stored value, cut to 16 bits (palette indices).
void UnpackSamples(const TSampleLayout& l, const uint8_t* row, int64_t count, bool raw, uint16_t* out,
                   int outStride);

}  // namespace vantrel::tiff
