/*
 * Turns a video into numbered frames, hands them to a sink, reloads one of them later, and counts
 * or describes them without delivering pictures. Files marked as AVI are first opened for reading
 * by frame number. When that open finds no video stream or no decoder, the same file goes through
 * the media open instead, which derives a frame count and a step. Expansion and later loading make
 * this choice by the same test, so frame n means the same picture in both. The open decoder and
 * its counts live in the I/O object's video state, which an open must fill before frames are asked
 * for.
 */
#include "imaging/video/video_frames.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "imaging/video/video_rate.h"
#include "imaging/video/video_state.h"

namespace vantrel {

namespace {

// The AVI route could open the file but not deliver its frames.
bool AviRouteHandsOver(const TImageIO& io) {
  // The cast is for reading alone. CloseAVIFile leaves AviOpenResult as it was, so the answer is
  // the same before and after closing.
  const TVideoState* vs = const_cast<TImageIO&>(io).VideoState();
  return vs && (vs->AviOpenResult == TVideoOpen::NoVideoStream || vs->AviOpenResult == TVideoOpen::NoDecoder);
}

// Computed from the rate to keep the fraction: 30000/1001 gives about 33.37 ms, where
// AviFrameDelay holds 33. Without a rate AviFrameDelay is 0 as well, which means unknown.
double AviFrameMs(const TVideoState& vs) {
  const TVideoStreamInfo& info = vs.Avi->Info();
  if (info.RateNum > 0 && info.RateDen > 0) return 1000.0 * double(info.RateDen) / double(info.RateNum);
  return vs.AviFrameDelay;
}

// Hands the frames taken to the sink; `deliver` puts frame n into the record (and the raster
// when pixels are wanted), false when it cannot.
void TakeFrames(int count, double frameMs, const TVideoExpandRequest& request, const TVideoFrameSink& sink,
                TIEBitmap& raster, TIOParamsVals& params, int displayDelay,
                const std::function<bool(int n)>& deliver, TVideoExpandResult& r) {
  r.FrameCount = count;
  r.FrameMs = frameMs;
  // One entry beyond the limit is asked for, to tell a full list from a cut one: with a limit of
  // 10000, 10001 entries set Truncated and 10000 are delivered.
  const std::vector<TVideoTake> takes = VideoFramesAtRate(count, frameMs, request.Fps, r.Limit + 1);
  r.Truncated = int(takes.size()) > r.Limit;
  const int take = std::min(int(takes.size()), r.Limit);
  for (int k = 0; k < take; ++k) {
    const TVideoTake& t = takes[size_t(k)];
    if (!deliver(t.Index)) {
      r.Aborting = true;
      break;
    }
    // Counted before the sink runs, so the frame at which the sink stops is included.
    ++r.Delivered;
    // A negative displayDelay selects the record's own delay, read here because deliver has just
    // filled the record.
    if (!sink(raster, params, t.Index, count, displayDelay >= 0 ? displayDelay : params.AviFrameDelay, t.DelayMs)) {
      r.Stopped = true;
      break;
    }
    // Reports the share done before this frame: four frames give 0, 25, 50 and 75.
    if (request.Progress) request.Progress(int(std::trunc(100.0 * k / take)));
  }
}

// Notes why an expansion stopped: the I/O object's reason when it has one, else `fallback`.
void NoteExpandFailure(TVideoExpandResult& r, const TImageIO& io, TVideoFailure fallback) {
  // Done and Failed name no cause, so either one lets the fallback's outcome and detail through
  // together.
  r.Aborting = true;
  const TLoadOutcome named = io.LoadOutcome();
  const bool hasReason = named != TLoadOutcome::Done && named != TLoadOutcome::Failed;
  r.Outcome = hasReason ? named : fallback.Outcome;
  r.Detail = hasReason ? io.LoadDetail() : std::move(fallback.Detail);
}

void ExpandMedia(const std::filesystem::path& file, const TVideoExpandRequest& request, const TVideoFrameSink& sink,
                 TVideoExpandResult& r) {
  TIEBitmap raster;  // starts empty, so every frame keeps the video's own size
  TImageIO io(&raster);
  const int count = io.OpenMediaFile(file);
  const TVideoState* vs = io.VideoState();
  if (count <= 0 || !vs) {
    // Closing leaves the load outcome alone, so the reason can still be read afterwards.
    io.CloseMediaFile();
    NoteExpandFailure(r, io, {TLoadOutcome::Truncated, "video: no frames"});
    return;
  }
  // Hundredths of a second per frame.
  const double hundredths = double(vs->Duration100ns) / 1e7 / double(count) * 100.0;
  // Ten seconds over 300 frames is 3.33 hundredths, passed on as 3; a value outside the int range
  // becomes 0.
  const int delay = hundredths >= 0 && hundredths < double(INT_MAX) ? int(std::trunc(hundredths)) : 0;
  const std::string name = file.string();
  TVideoState& state = *io.VideoState();
  const int streamWidth = state.Media->Info().Width, streamHeight = state.Media->Info().Height;
  int width = 0, height = 0;  // of the first frame: later ones are taken at that size
  auto deliver = [&](int j) {
    TIOParamsVals& p = io.Params();
    if (request.Decode && request.NeedPixels) {
      // From the second frame on, the raster holds a picture and the load resamples to its size,
      // so all frames share the first one's size.
      io.LoadFromMediaFile(j);
      if (io.Aborting() || !raster.HasPixels()) return false;
    } else {
      // A null target still decodes, which proves the frame readable and sets the decoder's last
      // size.
      if (request.Decode && !FrameDelivered(state.MediaFrame(j, nullptr))) return false;
      // Fixed at the first frame, to report the same size that resampling gives when pixels are
      // wanted.
      if (width == 0) {
        width = request.Decode ? state.Media->LastWidth() : streamWidth;
        height = request.Decode ? state.Media->LastHeight() : streamHeight;
      }
      SetMediaFrameRecord(p, state, j);
      p.ImageWidth = width;
      p.ImageHeight = height;
    }
    p.FileFormat = fmtUnknown;
    p.LastFileName = name;
    return true;
  };
  TakeFrames(count, vs->FrameDurationMs, request, sink, raster, io.Params(), delay, deliver, r);
  if (r.Aborting) NoteExpandFailure(r, io, VideoFailureOf(TVideoFrameStatus::DecodeError));
  io.CloseMediaFile();
}

}  // namespace

TVideoExpandResult ExpandVideo(const std::filesystem::path& file, bool avi, const TVideoFrameSink& sink,
                               const TVideoExpandRequest& request) {
  TVideoExpandResult r;
  // A setting of zero or less still allows one frame.
  r.Limit = std::max(1, VideoSettings().MaxExpandFrames);
  if (!avi) {
    ExpandMedia(file, request, sink, r);
    return r;
  }
  TIEBitmap raster;  // one raster for every frame
  TImageIO io(&raster);
  const int count = io.OpenAVIFile(file);
  if (io.Aborting()) {
    const bool handOver = AviRouteHandsOver(io);
    io.CloseAVIFile();
    if (!handOver) {
      NoteExpandFailure(r, io, {TLoadOutcome::Failed, {}});
      return r;
    }
    // The media route builds its own raster and I/O object; the limit already in the result
    // carries over.
    r.HandedToMedia = true;
    ExpandMedia(file, request, sink, r);
    return r;
  }
  const std::string name = file.string();
  TVideoState& state = *io.VideoState();
  auto deliver = [&](int k) {
    if (request.Decode && request.NeedPixels) {
      io.LoadFromAVI(k);
      if (io.Aborting() || !raster.HasPixels()) return false;
    } else if (request.Decode) {
      if (!FrameDelivered(state.Avi->FrameByNumber(k, nullptr))) return false;
      // Decoding directly does not touch the record, which LoadFromAVI would have filled itself.
      SetAviFrameRecord(io.Params(), state, state.Avi->LastWidth(), state.Avi->LastHeight());
    } else {
      SetAviFrameRecord(io.Params(), state, state.Avi->Info().Width, state.Avi->Info().Height);
    }
    TIOParamsVals& p = io.Params();
    p.LastFileName = name;
    p.FileFormat = fmtAVI;
    return true;
  };
  // The -1 makes the sink receive the record's delay in whole milliseconds.
  TakeFrames(count, AviFrameMs(state), request, sink, raster, io.Params(), -1, deliver, r);
  if (r.Aborting) NoteExpandFailure(r, io, VideoFailureOf(TVideoFrameStatus::DecodeError));
  io.CloseAVIFile();
  return r;
}

namespace {

// Ends a frame load that failed; a reason the open or the decoder already gave is kept.
bool FailFrameLoad(TImageIO& io, TVideoFailure failure) {
  if (io.LoadOutcome() == TLoadOutcome::Done || io.LoadOutcome() == TLoadOutcome::Failed)
    io.SetLoadOutcome(failure.Outcome, std::move(failure.Detail));
  return false;
}

}  // namespace

bool LoadVideoFrame(TImageIO& io, const std::filesystem::path& file, int n, bool avi) {
  TVideoState* vs = io.VideoState();
  bool media = !avi;
  if (avi && !(vs && vs->AviOpenFor(file))) {
    // Checked before trying AVI again, so later frames of a handed-over file reuse the open media
    // decoder.
    if (vs && vs->MediaOpenFor(file)) {
      media = true;  // this file already went to the media route
    } else if (io.OpenAVIFile(file) <= 0) {
      // An AVI file that opens but counts no frames is not aborting, so it ends here as a failure
      // and is not handed over.
      const bool handOver = io.Aborting() && AviRouteHandsOver(io);
      io.CloseAVIFile();
      if (!handOver) return FailFrameLoad(io, {TLoadOutcome::Truncated, "video: no frames"});
      media = true;
    }
  }
  if (!media) {
    // Fetched again because the open may have just created the state.
    vs = io.VideoState();
    // LoadFromAVI returns on a number out of range without recording a failure, leaving the old
    // picture, so the range is checked first.
    if (n < 0 || n >= vs->AviFrameCount) return FailFrameLoad(io, VideoFailureOf(TVideoFrameStatus::BeyondEnd));
    io.LoadFromAVI(n);
    return !io.Aborting() && io.Bitmap() && io.Bitmap()->HasPixels();
  }

  vs = io.VideoState();
  if (!(vs && vs->MediaOpenFor(file)) && io.OpenMediaFile(file) <= 0) {
    io.CloseMediaFile();
    return FailFrameLoad(io, {TLoadOutcome::Truncated, "video: no frames"});
  }
  vs = io.VideoState();
  TIEBitmap* target = io.Bitmap();
  if (!target) return FailFrameLoad(io, {TLoadOutcome::Failed, {}});
  // LoadFromMediaFile rejects negative numbers but not large ones, and the end slack could show
  // the last frame for a number past the count.
  if (n < 0 || n >= vs->FrameCount) return FailFrameLoad(io, VideoFailureOf(TVideoFrameStatus::BeyondEnd));
  // The frame at its own size, as the expansion took it (a picture already in the target
  // would otherwise make the frame scaled to that picture's size).
  TIEBitmap fresh;
  io.SetBitmap(&fresh);
  try {
    io.LoadFromMediaFile(n);
  } catch (...) {
    // The I/O object must not keep pointing at the local raster once this function is left, even
    // by an exception.
    io.SetBitmap(target);
    throw;
  }
  io.SetBitmap(target);
  if (io.Aborting() || !fresh.HasPixels()) return FailFrameLoad(io, {TLoadOutcome::BadData, "video: frame without pixels"});
  // Reached on success alone, so a failed load leaves the target's earlier picture in place.
  fresh.MoveStorageTo(*target);
  return true;
}

int VideoFrameCount(const std::filesystem::path& file, bool avi) {
  TImageIO io;
  if (avi) {
    const int count = io.OpenAVIFile(file);
    // An AVI file that opens keeps its own count, even 0; the media route is tried just for a
    // hand-over.
    if (!io.Aborting()) return std::max(0, count);
    if (!AviRouteHandsOver(io)) return 0;
  }
  return std::max(0, io.OpenMediaFile(file));
}

// The facts are written once a route has succeeded, so a false result leaves them unchanged.
bool DescribeVideo(const std::filesystem::path& file, bool avi, TVideoFacts& facts) {
  TImageIO io;
  const TVideoState* vs = nullptr;
  if (avi) {
    const int count = io.OpenAVIFile(file);
    vs = io.VideoState();
    if (!io.Aborting() && vs && vs->Avi) {
      const TVideoStreamInfo& info = vs->Avi->Info();
      facts.Format = "AVI video (" + info.CodecName + ")";
      facts.Width = info.Width;
      facts.Height = info.Height;
      facts.FrameCount = count;
      facts.FrameDelayMs = vs->AviFrameDelay;
      facts.FrameMs = AviFrameMs(*vs);
      facts.BitCount = info.BitCount;
      facts.AviRoute = true;
      return true;
    }
    if (!AviRouteHandsOver(io)) return false;
  }
  const int count = io.OpenMediaFile(file);
  vs = io.VideoState();
  if (count <= 0 || !vs || !vs->Media) return false;
  const TVideoStreamInfo& info = vs->Media->Info();
  facts.Format = (info.ContainerLongName.empty() ? info.ContainerName : info.ContainerLongName) + " (" +
                 info.CodecName + " video)";
  facts.Width = info.Width;
  facts.Height = info.Height;
  facts.FrameCount = count;
  // Rounded as in the media frame record, while the AVI delay is truncated: at 24 frames per
  // second, 41.67 ms becomes 42 here and 41 there.
  const double ms = std::round(vs->FrameDurationMs);
  facts.FrameDelayMs = ms >= 0 && ms < double(INT_MAX) ? int(ms) : 0;
  facts.FrameMs = vs->FrameDurationMs;
  // LoadFromMediaFile converts its frames to 24-bit colour, whatever the stream's own depth.
  facts.BitCount = 24;
  facts.AviRoute = false;
  return true;
}

}  // namespace vantrel
