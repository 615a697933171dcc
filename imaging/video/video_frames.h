// Video files as frame sources: their expansion into frames (one per video frame), loading
// frame n again exactly as the expansion numbered it, their frame count and a description.
// AVI files are read by frame number (the AVI route) and fall back to the media route when
// that route cannot deliver frames (no video stream, no decoder); every other video is read
// at equal time steps (the media route).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "imaging/core/bitmap.h"
#include "imaging/core/imageio.h"
#include "imaging/core/ioparams.h"

namespace vantrel {

// Receives each frame taken, in order: the picture (reused for the next frame; empty when
// pixels were not asked for, the record's ImageWidth and ImageHeight then giving the size), the
// record it was read with, its frame number, the file's frame count, the display delay
// (milliseconds for AVI frames; hundredths of a second for media frames) and the time to the
// next frame taken in milliseconds (0 when the video gives no clock). Returns false to stop.
using TVideoFrameSink = std::function<bool(TIEBitmap& frame, const TIOParamsVals& record, int index, int count,
                                           int displayDelay, int takenDelayMs)>;

struct TVideoExpandResult {
  int FrameCount = 0;           // frames the file declares
  int Delivered = 0;            // frames handed to the sink
  bool Aborting = false;        // the file could not be read, or a frame could not be delivered
  bool Truncated = false;       // more frames to take than VideoSettings().MaxExpandFrames: only that many
  int Limit = 0;                // the limit applied
  bool HandedToMedia = false;   // an AVI file the AVI route could not read went to the media route
  bool Stopped = false;         // the sink asked to stop
  double FrameMs = 0;           // the video's frame duration (0: unknown)
  TLoadOutcome Outcome = TLoadOutcome::Done;  // why Aborting, and the reader's detail
  std::string Detail;
};

struct TVideoExpandRequest {
  // False: each frame is decoded but not copied out.
  bool NeedPixels = true;
  // False: frames are listed from the count and rate alone, none decoded (nor copied out).
  bool Decode = true;
  // Frames taken per second (see VideoFramesAtRate); 0: every frame.
  double Fps = 0;
  std::function<void(int percent)> Progress;
};

// Expands the file; `avi` chooses the AVI route (for files detected or named as AVI).
TVideoExpandResult ExpandVideo(const std::filesystem::path& file, bool avi, const TVideoFrameSink& sink,
                               const TVideoExpandRequest& request = {});

// Loads frame n of the file into the I/O object's raster as the expansion numbered it. An
// already open decoder of the same unchanged file is kept, so frames asked in order decode
// forward without seeking. False, with Aborting set, when no picture was loaded (the raster
// is then not to be used).
bool LoadVideoFrame(TImageIO& io, const std::filesystem::path& file, int n, bool avi);

// Frames the expansion would give (before the expansion limit); 0 when it cannot be read.
int VideoFrameCount(const std::filesystem::path& file, bool avi);

struct TVideoFacts {
  std::string Format;  // container and codec, for people
  int Width = 0;
  int Height = 0;
  int FrameCount = 0;
  int FrameDelayMs = 0;  // duration of one frame
  double FrameMs = 0;    // the same, unrounded (0: unknown)
  int BitCount = 24;
  bool AviRoute = false;
};
// What the file is, without decoding its frames. False when it cannot be read as a video.
bool DescribeVideo(const std::filesystem::path& file, bool avi, TVideoFacts& facts);

}  // namespace vantrel
