/*
 * Fetches single pictures of a video, by frame number or time, into a bitmap through the run-time
 * loaded FFmpeg. The public methods turn a position into stream ticks for Impl::Request, which
 * answers from the held picture if it can, or else decodes on or seeks, with Pump filling
 * `pending` until a frame fits. A frame moves from `pending` to `held` and from there through
 * Convert into the caller's bitmap. Each open starts a fresh Impl, and BeginRequest must come
 * before decoding, as it sets the time and packet limits that stop Pump.
 */
#include "imaging/video/video_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/video/ffmpeg_api.h"

namespace vantrel {

// One object for the whole process, handed out by reference. Thread count and pixel limit are read
// when a stream is opened, time and packet limits at each request, so a change takes effect at the
// next of these.
TVideoSettings& VideoSettings() {
  static TVideoSettings settings;
  return settings;
}

namespace {

// Shared by all decoders of the process, hence atomic. The count guards no other data, so relaxed
// access is enough.
std::atomic<int64_t>& DecodedInProcess() {
  static std::atomic<int64_t> count{0};
  return count;
}

using Clock = std::chrono::steady_clock;
constexpr AVRational k100ns{1, 10000000};
// How often a request may step further back when a seek lands after its position.
constexpr int kMaxBackoffs = 6;

// An overflow can only go the way `b` points, so the sign of `b` picks the limit. Time stamps come
// from the file and may lie near the ends of the range, where plain addition would be undefined.
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// Subtracting a negative `b` moves upward, so the limits are swapped compared with SatAdd.
int64_t SatSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// Meant for v >= 0: a negative value gets no check. SatShift(3000, 5) gives 96000, and anything
// above INT64_MAX >> bits gives INT64_MAX.
int64_t SatShift(int64_t v, int bits) {
  return v > (INT64_MAX >> bits) ? INT64_MAX : v << bits;
}

bool ValidRational(AVRational r) { return r.num > 0 && r.den > 0; }

// Bit count of a decoded frame as an uncompressed bitmap would hold it.
int DibBitCount(AVPixelFormat format, int codedBits) {
  // Two-bit palettes are raised to 4, the next depth in this function's range. AV_PIX_FMT_NONE
  // means the decoder has not settled on a format, so the container's own depth decides when it is
  // one of those listed. YUV formats fall to the default of 24.
  switch (format) {
    case AV_PIX_FMT_MONOWHITE:
    case AV_PIX_FMT_MONOBLACK: return 1;
    case AV_PIX_FMT_PAL8:
      if (codedBits == 1) return 1;
      if (codedBits == 2 || codedBits == 4) return 4;
      return 8;
    case AV_PIX_FMT_GRAY8: return 8;
    case AV_PIX_FMT_RGB555LE:
    case AV_PIX_FMT_RGB555BE:
    case AV_PIX_FMT_BGR555LE:
    case AV_PIX_FMT_BGR555BE:
    case AV_PIX_FMT_RGB565LE:
    case AV_PIX_FMT_RGB565BE:
    case AV_PIX_FMT_BGR565LE:
    case AV_PIX_FMT_BGR565BE:
    case AV_PIX_FMT_RGB444LE:
    case AV_PIX_FMT_RGB444BE:
    case AV_PIX_FMT_BGR444LE:
    case AV_PIX_FMT_BGR444BE: return 16;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGR0:
    case AV_PIX_FMT_RGB0:
    case AV_PIX_FMT_0RGB:
    case AV_PIX_FMT_0BGR: return 32;
    case AV_PIX_FMT_NONE:
      if (codedBits == 1 || codedBits == 4 || codedBits == 8 || codedBits == 16 || codedBits == 32) return codedBits;
      return 24;
    default: return 24;
  }
}

// The full-range formats the scaler calls deprecated, as their plain twins plus a range.
AVPixelFormat PlainFormat(AVPixelFormat f, bool& fullRange) {
  // `fullRange` is raised but never lowered, so a range the caller already read from the frame
  // survives.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// The field's name depends on the libavutil version. Either way the value is in stream ticks, and
// 0 means unknown.
int64_t FrameDuration(const AVFrame* f) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
  return f->duration;
#else
  return f->pkt_duration;
#endif
}

}  // namespace

// FFmpeg's callbacks get `this` as their opaque pointer, so an Impl must stay at one address while
// the library objects exist. The decoder therefore holds it through a unique_ptr.
struct TVideoDecoder::Impl {
  // ---- the source: a file descriptor or bytes in memory ----
  bool memory = false;
  std::string name;  // for the container's choice by extension only; never opened by name
  // Owned. The destructor closes it and CloseLibraries does not, so SeekTo can reopen the
  // container on the same descriptor.
  int fd = -1;
  // Borrowed from the caller of OpenMemory, who must keep the bytes alive until the decoder is
  // closed or opened again.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  // ---- library objects ----
  const TFFmpegApi* av = nullptr;  // the video libraries; null until an open found them
  AVFormatContext* fmt = nullptr;
  AVIOContext* avio = nullptr;
  AVCodecContext* ctx = nullptr;
  AVStream* st = nullptr;
  int streamIndex = -1;
  AVPacket* pkt = nullptr;
  AVFrame* held = nullptr;     // the current picture: the frame last taken
  AVFrame* pending = nullptr;  // decoded after `held` and not taken yet
  SwsContext* sws = nullptr;
  const SwsContext* swsConfigured = nullptr;
  int swsColorspace = -1;
  int swsRange = -1;
  std::vector<uint8_t> rgb;

  // ---- what the stream is ----
  TVideoStreamInfo info;
  // Stays true when SeekTo reopens the source, so ReadInfo runs once and the info, rate and
  // frameTicks do not change under the caller.
  bool infoKnown = false;
  bool open = false;
  AVRational timeBase{1, 90000};
  AVRational rate{0, 0};
  int64_t startTicks = 0;
  int64_t frameTicks = 0;  // one frame at the nominal rate, in stream ticks (0: unknown)
  int64_t endSlack100ns = 0;

  // ---- where decoding stands ----
  bool hasHeld = false, hasPending = false;
  int64_t heldPts = 0, heldDur = 0, pendingPts = 0, pendingDur = 0;
  // Time given to the last decoded frame, from which PtsOf continues; AV_NOPTS_VALUE right after a
  // seek.
  int64_t lastPts = AV_NOPTS_VALUE;
  int64_t position = 0;  // where decoding continues when nothing is held or pending
  // Lets PtsOf give a first frame without a time stamp the start time, which would be wrong after
  // a seek to anywhere else.
  bool fromStart = true;  // decoding began at the start of the stream
  bool draining = false, drained = false;
  bool errorSinceHeld = false;  // a packet failed after the current picture was decoded
  int seeks = 0;
  int64_t decoded = 0;
  int lastBitCount = 24;
  int lastWidth = 0, lastHeight = 0;

  // ---- bounds of the running request ----
  Clock::time_point deadline = Clock::time_point::max();
  // Failed frames and frames without a usable time are charged here too, so a damaged stream
  // cannot keep a request going for ever.
  int64_t packetsLeft = 0;
  // Once set, it holds until the next BeginRequest, so every later check in the same request gives
  // the same answer.
  bool expired = false;

  ~Impl() {
    CloseLibraries();
    if (fd >= 0) ::close(fd);
  }

  // ---- source callbacks ----
  static int Read(void* opaque, uint8_t* buf, int bufSize) {
    // FFmpeg expects AVERROR_EOF at the end of the data, not 0, so both kinds of source report it
    // that way. Returning fewer bytes than asked for is allowed, and a read broken off by a signal
    // is repeated.
    auto* d = static_cast<Impl*>(opaque);
    if (bufSize <= 0) return 0;
    if (d->memory) {
      if (d->pos >= d->size) return AVERROR_EOF;
      const size_t n = std::min(size_t(bufSize), d->size - d->pos);
      std::memcpy(buf, d->data + d->pos, n);
      d->pos += n;
      return int(n);
    }
    for (;;) {
      const ssize_t n = ::read(d->fd, buf, size_t(bufSize));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return AVERROR(EIO);
      if (n == 0) return AVERROR_EOF;
      return int(n);
    }
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* d = static_cast<Impl*>(opaque);
    // AVSEEK_FORCE may be combined with any whence, so it is removed before the comparisons.
    // AVSEEK_SIZE asks for the total size and must leave the read position alone.
    whence &= ~AVSEEK_FORCE;
    if (d->memory) {
      if (whence == AVSEEK_SIZE) return int64_t(d->size);
      int64_t base;
      if (whence == SEEK_SET) base = 0;
      else if (whence == SEEK_CUR) base = int64_t(d->pos);
      else if (whence == SEEK_END) base = int64_t(d->size);
      else return AVERROR(EINVAL);
      int64_t target;
      // A target equal to the size is accepted, and the next Read then reports the end. Anything
      // beyond it is refused and `pos` stays as it was.
      if (__builtin_add_overflow(base, offset, &target) || target < 0 || uint64_t(target) > d->size)
        return AVERROR(EINVAL);
      d->pos = size_t(target);
      return target;
    }
    if (whence == AVSEEK_SIZE) {
      struct stat s{};
      if (::fstat(d->fd, &s) != 0) return AVERROR(EIO);
      return int64_t(s.st_size);
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    const off_t r = ::lseek(d->fd, off_t(offset), whence);
    return r < 0 ? AVERROR(EINVAL) : int64_t(r);
  }

  // Nested files (playlists, references to other files) are never opened.
  static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
  }

  // FFmpeg polls this during blocking work and gives up when it returns non-zero. Setting
  // `expired` also tells SeekTo and Pump that the failure was a time-out and not a damaged file.
  static int Interrupt(void* opaque) {
    auto* d = static_cast<Impl*>(opaque);
    if (d->expired) return 1;
    if (Clock::now() > d->deadline) {
      d->expired = true;
      return 1;
    }
    return 0;
  }

  void BeginRequest() {
    const TVideoSettings& s = VideoSettings();
    // At least one millisecond and one packet, so zero or negative settings still leave a request
    // a chance to start.
    deadline = Clock::now() + std::chrono::milliseconds(std::max(1, s.TimeoutMs));
    packetsLeft = std::max<int64_t>(1, s.MaxPacketsPerRequest);
    expired = false;
  }

  bool OutOfBounds() {
    if (expired) return true;
    if (Clock::now() > deadline) expired = true;
    return expired;
  }

  // ---- opening and closing ----
  void CloseLibraries() {
    // Works on a half-opened state too: the free functions accept null, and the pointers end up
    // null, so a second call does nothing. The source itself (fd or data) is kept for a reopening.
    open = false;
    if (!av) return;  // nothing was ever allocated
    av->sws_freeContext(sws);
    sws = nullptr;
    swsConfigured = nullptr;
    av->av_frame_free(&held);
    av->av_frame_free(&pending);
    av->av_packet_free(&pkt);
    av->avcodec_free_context(&ctx);
    // The demuxer is closed before its AVIOContext, which it may still use while closing.
    if (fmt) av->avformat_close_input(&fmt);
    if (avio) {
      // With custom I/O, FFmpeg leaves the AVIOContext to its creator. The buffer is freed through
      // avio->buffer because FFmpeg may have replaced the one passed in.
      av->av_freep(&avio->buffer);
      av->avio_context_free(&avio);
    }
    st = nullptr;
    streamIndex = -1;
    hasHeld = hasPending = false;
  }

  TVideoOpen OpenLibraries() {
    // SeekTo comes through here as well to start over, so the decoding state is set afresh at the
    // end. On a failure the objects made so far stay in the members, where CloseLibraries finds
    // them.
    av = FFmpeg();
    if (!av) return TVideoOpen::NoVideoSupport;
    BeginRequest();
    pos = 0;
    // A reopening finds the descriptor wherever the last read left it, so it goes back to the
    // start.
    if (!memory && ::lseek(fd, 0, SEEK_SET) != 0) return TVideoOpen::NotOpened;
    fmt = av->avformat_alloc_context();
    if (!fmt) return TVideoOpen::NotOpened;
    fmt->interrupt_callback.callback = &Interrupt;
    fmt->interrupt_callback.opaque = this;
    fmt->io_open = &RefuseOpen;
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av->av_malloc(kBufferSize));
    if (!buffer) return TVideoOpen::NotOpened;
    avio = av->avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek);
    if (!avio) {
      // Without an AVIOContext nobody else owns the buffer.
      av->av_free(buffer);
      return TVideoOpen::NotOpened;
    }
    // Must be set before avformat_open_input, which would otherwise try to open `name` itself.
    fmt->pb = avio;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (av->avformat_open_input(&fmt, name.c_str(), nullptr, nullptr) < 0) {
      fmt = nullptr;  // freed by the failed open
      return TVideoOpen::NotOpened;
    }
    // Missing details are not fatal: the streams may still be usable.
    av->avformat_find_stream_info(fmt, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* s = fmt->streams[i];
      // Cover art is listed as a video stream with the attached-picture flag, so it is passed
      // over. The first other video stream wins.
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        streamIndex = int(i);
        break;
      }
    }
    if (streamIndex < 0) return TVideoOpen::NoVideoStream;
    // Lets the demuxer drop the other streams' packets early. Pump still checks stream_index,
    // since some may come through anyway.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (int(i) != streamIndex) fmt->streams[i]->discard = AVDISCARD_ALL;
    st = fmt->streams[streamIndex];
    const AVCodec* codec = av->avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return TVideoOpen::NoDecoder;
    ctx = av->avcodec_alloc_context3(codec);
    if (!ctx || av->avcodec_parameters_to_context(ctx, st->codecpar) < 0) return TVideoOpen::NoDecoder;
    ctx->pkt_timebase = st->time_base;
    // Zero leaves the number of threads to FFmpeg; memory sources use one.
    ctx->thread_count = memory ? 1 : std::max(0, VideoSettings().DecoderThreads);
    const int64_t maxPixels = VideoSettings().MaxFramePixels;
    // Zero, negative and too large settings all become INT_MAX. The decoder refuses pictures with
    // more pixels than this.
    ctx->max_pixels = maxPixels > 0 && maxPixels < INT_MAX ? maxPixels : INT_MAX;
    if (av->avcodec_open2(ctx, codec, nullptr) < 0) return TVideoOpen::NoDecoder;
    pkt = av->av_packet_alloc();
    held = av->av_frame_alloc();
    pending = av->av_frame_alloc();
    if (!pkt || !held || !pending) return TVideoOpen::NoDecoder;

    timeBase = ValidRational(st->time_base) ? st->time_base : AVRational{1, 90000};
    if (!infoKnown) ReadInfo();
    // A stream need not start at time zero. Requests count from here, so the public methods add
    // startTicks to their offset.
    startTicks = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    position = startTicks;
    fromStart = true;
    lastPts = AV_NOPTS_VALUE;
    draining = drained = errorSinceHeld = false;
    open = true;
    return TVideoOpen::Ok;
  }

  void ReadInfo() {
    infoKnown = true;
    const AVCodecParameters* par = st->codecpar;
    info.ContainerName = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    info.ContainerLongName = fmt->iformat && fmt->iformat->long_name ? fmt->iformat->long_name : "";
    info.CodecName = av->avcodec_get_name(par->codec_id);
    info.Width = std::max(0, par->width > 0 ? par->width : ctx->width);
    info.Height = std::max(0, par->height > 0 ? par->height : ctx->height);
    // The average rate is preferred, and FFmpeg's guess in r_frame_rate stands in when it is
    // missing. 0/0 marks an unknown rate, for which FrameByNumber refuses to answer.
    rate = st->avg_frame_rate;
    if (!ValidRational(rate)) rate = st->r_frame_rate;
    if (!ValidRational(rate)) rate = AVRational{0, 0};
    info.RateNum = rate.num;
    info.RateDen = rate.den;
    // At 30000/1001 frames a second and a time base of 1/90000 a frame is 3003 ticks. The frame
    // time below is then 333666; rounded up to 333667, a stream of 300 frames lasting 100100000
    // units would divide to 299.
    frameTicks = ValidRational(rate) ? std::max<int64_t>(0, av->av_rescale_q(1, av_inv_q(rate), timeBase)) : 0;
    // Truncated, as whole 100 ns units of a frame time are: D div T then counts every frame.
    info.FrameTime100ns =
        ValidRational(rate) ? std::max<int64_t>(0, av->av_rescale_rnd(10000000, rate.den, rate.num, AV_ROUND_DOWN)) : 0;

    int64_t d = 0;
    // The stream's own duration comes first, since the file's may be that of a longer sound track.
    // The file's is in AV_TIME_BASE units (microseconds). With neither known the result stays 0.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) d = av->av_rescale_q(st->duration, timeBase, k100ns);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) d = av->av_rescale_q(fmt->duration, AV_TIME_BASE_Q, k100ns);
    info.Duration100ns = std::max<int64_t>(0, d);
    info.DurationEstimated = fmt->duration_estimation_method != AVFMT_DURATION_FROM_STREAM;
    info.HeaderFrameCount = std::max<int64_t>(0, st->nb_frames);
    // A duration of 100100000 units at 30000/1001 gives 300 frames; 0 means no estimate.
    info.EstimatedFrameCount =
        ValidRational(rate) && info.Duration100ns > 0
            ? std::max<int64_t>(0, av->av_rescale(info.Duration100ns, rate.num, int64_t(rate.den) * 10000000))
            : 0;
    info.BitCount = DibBitCount(ctx->pix_fmt, par->bits_per_coded_sample);
  }

  // ---- decoding ----
  void ClearFrames() {
    av->av_frame_unref(held);
    av->av_frame_unref(pending);
    hasHeld = hasPending = false;
    lastPts = AV_NOPTS_VALUE;
    draining = drained = errorSinceHeld = false;
  }

  // Presentation time of a decoded frame in stream ticks, kept increasing. A frame without a
  // time after a seek cannot be placed: AV_NOPTS_VALUE.
  int64_t PtsOf(const AVFrame* f) {
    // To be called once per decoded frame, in output order, because it advances lastPts. A
    // repeated or backward time becomes the last one plus a frame: with lastPts 6000 and
    // frameTicks 3000, a second 6000 turns into 9000. When the rate is unknown the step is one
    // tick.
    int64_t p = f->best_effort_timestamp;
    if (p == AV_NOPTS_VALUE) p = f->pts;
    if (p == AV_NOPTS_VALUE) {
      if (lastPts != AV_NOPTS_VALUE) p = SatAdd(lastPts, std::max<int64_t>(1, frameTicks));
      else if (fromStart) p = startTicks;
      else return AV_NOPTS_VALUE;
    }
    if (lastPts != AV_NOPTS_VALUE && p <= lastPts) p = SatAdd(lastPts, std::max<int64_t>(1, frameTicks));
    lastPts = p;
    return p;
  }

  int64_t DurationOf(const AVFrame* f) const {
    const int64_t d = FrameDuration(f);
    // At least one tick, so a held frame covers at least its own start time.
    return std::max<int64_t>(1, d > 0 ? d : frameTicks);
  }

  // Decodes the next frame into `pending`: 1 a frame, 0 the stream ended, -1 the request ran
  // out of time or packets.
  int Pump() {
    // Frames are collected before more input is sent, since one packet can yield several and a
    // full decoder takes no new packet. Callers must have taken or dropped `pending` first,
    // because avcodec_receive_frame discards what it holds.
    for (;;) {
      int r = av->avcodec_receive_frame(ctx, pending);
      if (r == 0) {
        pendingPts = PtsOf(pending);
        if (pendingPts == AV_NOPTS_VALUE) {
          // Somewhere after the seek point, but where is unknown: not a candidate.
          av->av_frame_unref(pending);
          if (--packetsLeft < 0) return -1;
          continue;
        }
        pendingDur = DurationOf(pending);
        hasPending = true;
        ++decoded;
        DecodedInProcess().fetch_add(1, std::memory_order_relaxed);
        return 1;
      }
      if (r == AVERROR_EOF) {
        drained = true;
        return 0;
      }
      if (r != AVERROR(EAGAIN)) {
        // A frame that failed to decode; the ones after it may still come.
        errorSinceHeld = true;
        if (--packetsLeft < 0) return -1;
        continue;
      }
      // All input has been sent, so a decoder asking for more has nothing further to give.
      if (draining) {
        drained = true;
        return 0;
      }
      // With one packet left, this pass still reads it and the next one stops.
      if (OutOfBounds() || packetsLeft-- <= 0) return -1;
      r = av->av_read_frame(fmt, pkt);
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        // A read broken off by the time limit is not the end of the file. Draining must not begin
        // here, as only a flush would undo it.
        if (expired) return -1;
        if (r != AVERROR_EOF) errorSinceHeld = true;  // a damaged or cut-off file
        // A null packet tells the decoder that the input is over; the frames it still holds then
        // come out in the next passes. Pictures before a damaged spot are delivered this way too.
        av->avcodec_send_packet(ctx, nullptr);
        draining = true;
        continue;
      }
      // An empty packet (a dropped frame in some containers) would read as the end of input.
      if (pkt->stream_index != streamIndex || pkt->size <= 0) {
        av->av_packet_unref(pkt);
        continue;
      }
      // The decoder keeps its own reference to the data, so the packet can be released at once. A
      // refused packet does not stop the loop, but it is remembered, so the held picture is not
      // passed off as the one that was lost.
      r = av->avcodec_send_packet(ctx, pkt);
      av->av_packet_unref(pkt);
      if (r < 0) errorSinceHeld = true;
    }
  }

  // av_frame_move_ref expects an empty target, hence the unref first, and it leaves `pending`
  // empty for the next Pump. The error flag is cleared because it concerns only what follows the
  // held picture.
  void TakePending() {
    av->av_frame_unref(held);
    av->av_frame_move_ref(held, pending);
    heldPts = pendingPts;
    heldDur = pendingDur;
    hasHeld = true;
    hasPending = false;
    errorSinceHeld = false;
    position = heldPts;
  }

  // Where decoding goes on from, in stream ticks.
  int64_t Position() const { return hasPending ? pendingPts : hasHeld ? heldPts : position; }

  // Tries three ways in turn: to a key frame at or before `ts`, to any point not after `ts`, and
  // reopening from the start. Both frames are dropped even if all fail. The flush is needed
  // because the decoder may hold frames of the old place and takes no input once drained.
  bool SeekTo(int64_t ts) {
    ClearFrames();
    if (ctx) av->avcodec_flush_buffers(ctx);
    ++seeks;
    if (ts <= startTicks) ts = startTicks;
    int r = av->av_seek_frame(fmt, streamIndex, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = av->avformat_seek_file(fmt, streamIndex, INT64_MIN, ts, ts, 0);
    if (r >= 0) {
      // This is the time asked for; where the demuxer landed shows only when a frame is decoded.
      // CanBackOff compares it with startTicks to see whether there is anything further back.
      position = ts;
      fromStart = ts <= startTicks;
      return true;
    }
    // The container cannot seek there: read it again from the start.
    if (expired) return false;
    // OpenLibraries begins a request of its own, so the old limits are put back to keep the
    // reopening from extending the running one. Position is then startTicks, which rules out
    // further back-offs.
    const Clock::time_point keepDeadline = deadline;
    const int64_t keepPackets = packetsLeft;
    CloseLibraries();
    const bool ok = OpenLibraries() == TVideoOpen::Ok;
    deadline = keepDeadline;
    packetsLeft = keepPackets;
    return ok;
  }

  // Decoding on from here reaches the target sooner than a seek would.
  bool ForwardIsBetter(int64_t target) {
    const int64_t cur = Position();
    if (target < cur) return false;
    // 32 frames, or one second when the rate is unknown. With 3000 ticks a frame, a target up to
    // 96000 ticks ahead is reached by decoding.
    const int64_t window =
        frameTicks > 0 ? SatShift(frameTicks, 5) : av->av_rescale_q(1, AVRational{1, 1}, timeBase);
    if (SatSub(target, cur) <= window) return true;
    // Finds the last indexed key frame at or before the target. If decoding has already passed it,
    // a seek would only go back. With no index entry the answer is to seek.
    const int idx = av->av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
    if (idx >= 0) {
      const AVIndexEntry* e = av->avformat_index_get_entry(st, idx);
      if (e && e->timestamp <= cur) return true;  // no key frame between here and the target
    }
    return false;
  }

  // The end is exclusive: a frame at 3000 lasting 3000 covers 3000 to 5999.
  bool Covers(int64_t limit) const { return hasHeld && heldPts <= limit && limit < SatAdd(heldPts, heldDur); }

  TVideoFrameStatus Deliver(TIEBitmap* out, TVideoFrameStatus status) {
    // A null `out` skips the conversion, so the caller learns the status, size and bit count at no
    // further cost. Convert sets the bit count itself in the other case.
    if (out && !Convert(held, *out)) return TVideoFrameStatus::DecodeError;
    if (!out) lastBitCount = DibBitCount(AVPixelFormat(held->format), ctx->bits_per_coded_sample);
    lastWidth = held->width;
    lastHeight = held->height;
    return status;
  }

  // The stream ended after the current picture.
  TVideoFrameStatus AtEnd(int64_t limit, TIEBitmap* out) {
    if (hasHeld && heldPts <= limit) {
      if (Covers(limit)) return Deliver(out, TVideoFrameStatus::Delivered);
      // The last picture also answers for positions up to the slack past its end. After an error
      // it does not, because the lost frame may be the one asked for.
      const int64_t slack = endSlack100ns > 0 ? av->av_rescale_q(endSlack100ns, k100ns, timeBase) : 0;
      if (!errorSinceHeld && limit < SatAdd(SatAdd(heldPts, heldDur), slack))
        return Deliver(out, TVideoFrameStatus::Delivered);
    }
    return errorSinceHeld ? TVideoFrameStatus::DecodeError : TVideoFrameStatus::BeyondEnd;
  }

  // False once the last seek went to the start of the stream, since nothing lies before it.
  bool CanBackOff(int backoffs) { return position > startTicks && backoffs < kMaxBackoffs && !OutOfBounds(); }

  // Seeks further before the target than the last attempt did.
  bool BackOff(int64_t target, int& backoffs) {
    const int64_t oneSecond = av->av_rescale_q(1, AVRational{1, 1}, timeBase);
    // The step is one second or 16 frames, whichever is longer, doubled at each try. At 90000
    // ticks a second and 3000 a frame that is 90000, 180000, 360000 and so on, counted back from
    // the target and not from the last attempt.
    const int64_t back = SatShift(std::max<int64_t>({oneSecond, SatShift(frameTicks, 4), 1}), backoffs++);
    return SeekTo(SatSub(target, back));
  }

  // The frame shown at stream time `target` (ticks).
  TVideoFrameStatus Request(int64_t target, TIEBitmap* out) {
    if (!open) return TVideoFrameStatus::NotOpen;
    BeginRequest();
    // Half a frame of slack absorbs rounding in the container's time stamps.
    const int64_t limit = SatAdd(target, frameTicks / 2);

    // With frames of 3000 ticks, a request for 6000 has the limit 7500, so it also finds a frame
    // stamped 6001. Nothing is decoded when the held picture covers the limit, when the next one
    // is known to start later, or when the stream is known to have ended.
    if (hasHeld && heldPts <= limit) {
      if (Covers(limit)) return Deliver(out, TVideoFrameStatus::Delivered);
      if (hasPending && pendingPts > limit)
        return errorSinceHeld ? TVideoFrameStatus::DecodeError : Deliver(out, TVideoFrameStatus::Delivered);
      if (!hasPending && drained) return AtEnd(limit, out);
    }
    // Decoding on keeps the held and pending frames while a seek drops them, so after a seek
    // hasHeld means that a frame was decoded since.
    if (!ForwardIsBetter(target) && !SeekTo(target)) return TVideoFrameStatus::DecodeError;

    int backoffs = 0;
    // Each pass gets a pending frame and takes it if it starts by the limit. The loop ends when
    // the held frame covers the limit or the next one starts after it. An earlier frame is kept
    // meanwhile, because only its successor shows whether it stays on screen.
    for (;;) {
      if (!hasPending) {
        const int r = Pump();
        if (r < 0) {
          // Out of time or packets: the best picture so far, if there is one.
          if (hasHeld && heldPts <= limit) return Deliver(out, TVideoFrameStatus::TimedOut);
          return TVideoFrameStatus::DecodeError;
        }
        if (r == 0) {
          if (!hasHeld && CanBackOff(backoffs)) {
            // The seek landed where no frame can be decoded any more: start further back.
            if (!BackOff(target, backoffs)) return TVideoFrameStatus::DecodeError;
            continue;
          }
          return AtEnd(limit, out);
        }
      }
      if (pendingPts > limit) {
        if (hasHeld) {
          // The frame before a gap stays shown, unless the gap is a frame that failed.
          return errorSinceHeld ? TVideoFrameStatus::DecodeError : Deliver(out, TVideoFrameStatus::Delivered);
        }
        if (CanBackOff(backoffs)) {
          // The seek landed after the target: start further back.
          if (!BackOff(target, backoffs)) return TVideoFrameStatus::DecodeError;
          continue;
        }
        // A position before the first frame shows the first frame.
        TakePending();
        return Deliver(out, TVideoFrameStatus::Delivered);
      }
      TakePending();
      if (Covers(limit)) return Deliver(out, TVideoFrameStatus::Delivered);
    }
  }

  // ---- copying a frame into a raster ----
  bool Convert(const AVFrame* f, TIEBitmap& out) {
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || !f->data[0]) return false;
    const auto format = AVPixelFormat(f->format);
    const int bits = DibBitCount(format, ctx->bits_per_coded_sample);
    lastBitCount = bits;
    out.DropAlphaPlane();
    // The format is checked as well, because DibBitCount can also answer 1 for AV_PIX_FMT_NONE,
    // which ConvertMono has no branch for.
    if (bits == 1 && (format == AV_PIX_FMT_MONOWHITE || format == AV_PIX_FMT_MONOBLACK || format == AV_PIX_FMT_PAL8))
      return ConvertMono(f, format, out);

    if (!out.Reallocate(w, h, ie24RGB)) return false;
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat src = PlainFormat(format, fullRange);
    sws = av->sws_getCachedContext(sws, w, h, src, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    // A frame that does not name its colour matrix is read with the scaler's default one.
    const int colorspace = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(f->colorspace);
    if (sws != swsConfigured || colorspace != swsColorspace || int(fullRange) != swsRange) {
      // Meaningful for YUV sources only; others keep the defaults.
      av->sws_setColorspaceDetails(sws, av->sws_getCoefficients(colorspace), fullRange ? 1 : 0,
                               av->sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      swsConfigured = sws;
      swsColorspace = colorspace;
      swsRange = fullRange ? 1 : 0;
    }
    // A scratch picture with rows aligned for the scaler's vector code, and spare bytes after.
    const size_t stride = (size_t(w) * 3 + 63) & ~size_t(63);
    const size_t need = stride * size_t(h) + 64;
    // The buffer only grows and is reused from frame to frame.
    if (rgb.size() < need) rgb.resize(need);
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(stride), 0, 0, 0};
    if (av->sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride) <= 0) return false;
    const size_t rowBytes = size_t(w) * 3;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = out.RowPointer(y);
      if (!row) return false;
      // Copies the pixel bytes alone; the padding of the scratch row stays behind.
      std::memcpy(row, rgb.data() + size_t(y) * stride, rowBytes);
    }
    return true;
  }

  bool ConvertMono(const AVFrame* f, AVPixelFormat format, TIEBitmap& out) {
    const int w = f->width, h = f->height;
    if (!out.Reallocate(w, h, ie1g)) return false;
    const size_t rowBytes = (size_t(w) + 7) / 8;
    // A negative linesize means rows stored bottom-up, so its size is compared without the sign.
    // One-bit formats need a bit per pixel in each row, while a palette picture needs a byte per
    // pixel and its palette in data[1].
    if (format != AV_PIX_FMT_PAL8 && size_t(std::abs(f->linesize[0])) < rowBytes) return false;
    if (format == AV_PIX_FMT_PAL8 && (size_t(std::abs(f->linesize[0])) < size_t(w) || !f->data[1])) return false;
    // Clears the unused bits after the last pixel. A width of 10 uses two bits of the last byte,
    // so the shift is 6 and the mask 0xC0; a width of 16 gives shift 0 and mask 0xFF.
    const uint8_t lastMask = uint8_t(0xFF << ((8 - w % 8) % 8));
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = f->data[0] + ptrdiff_t(y) * f->linesize[0];
      uint8_t* d = out.RowPointer(y);
      if (!d) return false;
      if (format == AV_PIX_FMT_MONOBLACK) {
        std::memcpy(d, s, rowBytes);
      } else if (format == AV_PIX_FMT_MONOWHITE) {
        // In AV_PIX_FMT_MONOWHITE a 0 bit is white. The bitmap is written with 1 as white, as in
        // AV_PIX_FMT_MONOBLACK, so the bits are flipped.
        for (size_t i = 0; i < rowBytes; ++i) d[i] = uint8_t(~s[i]);
      } else {
        // Two-colour palette: each entry becomes white or black by its luminance.
        const auto* pal = reinterpret_cast<const uint32_t*>(f->data[1]);
        std::memset(d, 0, rowBytes);
        for (int x = 0; x < w; ++x) {
          // Palette entries are 32-bit 0xAARRGGBB values, so blue is the low byte; alpha is
          // ignored.
          const uint32_t c = pal[s[x]];
          const TBGR bgr{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)};
          // The leftmost pixel is the top bit: pixel 10 sets 0x20 in byte 1.
          if (Luminance(bgr) >= 128) d[x >> 3] = uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
        }
      }
      d[rowBytes - 1] &= lastMask;
    }
    return true;
  }
};

TVideoDecoder::TVideoDecoder() : impl_(std::make_unique<Impl>()) {}

TVideoDecoder::~TVideoDecoder() = default;

// After a failure the descriptor stays with the new Impl until the next open, Close or the
// destructor. Counters, last sizes and the end slack start afresh with each open.
TVideoOpen TVideoDecoder::OpenFile(const std::filesystem::path& file) {
  Close();
  impl_ = std::make_unique<Impl>();
  impl_->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl_->fd < 0) return TVideoOpen::NotOpened;
  struct stat s{};
  // Pipes, devices and directories are turned away here, before FFmpeg gets to read from them.
  if (::fstat(impl_->fd, &s) != 0 || !S_ISREG(s.st_mode)) return TVideoOpen::NotOpened;
  impl_->name = file.string();
  const TVideoOpen r = impl_->OpenLibraries();
  if (r != TVideoOpen::Ok) impl_->CloseLibraries();
  impl_->infoKnown = r == TVideoOpen::Ok;
  // The limit belonged to the opening; with it lifted, the interrupt callback finds no deadline to
  // pass until the next request.
  impl_->deadline = Clock::time_point::max();
  return r;
}

TVideoOpen TVideoDecoder::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  impl_ = std::make_unique<Impl>();
  impl_->memory = true;
  impl_->data = data;
  // A null pointer counts as an empty source whatever `size` says, so Read reports the end and
  // never copies from it.
  impl_->size = data ? size : 0;
  const TVideoOpen r = impl_->OpenLibraries();
  if (r != TVideoOpen::Ok) impl_->CloseLibraries();
  impl_->infoKnown = r == TVideoOpen::Ok;
  impl_->deadline = Clock::time_point::max();
  return r;
}

// The old Impl's destructor frees the library objects and closes the descriptor. A new one takes
// its place because the other methods use impl_ without a null check.
void TVideoDecoder::Close() { impl_ = std::make_unique<Impl>(); }

bool TVideoDecoder::IsOpen() const { return impl_->open; }

const TVideoStreamInfo& TVideoDecoder::Info() const { return impl_->info; }

// The number is turned into a time at the nominal rate, not counted off: frame 100 at 30000/1001
// with a 1/90000 time base lies 300300 ticks after the start. Without a rate there is no such
// time, hence BadPosition.
TVideoFrameStatus TVideoDecoder::FrameByNumber(int64_t n, TIEBitmap* out) {
  Impl& d = *impl_;
  if (!d.open) return TVideoFrameStatus::NotOpen;
  if (n < 0 || !ValidRational(d.rate)) return TVideoFrameStatus::BadPosition;
  const int64_t offset = d.av->av_rescale_q(n, av_inv_q(d.rate), d.timeBase);
  // av_rescale_q returns INT64_MIN when the result does not fit, so a huge number ends as a bad
  // position.
  if (offset < 0 || offset == INT64_MIN) return TVideoFrameStatus::BadPosition;
  const TVideoFrameStatus s = d.Request(SatAdd(d.startTicks, offset), out);
  d.deadline = Clock::time_point::max();
  return s;
}

// Needs no frame rate, so it also serves streams for which FrameByNumber refuses.
TVideoFrameStatus TVideoDecoder::FrameAtTime(int64_t time100ns, TIEBitmap* out) {
  Impl& d = *impl_;
  if (!d.open) return TVideoFrameStatus::NotOpen;
  if (time100ns < 0) return TVideoFrameStatus::BadPosition;
  const int64_t offset = d.av->av_rescale_q(time100ns, k100ns, d.timeBase);
  if (offset < 0 || offset == INT64_MIN) return TVideoFrameStatus::BadPosition;
  const TVideoFrameStatus s = d.Request(SatAdd(d.startTicks, offset), out);
  d.deadline = Clock::time_point::max();
  return s;
}

// Kept in the Impl, so it has to be set again after each open.
void TVideoDecoder::SetEndSlack(int64_t slack100ns) { impl_->endSlack100ns = std::max<int64_t>(0, slack100ns); }

// Decodes from the start and takes the time between the first two frames: 3003 ticks of 1/90000
// give 333667. This moves the decoder and drops the held picture. The result is 0 when no second
// frame came within the limits.
int64_t TVideoDecoder::MeasureFrameTime() {
  Impl& d = *impl_;
  if (!d.open) return 0;
  d.BeginRequest();
  int64_t result = 0;
  if (d.SeekTo(d.startTicks)) {
    int64_t first = AV_NOPTS_VALUE;
    while (d.Pump() > 0) {
      d.TakePending();
      if (first == AV_NOPTS_VALUE) {
        first = d.heldPts;
      } else if (d.heldPts != first) {
        result = std::max<int64_t>(0, d.av->av_rescale_q(d.heldPts - first, d.timeBase, k100ns));
        break;
      }
    }
  }
  d.deadline = Clock::time_point::max();
  return result;
}

// Moves the decoder, as MeasureFrameTime does. With an unknown duration the seek target falls
// before the start, SeekTo raises it to the start, and the whole stream is decoded as far as the
// limits allow.
int64_t TVideoDecoder::MeasureDuration() {
  Impl& d = *impl_;
  if (!d.open) return 0;
  d.BeginRequest();
  // From the key frame before the estimated end less two seconds, to the last frame.
  const int64_t estimatedEnd = SatAdd(d.startTicks, d.av->av_rescale_q(d.info.Duration100ns, k100ns, d.timeBase));
  const int64_t twoSeconds = d.av->av_rescale_q(2, AVRational{1, 1}, d.timeBase);
  int64_t end = AV_NOPTS_VALUE;
  // Stays -1 when the seek fails. Only 0, a stream decoded to its end, leads to a result.
  int r = -1;
  if (d.SeekTo(SatSub(estimatedEnd, twoSeconds))) {
    while ((r = d.Pump()) > 0) {
      d.TakePending();
      end = std::max(end == AV_NOPTS_VALUE ? INT64_MIN : end, SatAdd(d.heldPts, d.heldDur));
    }
  }
  d.deadline = Clock::time_point::max();
  if (r != 0 || end == AV_NOPTS_VALUE || end <= d.startTicks) return 0;  // cut short: no answer
  // With a start of 0 and a last frame at 897000 lasting 3000, the end is 900000, which at 1/90000
  // is 10 seconds or 100000000 units.
  return std::max<int64_t>(0, d.av->av_rescale_q(end - d.startTicks, d.timeBase, k100ns));
}

int TVideoDecoder::LastBitCount() const { return impl_->lastBitCount; }

int TVideoDecoder::LastWidth() const { return impl_->lastWidth; }

int TVideoDecoder::LastHeight() const { return impl_->lastHeight; }

// Includes the seeks made by back-offs and measurements, and starts from zero at each open.
int TVideoDecoder::SeekCount() const { return impl_->seeks; }

int64_t TVideoDecoder::DecodedFrames() const { return impl_->decoded; }

int64_t VideoFramesDecodedInProcess() { return DecodedInProcess().load(std::memory_order_relaxed); }

std::string VideoSupportProblem() { return FFmpegProblem(); }

TVideoFailure VideoFailureOf(TVideoOpen result) {
  switch (result) {
    case TVideoOpen::Ok: break;
    case TVideoOpen::NotOpened: return {TLoadOutcome::NotFormat, "video: container not readable"};
    case TVideoOpen::NoVideoStream: return {TLoadOutcome::Unsupported, "video: no video stream"};
    case TVideoOpen::NoDecoder: return {TLoadOutcome::Unsupported, "video: no decoder for the stream"};
    case TVideoOpen::NoVideoSupport: return {TLoadOutcome::Unsupported, "video: " + VideoSupportProblem()};
  }
  return {TLoadOutcome::Done, {}};
}

TVideoFailure VideoFailureOf(TVideoFrameStatus status) {
  switch (status) {
    case TVideoFrameStatus::Delivered:
    // A request that ran out of time still delivered the best picture it had, so it counts as
    // done.
    case TVideoFrameStatus::TimedOut: break;
    case TVideoFrameStatus::BeyondEnd: return {TLoadOutcome::Truncated, "video: no frame at that position"};
    case TVideoFrameStatus::DecodeError: return {TLoadOutcome::BadData, "video: frame not decodable"};
    case TVideoFrameStatus::NotOpen: return {TLoadOutcome::Failed, "video: not open"};
    case TVideoFrameStatus::BadPosition: return {TLoadOutcome::Failed, "video: position out of range"};
  }
  return {TLoadOutcome::Done, {}};
}

}  // namespace vantrel
