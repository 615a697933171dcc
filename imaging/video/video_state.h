// Open video handles of one I/O object: the AVI route (frame numbers from the stream header)
// and the media route (frames at equal time steps), each with what its open call worked out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "imaging/video/video_decoder.h"

namespace vantrel {

// Size and modification time of a file, to tell whether an open decoder still reads it as it is.
struct TVideoFileStamp {
  int64_t Size = -1;
  int64_t MtimeNs = 0;
  friend bool operator==(const TVideoFileStamp&, const TVideoFileStamp&) = default;
};
TVideoFileStamp VideoFileStampOf(const std::filesystem::path& file);

class TIOParamsVals;

struct TVideoState {
  // ---- AVI route (OpenAVIFile / LoadFromAVI / CloseAVIFile) ----
  std::unique_ptr<TVideoDecoder> Avi;
  std::filesystem::path AviFile;
  TVideoFileStamp AviStamp;
  TVideoOpen AviOpenResult = TVideoOpen::NotOpened;  // of the last OpenAVIFile
  int AviFrameCount = 0;
  int AviFrameDelay = 0;  // milliseconds, trunc(1000 / (rate / scale))

  // ---- media route (OpenMediaFile / LoadFromMediaFile / CloseMediaFile) ----
  std::unique_ptr<TVideoDecoder> Media;
  std::filesystem::path MediaFile;
  TVideoFileStamp MediaStamp;
  int64_t Duration100ns = 0;   // D
  int64_t FrameCount = 0;      // F
  int64_t FrameTime100ns = 0;  // T
  int64_t Step = 1;            // position of frame n = n x Step
  bool ByFrameNumber = false;  // positions are frame numbers (else 100 ns units)
  double FrameDurationMs = 0;  // D / 10^7 / F x 1000

  // Frame n of the open media file at its position (n x Step); `out` may be null.
  TVideoFrameStatus MediaFrame(int n, TIEBitmap* out);

  bool AviOpenFor(const std::filesystem::path& file) const {
    return Avi && Avi->IsOpen() && AviFile == file && AviStamp == VideoFileStampOf(file);
  }
  bool MediaOpenFor(const std::filesystem::path& file) const {
    return Media && Media->IsOpen() && MediaFile == file && MediaStamp == VideoFileStampOf(file);
  }
};

// The record of an AVI frame of width x height just delivered by the open AVI decoder:
// frame count, delay, depth fields, default resolution, sizes; no palette.
void SetAviFrameRecord(TIOParamsVals& p, const TVideoState& vs, int width, int height);
// The record of a media frame just delivered: its frame index and duration.
void SetMediaFrameRecord(TIOParamsVals& p, const TVideoState& vs, int n);

}  // namespace vantrel
