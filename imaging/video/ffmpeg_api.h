// The video libraries, loaded at run time on first need: programs that never open a video do
// not pay for mapping and relocating them (and the hundred libraries they pull in) at start-up.
// Every function the decoder calls is one entry of TFFmpegApi, typed from its declaration so
// the compiler checks each call. Header-only helpers (av_inv_q, AVERROR, ...) need no entry.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace vantrel {

struct TFFmpegApi {
  // libavutil
  decltype(&::av_malloc) av_malloc = nullptr;
  decltype(&::av_free) av_free = nullptr;
  decltype(&::av_freep) av_freep = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_frame_move_ref) av_frame_move_ref = nullptr;
  decltype(&::av_rescale) av_rescale = nullptr;
  decltype(&::av_rescale_q) av_rescale_q = nullptr;
  decltype(&::av_rescale_rnd) av_rescale_rnd = nullptr;
  // libswscale
  decltype(&::sws_getCachedContext) sws_getCachedContext = nullptr;
  decltype(&::sws_setColorspaceDetails) sws_setColorspaceDetails = nullptr;
  decltype(&::sws_getCoefficients) sws_getCoefficients = nullptr;
  decltype(&::sws_scale) sws_scale = nullptr;
  decltype(&::sws_freeContext) sws_freeContext = nullptr;
  // libavcodec
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
  decltype(&::avcodec_get_name) avcodec_get_name = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::avcodec_flush_buffers) avcodec_flush_buffers = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  // libavformat
  decltype(&::avio_alloc_context) avio_alloc_context = nullptr;
  decltype(&::avio_context_free) avio_context_free = nullptr;
  decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::av_seek_frame) av_seek_frame = nullptr;
  decltype(&::avformat_seek_file) avformat_seek_file = nullptr;
  decltype(&::av_index_search_timestamp) av_index_search_timestamp = nullptr;
  decltype(&::avformat_index_get_entry) avformat_index_get_entry = nullptr;
};

// The shared libraries by soname, in the order they are loaded (each needs only the ones
// before it). The defaults are the versions the headers above describe.
struct TFFmpegLibraries {
  std::string Util = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  std::string Scale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  std::string Codec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  std::string Format = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
};

struct TFFmpegLoad {
  std::unique_ptr<const TFFmpegApi> Api;  // null when a library or a function is missing
  std::string Problem;                    // what is missing, as the dynamic loader says it
};

// Loads the libraries and resolves every entry; the libraries stay loaded for the process's
// lifetime once all were found (and are released again when one was missing). Their logging
// is silenced: failures come back as results, not as text on stderr.
TFFmpegLoad LoadFFmpeg(const TFFmpegLibraries& libraries);

// The process's libraries, loaded by the first call (thread-safe); null when they cannot be
// loaded, FFmpegProblem() then saying why.
const TFFmpegApi* FFmpeg();

// Empty until a load failed; then what was missing.
std::string FFmpegProblem();

// Tests: while one lives, FFmpeg() and FFmpegProblem() answer from a load of `libraries`
// made by its constructor instead of the process's own. Not thread-safe; one at a time, and
// decoders opened while it lives must be gone before it ends.
class TScopedFFmpegForTesting {
 public:
  explicit TScopedFFmpegForTesting(const TFFmpegLibraries& libraries);
  ~TScopedFFmpegForTesting();
  TScopedFFmpegForTesting(const TScopedFFmpegForTesting&) = delete;
  TScopedFFmpegForTesting& operator=(const TScopedFFmpegForTesting&) = delete;

 private:
  TFFmpegLoad load_;
};

}  // namespace vantrel
