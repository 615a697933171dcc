/*
 * Opens the four FFmpeg libraries with dlopen and fills a TFFmpegApi table with their functions,
 * so callers reach FFmpeg through pointers rather than link-time symbols. LoadFFmpeg is one
 * complete attempt: open a library, resolve its entries, go on to the next, and hand out the table
 * only when nothing was missing. FFmpeg() makes that attempt once per process and keeps the
 * result, a failure included. Two atomic pointers publish results, one for the process's load and
 * one for a test's, and the test's is looked at first.
 */
#include "imaging/video/ffmpeg_api.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

// Libraries opened so far by one load, released again when a later step fails.
class TOpenLibraries {
 public:
  // Handles close in reverse order of opening, so a library goes before the ones it depends on.
  // After Keep() the list is empty and nothing is closed.
  ~TOpenLibraries() {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) ::dlclose(*it);
  }
  // Every symbol is bound now, so a broken installation fails here rather than in a later call.
  void* Open(const std::string& soname, std::string& problem) {
    void* h = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      problem = why ? why : soname + ": cannot be loaded";
      return nullptr;
    }
    handles_.push_back(h);
    return h;
  }
  // The libraries stay loaded for the rest of the process.
  void Keep() { handles_.clear(); }

 private:
  std::vector<void*> handles_;
};

// Resolves one function into `entry`; false (with the reason) when the library lacks it.
template <typename F>
bool Resolve(void* library, const char* name, F& entry, std::string& problem) {
  ::dlerror();
  // The dlerror call above clears any older message, so the text read after a failed lookup
  // belongs to this symbol.
  entry = reinterpret_cast<F>(::dlsym(library, name));
  if (entry) return true;
  const char* why = ::dlerror();
  problem = why ? why : std::string(name) + ": not found";
  return false;
}

// The entry and the name looked up are one token, so they cannot drift apart.
#define VANTREL_RESOLVE(library, function) Resolve(library, #function, api->function, problem)

// The && chain stops at the first missing function, so `problem` names that one. LoadFFmpeg then
// drops the partly filled table.
bool ResolveUtil(void* lib, TFFmpegApi* api, std::string& problem) {
  return VANTREL_RESOLVE(lib, av_malloc) && VANTREL_RESOLVE(lib, av_free) && VANTREL_RESOLVE(lib, av_freep) &&
         VANTREL_RESOLVE(lib, av_frame_alloc) && VANTREL_RESOLVE(lib, av_frame_free) &&
         VANTREL_RESOLVE(lib, av_frame_unref) && VANTREL_RESOLVE(lib, av_frame_move_ref) &&
         VANTREL_RESOLVE(lib, av_rescale) && VANTREL_RESOLVE(lib, av_rescale_q) &&
         VANTREL_RESOLVE(lib, av_rescale_rnd);
}

bool ResolveScale(void* lib, TFFmpegApi* api, std::string& problem) {
  return VANTREL_RESOLVE(lib, sws_getCachedContext) && VANTREL_RESOLVE(lib, sws_setColorspaceDetails) &&
         VANTREL_RESOLVE(lib, sws_getCoefficients) && VANTREL_RESOLVE(lib, sws_scale) &&
         VANTREL_RESOLVE(lib, sws_freeContext);
}

bool ResolveCodec(void* lib, TFFmpegApi* api, std::string& problem) {
  return VANTREL_RESOLVE(lib, av_packet_alloc) && VANTREL_RESOLVE(lib, av_packet_free) &&
         VANTREL_RESOLVE(lib, av_packet_unref) && VANTREL_RESOLVE(lib, avcodec_find_decoder) &&
         VANTREL_RESOLVE(lib, avcodec_get_name) && VANTREL_RESOLVE(lib, avcodec_alloc_context3) &&
         VANTREL_RESOLVE(lib, avcodec_parameters_to_context) && VANTREL_RESOLVE(lib, avcodec_open2) &&
         VANTREL_RESOLVE(lib, avcodec_send_packet) && VANTREL_RESOLVE(lib, avcodec_receive_frame) &&
         VANTREL_RESOLVE(lib, avcodec_flush_buffers) && VANTREL_RESOLVE(lib, avcodec_free_context);
}

bool ResolveFormat(void* lib, TFFmpegApi* api, std::string& problem) {
  return VANTREL_RESOLVE(lib, avio_alloc_context) && VANTREL_RESOLVE(lib, avio_context_free) &&
         VANTREL_RESOLVE(lib, avformat_alloc_context) && VANTREL_RESOLVE(lib, avformat_open_input) &&
         VANTREL_RESOLVE(lib, avformat_find_stream_info) && VANTREL_RESOLVE(lib, avformat_close_input) &&
         VANTREL_RESOLVE(lib, av_read_frame) && VANTREL_RESOLVE(lib, av_seek_frame) &&
         VANTREL_RESOLVE(lib, avformat_seek_file) && VANTREL_RESOLVE(lib, av_index_search_timestamp) &&
         VANTREL_RESOLVE(lib, avformat_index_get_entry);
}

#undef VANTREL_RESOLVE

// Null means no test load is in force.
std::atomic<const TFFmpegLoad*>& TestLoad() {
  static std::atomic<const TFFmpegLoad*> load{nullptr};
  return load;
}

// The process's own load, once it has been made.
std::atomic<const TFFmpegLoad*>& ProcessLoad() {
  static std::atomic<const TFFmpegLoad*> load{nullptr};
  return load;
}

}  // namespace

TFFmpegLoad LoadFFmpeg(const TFFmpegLibraries& libraries) {
  TFFmpegLoad result;
  auto api = std::make_unique<TFFmpegApi>();
  // Each early return below destroys this and closes what was opened; the table goes too, so no
  // pointer into an unloaded library gets out.
  TOpenLibraries open;
  void* util = open.Open(libraries.Util, result.Problem);
  if (!util || !ResolveUtil(util, api.get(), result.Problem)) return result;
  void* scale = open.Open(libraries.Scale, result.Problem);
  if (!scale || !ResolveScale(scale, api.get(), result.Problem)) return result;
  void* codec = open.Open(libraries.Codec, result.Problem);
  if (!codec || !ResolveCodec(codec, api.get(), result.Problem)) return result;
  void* format = open.Open(libraries.Format, result.Problem);
  if (!format || !ResolveFormat(format, api.get(), result.Problem)) return result;
  // Needed just once, so it is a local and not a table entry, but the load still fails without it.
  decltype(&::av_log_set_level) setLogLevel = nullptr;
  if (!Resolve(util, "av_log_set_level", setLogLevel, result.Problem)) return result;
  setLogLevel(AV_LOG_QUIET);
  // Nothing can fail from here on. The table's pointers are valid only while the libraries stay
  // mapped, so the handles are given up before it is handed out.
  open.Keep();
  result.Api = std::move(api);
  return result;
}

const TFFmpegApi* FFmpeg() {
  // A test's load wins even when its Api is null, so a test can act out missing libraries.
  if (const TFFmpegLoad* test = TestLoad().load(std::memory_order_acquire)) return test->Api.get();
  static std::once_flag once;
  static TFFmpegLoad load;
  // A failure is remembered as well: later calls return null without trying again. The pointer is
  // stored once `load` is complete, and its release order pairs with the acquire in
  // FFmpegProblem().
  std::call_once(once, [] {
    load = LoadFFmpeg(TFFmpegLibraries{});
    ProcessLoad().store(&load, std::memory_order_release);
  });
  return load.Api.get();
}

// Starts no load itself, so an empty answer before the first FFmpeg() call does not show that the
// libraries are present.
std::string FFmpegProblem() {
  const TFFmpegLoad* load = TestLoad().load(std::memory_order_acquire);
  if (!load) load = ProcessLoad().load(std::memory_order_acquire);
  return load ? load->Problem : std::string();
}

TScopedFFmpegForTesting::TScopedFFmpegForTesting(const TFFmpegLibraries& libraries)
    : load_(LoadFFmpeg(libraries)) {
  TestLoad().store(&load_, std::memory_order_release);
}

// The body runs before load_ is destroyed, so the pointer is withdrawn while its target still
// exists.
TScopedFFmpegForTesting::~TScopedFFmpegForTesting() { TestLoad().store(nullptr, std::memory_order_release); }

}  // namespace vantrel
