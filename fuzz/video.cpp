// Arbitrary bytes as a video file: opened from memory through the decoder's own I/O callbacks,
// then read as the expansion reads it (frames in order at the frame step) and as LoadFrame
// reads it (frames out of order), plus the duration and frame-time measurements.
#include <cstddef>
#include <cstdint>

#include "imaging/core/bitmap.h"
#include "imaging/video/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  static const bool configured = [] {
    TVideoSettings& s = VideoSettings();
    s.MaxPacketsPerRequest = 2000;
    s.TimeoutMs = 3000;
    s.MaxFramePixels = int64_t(1) << 22;
    return true;
  }();
  (void)configured;

  TVideoDecoder dec;
  if (dec.OpenMemory(data, size) != TVideoOpen::Ok) return 0;
  const TVideoStreamInfo& info = dec.Info();
  TIEBitmap frame;
  const bool byNumber = info.RateNum > 0 && info.RateDen > 0;
  const int64_t step = info.FrameTime100ns > 0 ? info.FrameTime100ns : 400000;
  for (int64_t n = 0; n < 8; ++n) {
    const TVideoFrameStatus s = byNumber ? dec.FrameByNumber(n, &frame) : dec.FrameAtTime(n * step, &frame);
    if (!FrameDelivered(s)) break;
  }
  dec.FrameAtTime(info.Duration100ns / 2, &frame);
  dec.FrameByNumber(1, nullptr);
  dec.FrameAtTime(0, &frame);
  dec.MeasureFrameTime();
  dec.MeasureDuration();
  dec.FrameAtTime(info.Duration100ns, &frame);
  return 0;
}
