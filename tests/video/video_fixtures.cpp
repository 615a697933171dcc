/*
 * Draws a test picture that depends only on the frame number, encodes a run of such pictures into
 * a clip, and checks decoded pictures against the same formula. PatternPixel is the shared source
 * of truth: WriteClip paints from it, and the two difference functions recompute it, so no
 * reference images are stored. Inside WriteClip a Writer owns the muxer, encoders and packet.
 * Streams are set up and encoders opened before the header, audio and video are then sent in step,
 * and both encoders are flushed before the trailer.
 */
#include "video_fixtures.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "support/test_support.h"

namespace vantrel::test {

namespace {

// Its destructor does the cleanup, so WriteClip can return at any point, even half set up; members
// not yet created are still null.
struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* pkt = av_packet_alloc();
  std::string error;

  ~Writer() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (oc) {
      // avformat_free_context frees the streams but does not close the output file, so pb has to
      // be closed first, while oc still exists.
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
    av_packet_free(&pkt);
  }

  bool Fail(const std::string& what) {
    // Keeps the first message, the one closest to the cause, and returns false so callers can fail
    // in one statement.
    if (error.empty()) error = what;
    return false;
  }

  bool Drain(AVCodecContext* enc, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(enc, pkt);
      // EAGAIN means the encoder wants another frame, EOF that a flush is complete; both end the
      // loop normally.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encoding failed");
      // Writing the header may change the stream's time base, so timestamps are converted here.
      // With a stream base of 1/1000, audio pts 800 in 1/8000 units becomes 100.
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc, pkt) < 0) return Fail("writing a packet failed");
    }
  }

  // Draining after each frame leaves the encoder ready for the next one. A null frame starts the
  // flush, and Drain then runs on to EOF.
  bool Send(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    if (avcodec_send_frame(enc, frame) < 0) return Fail("the encoder refused a frame");
    return Drain(enc, st);
  }
};

}  // namespace

TBGR PatternPixel(int k, int x, int y, int width, int height) {
  if (y < height / 3) {
    // The highest bit is leftmost. At width 96, x = 50 gives bar 5, which shows bit 4 of k. Ten
    // bars hold 0 to 1023; larger numbers wrap.
    const int bar = std::min(kCodeBars - 1, x * kCodeBars / std::max(1, width));
    const bool on = (k >> (kCodeBars - 1 - bar)) & 1;
    const uint8_t v = on ? 255 : 0;
    return TBGR{v, v, v};
  }
  return TBGR{uint8_t((k * 11 + 40) & 0xFF), uint8_t((y * 255 / std::max(1, height) + k * 3) & 0xFF),
              uint8_t((x * 255 / std::max(1, width) + k * 7) & 0xFF)};
}

int FrameNumberOf(const TIEBitmap& picture) {
  const int w = picture.Width(), h = picture.Height();
  // Below 3 rows height / 3 is 0 and the pattern has no bar rows; below kCodeBars columns some
  // bars have no pixel.
  if (w < kCodeBars || h < 3) return -1;
  int k = 0;
  for (int bar = 0; bar < kCodeBars; ++bar) {
    // Samples the middle of each bar, away from edges that lossy coding blurs. For 96 x 64, bar 0
    // is read at x = 4, y = 10, halfway down the 21 bar rows.
    const int x = (2 * bar + 1) * w / (2 * kCodeBars);
    const int lum = Luminance(picture.ColorAt(x, h / 6));
    // A mid grey is neither black nor white, so the whole number is rejected instead of guessing
    // one bit.
    if (lum > 80 && lum < 175) return -1;
    k = (k << 1) | (lum >= 128 ? 1 : 0);
  }
  return k;
}

double MeanDifferenceFromPattern(const TIEBitmap& picture, int k) {
  const int w = picture.Width(), h = picture.Height();
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TBGR a = picture.ColorAt(x, y), b = PatternPixel(k, x, y, w, h);
      sum += std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
    }
  return w > 0 && h > 0 ? sum / (3.0 * w * h) : 0;
}

int MaxDifferenceFromPattern(const TIEBitmap& picture, int k) {
  const int w = picture.Width(), h = picture.Height();
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TBGR a = picture.ColorAt(x, y), b = PatternPixel(k, x, y, w, h);
      worst = std::max({worst, std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r)});
    }
  return worst;
}

bool SamePixels(const TIEBitmap& a, const TIEBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  // Bytes holding pixels, rounded up, so row padding is not compared: 10 pixels of 1 bit need 2
  // bytes.
  const size_t bytes = (size_t(a.Width()) * size_t(a.BitsPerPixel()) + 7) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.RowPointer(y), b.RowPointer(y), bytes) != 0) return false;
  return true;
}

bool WriteClip(const std::filesystem::path& file, const ClipSpec& spec, std::string* error) {
  // This setting is process-wide and stays in force after the function returns.
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  auto done = [&](bool ok) {
    if (!ok && error) *error = w.error;
    return ok;
  };
  if (avformat_alloc_output_context2(&w.oc, nullptr, spec.container.c_str(), file.c_str()) < 0 || !w.oc)
    return done(w.Fail("no muxer " + spec.container));
  const AVRational rate{spec.rateNum, spec.rateDen};

  if (!spec.codec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!codec) return done(w.Fail("no encoder " + spec.codec));
    w.videoStream = avformat_new_stream(w.oc, nullptr);
    w.video = avcodec_alloc_context3(codec);
    AVCodecContext* enc = w.video;
    enc->width = spec.width;
    enc->height = spec.height;
    // One tick is one frame, so a frame's pts is simply its number.
    enc->time_base = av_inv_q(rate);
    enc->framerate = rate;
    enc->gop_size = spec.gop;
    enc->max_b_frames = spec.bFrames;
    enc->pix_fmt = !spec.pixelFormat.empty() ? av_get_pix_fmt(spec.pixelFormat.c_str())
                   : codec->pix_fmts                 ? codec->pix_fmts[0]
                                                     : AV_PIX_FMT_YUV420P;
    if (spec.quality > 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = FF_QP2LAMBDA * spec.quality;
    }
    if (spec.codec == "mjpeg") enc->color_range = AVCOL_RANGE_JPEG;
    // Must be set before the encoder opens, because opening is what produces the global header
    // copied into codecpar below.
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) return done(w.Fail("cannot open encoder " + spec.codec));
    avcodec_parameters_from_context(w.videoStream->codecpar, enc);
    w.videoStream->time_base = enc->time_base;
    w.videoStream->avg_frame_rate = rate;
  }
  if (spec.audio) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    w.audioStream = avformat_new_stream(w.oc, nullptr);
    w.audio = avcodec_alloc_context3(codec);
    w.audio->sample_rate = 8000;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.audio->ch_layout, 1);
    w.audio->time_base = AVRational{1, 8000};
    if (avcodec_open2(w.audio, codec, nullptr) < 0) return done(w.Fail("cannot open the audio encoder"));
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }
  if (avio_open(&w.oc->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return done(w.Fail("cannot create the file"));
  if (avformat_write_header(w.oc, nullptr) < 0) return done(w.Fail("the muxer refused the header"));

  // Audio for as long as the video lasts (one second without video).
  const int64_t samples = spec.codec.empty() ? 8000 : int64_t(8000) * spec.frames * spec.rateDen / spec.rateNum;
  int64_t audioDone = 0;
  auto sendAudioUpTo = [&](int64_t until) {
    while (w.audio && audioDone < until) {
      AVFrame* a = av_frame_alloc();
      a->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_copy(&a->ch_layout, &w.audio->ch_layout);
      a->sample_rate = 8000;
      // At 25 frames per second each video frame asks for 320 samples; without video the 8000
      // samples go out in ten blocks of 800.
      a->nb_samples = int(std::min<int64_t>(800, until - audioDone));
      av_frame_get_buffer(a, 0);
      auto* s = reinterpret_cast<int16_t*>(a->data[0]);
      // A sawtooth from -16000 to 15200, repeating every 40 samples. Counting from audioDone keeps
      // it continuous across blocks.
      for (int i = 0; i < a->nb_samples; ++i) s[i] = int16_t(((audioDone + i) % 40) * 800 - 16000);
      a->pts = audioDone;
      audioDone += a->nb_samples;
      const bool ok = w.Send(w.audio, w.audioStream, a);
      av_frame_free(&a);
      if (!ok) return false;
    }
    return true;
  };

  if (w.video) {
    AVCodecContext* enc = w.video;
    SwsContext* sws = enc->pix_fmt == AV_PIX_FMT_PAL8
                          ? nullptr
                          : sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width, spec.height,
                                           enc->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws && enc->pix_fmt != AV_PIX_FMT_PAL8) return done(w.Fail("no converter to the encoder's format"));
    std::vector<uint8_t> bgr(size_t(spec.width) * 3 * size_t(spec.height));
    for (int k = 0; k < spec.frames; ++k) {
      // Skipping leaves a gap in the pts values. The audio catches up at the next coded frame, or
      // after the loop.
      if (std::find(spec.dropped.begin(), spec.dropped.end(), k) != spec.dropped.end()) continue;
      for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
          const TBGR c = PatternPixel(k, x, y, spec.width, spec.height);
          uint8_t* p = &bgr[(size_t(y) * spec.width + x) * 3];
          p[0] = c.b;
          p[1] = c.g;
          p[2] = c.r;
        }
      // A new frame each time, since an encoder may keep references to earlier ones, for example
      // to reorder B-frames.
      AVFrame* f = av_frame_alloc();
      f->format = enc->pix_fmt;
      f->width = spec.width;
      f->height = spec.height;
      av_frame_get_buffer(f, 32);
      if (enc->pix_fmt == AV_PIX_FMT_PAL8) {
        // A grey ramp as the palette: index = grey level.
        auto* pal = reinterpret_cast<uint32_t*>(f->data[1]);
        for (int i = 0; i < 256; ++i) pal[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(i) << 8 | uint32_t(i);
        for (int y = 0; y < spec.height; ++y)
          for (int x = 0; x < spec.width; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(Luminance(PatternPixel(k, x, y, spec.width, spec.height)));
      } else {
        const uint8_t* src[1] = {bgr.data()};
        const int srcStride[1] = {spec.width * 3};
        sws_scale(sws, src, srcStride, 0, spec.height, f->data, f->linesize);
      }
      f->pts = k;
      if (enc->color_range != AVCOL_RANGE_UNSPECIFIED) f->color_range = enc->color_range;
      // Audio goes first, up to the end of frame k, so the interleaving muxer has little to
      // buffer.
      const bool ok = sendAudioUpTo(int64_t(8000) * (k + 1) * spec.rateDen / spec.rateNum) &&
                      w.Send(enc, w.videoStream, f);
      av_frame_free(&f);
      if (!ok) {
        sws_freeContext(sws);
        return done(false);
      }
    }
    sws_freeContext(sws);
    // Flushes pictures the encoder still holds back; without this the last frames could be
    // missing.
    if (!w.Send(enc, w.videoStream, nullptr)) return done(false);
  }
  if (!sendAudioUpTo(samples)) return done(false);
  if (w.audio && !w.Send(w.audio, w.audioStream, nullptr)) return done(false);
  if (av_write_trailer(w.oc) < 0) return done(w.Fail("the muxer refused the trailer"));
  return done(true);
}

// Reports a failed write as a test failure and returns an empty vector. The muxer is chosen by
// container name, not by the file extension.
std::vector<uint8_t> ClipBytes(const ClipSpec& spec) {
  TempDir dir;
  const auto file = dir / ("clip." + (spec.container == "matroska" ? std::string("mkv") : spec.container));
  std::string error;
  if (!WriteClip(file, spec, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  return ReadFileBytes(file);
}

}  // namespace vantrel::test
