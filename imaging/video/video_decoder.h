// imaging/video: frames of video files, decoded through FFmpeg, which is loaded at run time
// when the first video is opened; frame rates and the AVI and media routes.
//
// One open video: the first video stream of a media file (or of bytes in memory), its
// decoder, and frame access by frame number or by time. Frames are found by seeking to the key
// frame before the position and decoding forward; a request at or shortly after the frame
// last delivered decodes forward without seeking, so reading frames in order is linear.
// Every request is bounded in time and in packets read. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/core/progress.h"

namespace vantrel {

class TIEBitmap;

// Module settings of the video readers (set once at start-up; read-only afterwards).
struct TVideoSettings {
  int MaxExpandFrames = 10000;             // a video with more frames gives only this many
  int TimeoutMs = 10000;                   // an open or a frame request that takes longer ends
  int64_t MaxPacketsPerRequest = 1 << 20;  // packets one open or frame request may read
  int64_t MaxFramePixels = int64_t(1) << 27;  // larger frames are refused by the decoder
  int DecoderThreads = 0;                  // 0: chosen by the decoder library
};
TVideoSettings& VideoSettings();

// Video frames decoded by every decoder of this process so far.
int64_t VideoFramesDecodedInProcess();

enum class TVideoOpen {
  Ok,
  NotOpened,      // the container could not be read at all
  NoVideoStream,  // opened, but it holds no video stream
  NoDecoder,      // a video stream whose frames cannot be decoded
  NoVideoSupport,  // the video libraries could not be loaded: no video can be opened
};

// Empty while video support works or was not needed yet; after a failed load of the video
// libraries, what was missing (every open then gives NoVideoSupport).
std::string VideoSupportProblem();

enum class TVideoFrameStatus {
  Delivered,
  TimedOut,     // the request ran out of time or packets; the best frame so far was delivered
  BeyondEnd,    // the position lies after the last frame
  DecodeError,  // the frame at the position could not be decoded
  NotOpen,
  BadPosition,  // negative, or not representable in the stream's time units
};

// True when the status left a picture in the target.
inline bool FrameDelivered(TVideoFrameStatus s) {
  return s == TVideoFrameStatus::Delivered || s == TVideoFrameStatus::TimedOut;
}

// How a load that ended at a failed open or frame request failed, with a terse detail.
struct TVideoFailure {
  TLoadOutcome Outcome;
  std::string Detail;
};
TVideoFailure VideoFailureOf(TVideoOpen result);
TVideoFailure VideoFailureOf(TVideoFrameStatus status);

struct TVideoStreamInfo {
  std::string ContainerName;      // short name of the container format ("avi", "mpeg", ...)
  std::string ContainerLongName;
  std::string CodecName;
  int Width = 0;
  int Height = 0;
  int64_t HeaderFrameCount = 0;     // frame count the stream header gives (0: none)
  int64_t EstimatedFrameCount = 0;  // duration x frame rate, rounded (0: unknown)
  int64_t RateNum = 0;              // frames per second = RateNum / RateDen (0 / 0: unknown)
  int64_t RateDen = 0;
  int64_t Duration100ns = 0;        // duration of the video in 100 ns units (0: unknown)
  bool DurationEstimated = false;   // the container does not state it; it was guessed
  int64_t FrameTime100ns = 0;       // 10^7 x RateDen / RateNum, truncated (0: unknown)
  int BitCount = 24;                // bit count of a frame as an uncompressed bitmap
};

class TVideoDecoder {
 public:
  TVideoDecoder();
  ~TVideoDecoder();
  TVideoDecoder(const TVideoDecoder&) = delete;
  TVideoDecoder& operator=(const TVideoDecoder&) = delete;

  TVideoOpen OpenFile(const std::filesystem::path& file);
  // The bytes must stay valid while the decoder is open.
  TVideoOpen OpenMemory(const uint8_t* data, size_t size);
  void Close();
  bool IsOpen() const;  // a decodable video stream is open
  const TVideoStreamInfo& Info() const;

  // Frame n counted at the stream's frame rate from the start of the stream. Needs a rate.
  TVideoFrameStatus FrameByNumber(int64_t n, TIEBitmap* out);
  // The frame shown at `time100ns` after the start of the stream.
  TVideoFrameStatus FrameAtTime(int64_t time100ns, TIEBitmap* out);
  // How far past the last frame's end a position still shows that frame (100 ns units);
  // 0 (the default) makes such positions BeyondEnd.
  void SetEndSlack(int64_t slack100ns);
  // The time between the first two frames, in 100 ns units; 0 when it cannot be found within
  // one request's bounds.
  int64_t MeasureFrameTime();
  // The end of the last frame, from the start, in 100 ns units, found by decoding the end of
  // the stream; 0 when it cannot be found within one request's bounds.
  int64_t MeasureDuration();

  // Bit count (1, 4, 8, 16, 24 or 32) of the frame last delivered, as an uncompressed bitmap
  // would store it; 1-bit frames are delivered as ie1g, all others as ie24RGB.
  int LastBitCount() const;
  // Size of the frame last delivered (with or without its pixels).
  int LastWidth() const;
  int LastHeight() const;
  int SeekCount() const;       // seeks done since the open (reading in order needs none)
  int64_t DecodedFrames() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
