// The video calls of TImageIO: AVI frames by number, media frames at equal time steps.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "imaging/core/imageio.h"
#include "imaging/proc/imageproc.h"
#include "imaging/video/video_state.h"

namespace vantrel {

TVideoFileStamp VideoFileStampOf(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return {};
  return TVideoFileStamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, 0, INT_MAX)); }

// What opening a media file found out by decoding (the end of its last frame, the time between
// its first frames), kept per file as it stands on disk: listing a video and then loading its
// frames opens it twice, and the second open then decodes nothing.
struct TMeasuredTimes {
  TVideoFileStamp Stamp;
  int64_t Duration100ns = 0;   // 0: not measured
  int64_t FrameTime100ns = 0;  // 0: not measured
};

class TMeasuredCache {
 public:
  TMeasuredTimes Find(const std::filesystem::path& file, const TVideoFileStamp& stamp) {
    std::lock_guard<std::mutex> lk(m_);
    const auto it = times_.find(file.string());
    return it != times_.end() && it->second.Stamp == stamp ? it->second : TMeasuredTimes{stamp};
  }
  void Keep(const std::filesystem::path& file, const TMeasuredTimes& times) {
    std::lock_guard<std::mutex> lk(m_);
    if (times_.size() >= kMaxFiles) times_.clear();
    times_[file.string()] = times;
  }

 private:
  static constexpr size_t kMaxFiles = 64;
  std::mutex m_;
  std::map<std::string, TMeasuredTimes> times_;
};

TMeasuredCache& MeasuredCache() {
  static TMeasuredCache cache;
  return cache;
}

// Milliseconds per frame: trunc(1000 / (rate / scale)), in floating point.
int AviDelayOf(const TVideoStreamInfo& info) {
  if (info.RateNum <= 0 || info.RateDen <= 0) return 0;
  const double ms = 1000.0 / (double(info.RateNum) / double(info.RateDen));
  if (!(ms < double(INT_MAX))) return INT_MAX;
  return int(std::trunc(ms));
}

// SampleBits and ChannelCount of a frame of the given bitmap bit count.
void SetDepthFields(TIOParamsVals& p, int bitCount) {
  switch (bitCount) {
    case 1: p.SampleBits = 1; p.ChannelCount = 1; break;
    case 4: p.SampleBits = 4; p.ChannelCount = 1; break;
    case 8: p.SampleBits = 8; p.ChannelCount = 1; break;
    case 15: p.SampleBits = 5; p.ChannelCount = 3; break;
    default: p.SampleBits = 8; p.ChannelCount = 3; break;
  }
}

}  // namespace

void SetAviFrameRecord(TIOParamsVals& p, const TVideoState& vs, int width, int height) {
  p.SetFrameCount(vs.AviFrameCount);
  p.AviFrameDelay = vs.AviFrameDelay;
  SetDepthFields(p, vs.Avi ? vs.Avi->LastBitCount() : 24);
  p.SetResolutionX(kDefaultDpi);
  p.SetResolutionY(kDefaultDpi);
  p.ImageWidth = p.StoredWidth = width;
  p.ImageHeight = p.StoredHeight = height;
  p.Palette.clear();
}

void SetMediaFrameRecord(TIOParamsVals& p, const TVideoState& vs, int n) {
  p.SetFrameIndex(n);
  const double ms = std::round(vs.FrameDurationMs);
  p.AviFrameDelay = ms >= 0 && ms < double(INT_MAX) ? int(ms) : 0;
}

// ---- AVI route ----

int TImageIO::OpenAVIFile(const std::filesystem::path& file) {
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  CloseAVIFile();
  params_.SetFrameCount(0);
  params_.LastFileName = file.string();
  params_.FileFormat = fmtUnknown;
  if (!video_) video_ = std::make_unique<TVideoState>();
  TVideoState& vs = *video_;
  auto decoder = std::make_unique<TVideoDecoder>();
  vs.AviOpenResult = decoder->OpenFile(file);
  if (vs.AviOpenResult != TVideoOpen::Ok) {
    TVideoFailure failure = VideoFailureOf(vs.AviOpenResult);
    SetLoadOutcome(failure.Outcome, std::move(failure.Detail));
    return 0;
  }
  const TVideoStreamInfo& info = decoder->Info();
  const int64_t length = info.HeaderFrameCount > 0 ? info.HeaderFrameCount : info.EstimatedFrameCount;
  vs.AviFrameCount = ClampToInt(length);
  vs.AviFrameDelay = AviDelayOf(info);
  vs.Avi = std::move(decoder);
  vs.AviFile = file;
  vs.AviStamp = VideoFileStampOf(file);
  params_.SetFrameCount(vs.AviFrameCount);
  params_.AviFrameDelay = vs.AviFrameDelay;
  return vs.AviFrameCount;
}

void TImageIO::LoadFromAVI(int frame) {
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  TVideoState* vs = video_.get();
  if (!bitmap_ || !vs || !vs->Avi || frame < 0 || frame >= vs->AviFrameCount) {
    DoFinishWork();
    return;
  }
  const TVideoFrameStatus status = vs->Avi->FrameByNumber(frame, bitmap_);
  params_.SetFrameCount(vs->AviFrameCount);
  params_.AviFrameDelay = vs->AviFrameDelay;
  if (FrameDelivered(status) && bitmap_->HasPixels()) {
    SetAviFrameRecord(params_, *vs, bitmap_->Width(), bitmap_->Height());
  } else {
    // The raster keeps its previous picture; the caller must not take it for frame n.
    TVideoFailure failure = VideoFailureOf(status);
    if (failure.Outcome == TLoadOutcome::Done) failure = {TLoadOutcome::BadData, "video: frame without pixels"};
    SetLoadOutcome(failure.Outcome, std::move(failure.Detail));
  }
  DoFinishWork();
}

void TImageIO::CloseAVIFile() {
  if (!video_) return;
  video_->Avi.reset();
  video_->AviFile.clear();
  video_->AviStamp = {};
  video_->AviFrameCount = 0;
  video_->AviFrameDelay = 0;
}

// ---- media route ----

int TImageIO::OpenMediaFile(const std::filesystem::path& file) {
  CloseMediaFile();
  aborting_ = true;
  if (!video_) video_ = std::make_unique<TVideoState>();
  TVideoState& vs = *video_;
  auto decoder = std::make_unique<TVideoDecoder>();
  const TVideoOpen opened = decoder->OpenFile(file);
  if (opened != TVideoOpen::Ok) {
    TVideoFailure failure = VideoFailureOf(opened);
    SetLoadOutcome(failure.Outcome, std::move(failure.Detail));
    return 0;
  }
  const TVideoStreamInfo& info = decoder->Info();
  int64_t d = info.Duration100ns;
  if (d <= 0) {
    SetLoadOutcome(TLoadOutcome::BadHeader, "video: no duration");
    return 0;
  }
  TMeasuredTimes measured = MeasuredCache().Find(file, VideoFileStampOf(file));
  const TMeasuredTimes known = measured;
  if (info.HeaderFrameCount <= 0 && info.DurationEstimated) {
    // A guessed duration decides the frame count here: take the end of the last frame instead.
    if (measured.Duration100ns <= 0) measured.Duration100ns = decoder->MeasureDuration();
    if (measured.Duration100ns > 0) d = measured.Duration100ns;
  }
  int64_t t = info.FrameTime100ns;
  if (t <= 0) {
    if (measured.FrameTime100ns <= 0) measured.FrameTime100ns = decoder->MeasureFrameTime();
    t = measured.FrameTime100ns;
  }
  if (measured.Duration100ns != known.Duration100ns || measured.FrameTime100ns != known.FrameTime100ns)
    MeasuredCache().Keep(file, measured);

  int64_t f, step;
  bool byFrame = false;
  if (info.HeaderFrameCount > 0) {
    // Frame numbers are known: positions count frames.
    f = info.HeaderFrameCount;
    step = 1;
    byFrame = true;
  } else if (t > 0) {
    f = d / t;
    step = t;
  } else {
    // No frame time can be found: the video is read as one picture.
    f = 1;
    step = 1;
  }
  // A video with a duration holds at least one frame, however short.
  f = std::max<int64_t>(1, std::min<int64_t>(f, INT_MAX));

  vs.Media = std::move(decoder);
  vs.Media->SetEndSlack(10000000);  // the last frame stays shown for up to a second past its end
  vs.MediaFile = file;
  vs.MediaStamp = VideoFileStampOf(file);
  vs.Duration100ns = d;
  vs.FrameCount = f;
  vs.FrameTime100ns = t;
  vs.Step = step;
  vs.ByFrameNumber = byFrame;
  vs.FrameDurationMs = double(d) / 1e7 / double(f) * 1000.0;

  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  params_.SetFrameCount(int(f));
  params_.FileFormat = fmtUnknown;
  params_.LastFileName = file.string();
  params_.ImageWidth = params_.StoredWidth = info.Width;
  params_.ImageHeight = params_.StoredHeight = info.Height;
  return int(f);
}

void TImageIO::LoadFromMediaFile(int frame) {
  aborting_ = false;
  SetLoadOutcome(TLoadOutcome::Done);
  params_.SetFrameIndex(frame);
  TVideoState* vs = video_.get();
  if (!bitmap_ || !vs || !vs->Media || frame < 0) {
    SetLoadOutcome(TLoadOutcome::Failed, !vs || !vs->Media ? "video: not open" : "");
    DoFinishWork();
    return;
  }
  const int keepWidth = bitmap_->HasPixels() ? bitmap_->Width() : 0;
  const int keepHeight = bitmap_->HasPixels() ? bitmap_->Height() : 0;
  const TVideoFrameStatus status = vs->MediaFrame(frame, bitmap_);
  if (!FrameDelivered(status) || !bitmap_->HasPixels()) {
    TVideoFailure failure = VideoFailureOf(status);
    if (failure.Outcome == TLoadOutcome::Done) failure = {TLoadOutcome::BadData, "video: frame without pixels"};
    SetLoadOutcome(failure.Outcome, std::move(failure.Detail));
    DoFinishWork();
    return;
  }
  // Media frames are 24-bit colour.
  if (bitmap_->PixelFormat() != ie24RGB) bitmap_->ChangePixelFormat(ie24RGB);
  if (keepWidth > 0 && keepHeight > 0 && (keepWidth != bitmap_->Width() || keepHeight != bitmap_->Height())) {
    TImageProc proc(bitmap_);
    proc.Resample(keepWidth, keepHeight, rfNone);
  }
  SetMediaFrameRecord(params_, *vs, frame);
  DoFinishWork();
}

TVideoFrameStatus TVideoState::MediaFrame(int n, TIEBitmap* out) {
  if (!Media) return TVideoFrameStatus::NotOpen;
  int64_t position = 0;
  if (n < 0 || __builtin_mul_overflow(int64_t(n), Step, &position)) return TVideoFrameStatus::BadPosition;
  const TVideoStreamInfo& info = Media->Info();
  if (!ByFrameNumber) return Media->FrameAtTime(position, out);
  if (info.RateNum > 0 && info.RateDen > 0) return Media->FrameByNumber(position, out);
  // Frame numbers without a frame rate: at the measured frame time.
  int64_t time = 0;
  if (__builtin_mul_overflow(position, FrameTime100ns, &time)) return TVideoFrameStatus::BadPosition;
  return Media->FrameAtTime(time, out);
}

void TImageIO::CloseMediaFile() {
  if (!video_) return;
  video_->Media.reset();
  video_->MediaFile.clear();
  video_->MediaStamp = {};
  video_->Duration100ns = video_->FrameCount = video_->FrameTime100ns = 0;
  video_->Step = 1;
  video_->ByFrameNumber = false;
  video_->FrameDurationMs = 0;
}

}  // namespace vantrel
