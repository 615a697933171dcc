#include "imaging/frames/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "imaging/core/detect.h"
#include "imaging/core/imageio.h"
#include "imaging/core/stream.h"
#include "imaging/frames/frame_route.h"
#include "imaging/frames/gif_sequence.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_frame_diff.h"
#include "imaging/gif/gif_palette_carry.h"
#include "imaging/gif/gif_writer.h"
#include "imaging/proc/imageproc.h"
#include "imaging/quant/quantizer.h"

namespace vantrel {

namespace {

constexpr int kMaxGifSide = 65535;
// Marks a depth no reader wrote, to tell a load that sets SampleBits from one that keeps it.
constexpr int kSampleBitsUnset = INT_MIN;

// What a load changed in the record, as far as writing the frame depends on it.
struct LoadEffect {
  bool gif = false;            // read by the GIF reader: it set every GIF field...
  bool gifBackground = false;  // ...the background colour only when the file has a global table
  bool sampleBits = false;
};

// The record the frame is written with: the carried record as the GIF loader or another
// reader leaves it after a load into it.
void ApplyLoadEffect(const TIOParamsVals& loaded, const LoadEffect& effect, TIOParamsVals& carried) {
  if (effect.gif) {
    const TBGR background = carried.GifBackgroundColor;
    const TGifDecoderProc decoder = carried.GifDecoderProc;
    const TGifEncoderProc encoder = carried.GifEncoderProc;
    static_cast<GifParamsFields&>(carried) = static_cast<const GifParamsFields&>(loaded);
    if (!effect.gifBackground) carried.GifBackgroundColor = background;
    carried.GifDecoderProc = decoder;
    carried.GifEncoderProc = encoder;
  }
  if (effect.sampleBits) carried.SampleBits = loaded.SampleBits;
}

// The logical screen grows so that a frame fits at its position.
void GrowScreenToFit(const TIEBitmap& image, TIOParamsVals& params) {
  const int64_t right = int64_t(image.Width()) + params.GifLeft;
  const int64_t bottom = int64_t(image.Height()) + params.GifTop;
  if (right > params.GifScreenWidth) params.GifScreenWidth = int(std::min<int64_t>(right, INT32_MAX));
  if (bottom > params.GifScreenHeight) params.GifScreenHeight = int(std::min<int64_t>(bottom, INT32_MAX));
}

// The palette options a frame is written with.
void ApplyPaletteOptions(const TOutputOptions& options, TIOParamsVals& params) {
  params.QuantizerChoice = options.Quality == TQuality::Best ? kQuantizerVariance : kQuantizerBySize;
  params.Dither = options.Dither;
}

uint16_t ScreenValue(int requested, int current) { return uint16_t(std::clamp(std::max(requested, current), 0, kMaxGifSide)); }

bool Writable(const TIEBitmap& image) {
  return image.HasPixels() && image.Width() <= kMaxGifSide && image.Height() <= kMaxGifSide;
}

// The indices and colour table of a frame, quantised as the first save (`first`) or frame
// insertion does it; `work` keeps the picture they were mapped from.
bool BuildFrame(TIEBitmap& image, TIOParamsVals& params, bool first, TGifWorkingImage& work, TGifFrameData& data) {
  return PrepareGifWorkingImage(image, params, !first, work) && BuildGifFrameData(work, image, params, data);
}

// The first frame as SaveGifFile writes it: a complete one-frame file.
bool CodeFirstFrame(const TGifFrameData& data, const TIOParamsVals& params, std::vector<uint8_t>& out) {
  std::atomic<bool> aborted{false};
  ProgressRecord progress;
  progress.aborting = &aborted;
  TIEMemoryStream stream;
  WriteGifFrameData(stream, data, params, progress);
  if (aborted.load()) return false;
  out = std::move(stream.Bytes());
  return true;
}

// Sets the disposal in the Graphic Control Extension that starts at `at`.
void SetDisposal(std::vector<uint8_t>& bytes, size_t at, uint8_t disposal) {
  if (at + 3 >= bytes.size() || bytes[at] != kGifExtension || bytes[at + 1] != kGifLabelControl) return;
  bytes[at + 3] = uint8_t((bytes[at + 3] & ~0x1C) | ((disposal & 7) << 2));
}

std::string ErrnoText(int err) { return std::strerror(err); }

// The output, written to a temporary file in the target's folder and renamed over the target
// when complete; removed when not.
class TTargetFile {
 public:
  explicit TTargetFile(std::filesystem::path target) : target_(std::move(target)) {}
  ~TTargetFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
  }

  bool Create(std::string& error) {
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
      error = "cannot create " + target_.string() + ": it is a folder";
      return false;
    }
    std::random_device rd;
    std::mt19937_64 rng(uint64_t(rd()) << 32 ^ uint64_t(rd()) ^ uint64_t(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[17];
      std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
      std::string name(".");
      name += target_.filename().string();
      name += '.';
      name += suffix;
      name += ".tmp";
      std::filesystem::path temp = dir / name;
      // 0666 less the umask, as a file created directly would get.
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        temp_ = temp;
        return true;
      }
      if (errno != EEXIST) {
        error = "cannot create " + target_.string() + ": " + ErrnoText(errno);
        return false;
      }
    }
    error = "cannot create a temporary file beside " + target_.string();
    return false;
  }

  void Write(const uint8_t* data, size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    position_ += int64_t(size);
    if (buffer_.size() >= (size_t(1) << 20)) Drain();
  }
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  int64_t Position() const { return position_; }

  // Overwrites bytes already written.
  void Patch(int64_t at, const uint8_t* data, size_t size) {
    Drain();
    if (failed_) return;
    if (::pwrite(fd_, data, size, off_t(at)) != ssize_t(size)) Fail(errno);
  }

  bool Commit(std::string& error) {
    Drain();
    if (!failed_ && ::fsync(fd_) != 0) Fail(errno);
    struct stat st{};
    if (!failed_ && ::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    if (!failed_ && ::close(fd_) != 0) Fail(errno);
    fd_ = -1;
    if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
    if (failed_) {
      error = "cannot write " + target_.string() + ": " + ErrnoText(errno_);
      return false;
    }
    committed_ = true;
    return true;
  }

  bool Failed() const { return failed_; }
  std::string FailureText() const { return "cannot write " + target_.string() + ": " + ErrnoText(errno_); }

 private:
  void Fail(int err) {
    if (!failed_) errno_ = err;
    failed_ = true;
  }
  void Drain() {
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(n < 0 ? errno : EIO);
        break;
      }
      done += size_t(n);
    }
    buffer_.clear();
  }

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  int64_t position_ = 0;
  bool failed_ = false;
  bool committed_ = false;
  int errno_ = 0;
};

// Lays the coded frames out as the first save and the insertions leave the file: header and
// global table, the looping extension once a second frame came, the frames, the first
// frame's comments, the trailer; then the header's version and screen are fixed up.
class TGifAssembler {
 public:
  explicit TGifAssembler(TTargetFile& out) : out_(out) {}

  void First(std::vector<uint8_t> bytes, const std::vector<std::string>& comments) {
    size_t headLen = kGifHeaderSize;
    if (bytes[10] & 0x80) headLen += size_t(3) << ((bytes[10] & 7) + 1);
    const size_t tailLen = GifCommentExtensionBytes(comments).size() + 1;
    head_.assign(bytes.begin(), bytes.begin() + ptrdiff_t(headLen));
    pending_.assign(bytes.begin() + ptrdiff_t(headLen), bytes.end() - ptrdiff_t(tailLen));
    tail_.assign(bytes.end() - ptrdiff_t(tailLen), bytes.end());
    screenWidth_ = GetU16LE(&head_[6]);
    screenHeight_ = GetU16LE(&head_[8]);
    frames_ = 1;
  }

  void Append(const std::vector<uint8_t>& frame, int requestedWidth, int requestedHeight) {
    if (!headWritten_) {
      std::memcpy(head_.data() + 3, "89a", 3);
      out_.Write(head_);
      out_.Write(GifLoopExtensionBytes(0));
      out_.Write(pending_);
      pending_.clear();
      headWritten_ = true;
    }
    out_.Write(frame);
    screenWidth_ = ScreenValue(requestedWidth, screenWidth_);
    screenHeight_ = ScreenValue(requestedHeight, screenHeight_);
    ++frames_;
  }

  void Finish() {
    if (frames_ == 1) {
      // A single frame stays exactly what the first save wrote.
      out_.Write(head_);
      out_.Write(pending_);
      out_.Write(tail_);
      return;
    }
    out_.Write(tail_);
    uint8_t fix[7];
    std::memcpy(fix, "89a", 3);
    PutU16LE(fix + 3, uint16_t(screenWidth_));
    PutU16LE(fix + 5, uint16_t(screenHeight_));
    out_.Patch(3, fix, sizeof fix);
  }

  int Frames() const { return frames_; }

 private:
  TTargetFile& out_;
  std::vector<uint8_t> head_, pending_, tail_;
  int screenWidth_ = 0, screenHeight_ = 0;
  int frames_ = 0;
  bool headWritten_ = false;
};

std::string LoadFailureReason(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return "no such file";
  if (!std::filesystem::is_regular_file(file, ec)) return "not a file";
  return "could not be read";
}

// ---- the pipelined export ----
//
// Workers take frames in list order (at most `window` ahead of the writer): they load and
// prepare a frame, then, strictly in list order, work out the record it is written with from
// the record the frame before left (the carry-over), then quantise and code it. The calling
// thread writes the coded frames in order. Frames of one GIF file are loaded in list order by
// one sequence that keeps the composed canvas, so each costs one decode.
class TExportPipeline {
 public:
  TExportPipeline(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                  const TExportOptions& options)
      : output_(output), frames_(frames), options_(options), n_(int(frames.size())) {
    if (options.Params) base_.Assign(*options.Params);
    RequestDecodeScaleFor(base_, options.Output.Width, options.Output.Height);
    carried_.Assign(base_);
    int threads = options.Threads > 0 ? options.Threads : ProcessorCount();
    workers_ = std::clamp(threads, 1, std::max(1, n_));
    window_ = 2 * workers_ + 2;
    optimising_ = options.Output.Optimise && options.Output.Quality == TQuality::Best;
    slots_.resize(size_t(window_));
    sourceOf_.resize(size_t(n_));
    for (int p = 0; p < n_; ++p) {
      std::unique_ptr<Source>& s = sources_[frames[size_t(p)].SourcePath.string()];
      if (!s) s = std::make_unique<Source>();
      s->positions.push_back(p);
      sourceOf_[size_t(p)] = s.get();
    }
  }

  TExportResult Run() {
    TExportResult result;
    if (n_ == 0) {
      result.Error = "no frames to export";
      return result;
    }
    const TOutputOptions& o = options_.Output;
    if (o.Width < 1 || o.Height < 1 || o.Width > kMaxGifSide || o.Height > kMaxGifSide) {
      result.Error = "the output size must be at least 1 x 1 and at most 65535 x 65535";
      return result;
    }
    TTargetFile out(output_);
    if (!out.Create(result.Error)) return result;
    TGifAssembler gif(out);
    HeldFrame held;

    std::vector<std::thread> threads;
    threads.reserve(size_t(workers_));
    for (int i = 0; i < workers_; ++i) threads.emplace_back([this] { WorkerLoop(); });

    for (int p = 0; p < n_; ++p) {
      Slot& s = SlotOf(p);
      {
        std::unique_lock<std::mutex> lk(m_);
        while (!s.ready && !fatal_) {
          if (Cancelled()) break;
          cv_.wait_for(lk, std::chrono::milliseconds(50));
        }
        if (fatal_) {
          result.Error = fatalError_;
          break;
        }
        if (!s.ready) {
          result.Cancelled = true;
          result.Error = "cancelled";
          break;
        }
      }
      const TExportFrame& f = frames_[size_t(p)];
      if (s.skip) {
        result.Failures.push_back(TFrameFailure{p, f.SourcePath, f.SourceIndex, s.reason});
      } else {
        if (held.present && !Release(held, s.wholeBefore, gif)) {
          result.Error = "frame " + std::to_string(held.position + 1) + " could not be coded";
          break;
        }
        held.Take(s, p);
      }
      s.Reset();
      {
        std::lock_guard<std::mutex> lk(m_);
        written_ = p + 1;
      }
      cv_.notify_all();
      if (out.Failed()) {
        result.Error = out.FailureText();
        break;
      }
      if (options_.OnProgress) options_.OnProgress(p + 1, n_);
    }
    {
      std::lock_guard<std::mutex> lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& [path, source] : sources_) {
      std::lock_guard<std::mutex> lk(source->m);
      source->cv.notify_all();
    }
    for (std::thread& t : threads) t.join();

    // A loop back to a first frame with transparent pixels needs the screen cleared.
    const bool lastWhole = !optimising_ || !differ_.InStep() || differ_.FirstHasTransparency();
    if (result.Error.empty() && held.present && !Release(held, lastWhole, gif))
      result.Error = "frame " + std::to_string(held.position + 1) + " could not be coded";
    if (!result.Error.empty()) {
      result.Failures.clear();
      return result;  // the temporary file goes, the target stays as it was
    }
    if (gif.Frames() == 0) {
      result.Error = "no frame could be used";
      return result;
    }
    gif.Finish();
    if (!out.Commit(result.Error)) return result;
    result.Written = true;
    result.FramesWritten = gif.Frames();
    if (options_.Params) options_.Params->Assign(carried_);
    return result;
  }

 private:
  struct Slot {
    std::unique_ptr<TWorkView> view;
    LoadEffect effect;
    bool loaded = false;
    bool skip = false;   // left out: `reason` says why
    bool first = false;  // written as the file's first frame
    bool ready = false;  // coded (or skipped): the writer may take it
    std::string reason;
    TIOParamsVals record;  // the record the frame is written with
    std::vector<uint8_t> bytes;
    size_t controlAt = 0;      // where the Graphic Control Extension starts in `bytes`
    bool whole = true;         // `bytes` hold the whole frame, else only what changed
    bool wholeBefore = true;   // the frame before must be written whole with its own disposal
    TGifFrameData wholeData;   // the whole frame, for when the next frame needs it
    void Reset() {
      view.reset();
      effect = LoadEffect{};
      loaded = skip = first = ready = false;
      reason.clear();
      record = TIOParamsVals();
      bytes.clear();
      bytes.shrink_to_fit();
      controlAt = 0;
      whole = wholeBefore = true;
      wholeData = TGifFrameData();
    }
  };

  // The last coded frame, held by the writer until the next one tells how it must end.
  struct HeldFrame {
    bool present = false;
    int position = 0;
    bool first = false;
    bool whole = true;
    size_t controlAt = 0;
    TIOParamsVals record;
    std::vector<uint8_t> bytes;
    TGifFrameData wholeData;
    void Take(Slot& s, int p) {
      present = true;
      position = p;
      first = s.first;
      whole = s.whole;
      controlAt = s.controlAt;
      record = std::move(s.record);
      bytes = std::move(s.bytes);
      wholeData = std::move(s.wholeData);
    }
  };

  // Writes the held frame: whole with its own disposal when `wholeNext`, else left in place
  // for the next frame to draw over. False when it could not be coded.
  static bool Release(HeldFrame& h, bool wholeNext, TGifAssembler& gif) {
    if (wholeNext && !h.whole) {
      h.bytes.clear();
      try {
        if (!GifFrameDataBytes(h.wholeData, h.record, h.bytes)) return false;
      } catch (const std::exception&) {
        return false;
      }
    } else {
      SetDisposal(h.bytes, h.controlAt, wholeNext ? h.record.GifDisposal : 1);
    }
    if (h.first) gif.First(std::move(h.bytes), h.record.GifComments);
    else gif.Append(h.bytes, h.record.GifScreenWidth, h.record.GifScreenHeight);
    h = HeldFrame();
    return true;
  }

  // Frames that share a source file. A GIF source is read by one sequence, frame after frame
  // in list order (`turn` counts the positions loaded so far).
  struct Source {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> positions;
    size_t turn = 0;
    bool detected = false;
    bool gif = false;
    std::unique_ptr<TGifSequence> sequence;
    bool video = false;
    std::unique_ptr<TWorkView> decoder;  // a video's frames, from one open decoder
  };

  Slot& SlotOf(int p) { return slots_[size_t(p % window_)]; }
  bool Cancelled() const { return options_.Cancel && options_.Cancel->load(); }
  bool Stopping() {
    std::lock_guard<std::mutex> lk(m_);
    return stop_;
  }

  void WorkerLoop() {
    for (;;) {
      int p;
      {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return stop_ || next_ >= n_ || next_ < written_ + window_; });
        if (stop_ || next_ >= n_) return;
        p = next_++;
      }
      if (!Process(p)) return;
    }
  }

  void Fatal(const std::string& error) {
    {
      std::lock_guard<std::mutex> lk(m_);
      if (!fatal_) fatalError_ = error;
      fatal_ = true;
      stop_ = true;
    }
    cv_.notify_all();
  }

  // False when the export is stopping.
  bool Process(int p) {
    Slot& s = SlotOf(p);
    const TExportFrame& f = frames_[size_t(p)];
    s.view = std::make_unique<TWorkView>(0);
    s.view->Proc().SetAutoUndo(false);  // nothing is restored: no undo copies
    TWorkView& view = *s.view;
    view.Params().Assign(base_);
    view.Params().ClearInfo();
    view.Params().SampleBits = kSampleBitsUnset;

    try {
      if (!Load(p, s)) return false;
      if (s.loaded) {
        const TOutputOptions& o = options_.Output;
        PrepareFrame(view, o.Width, o.Height, o.SizeMode, o.RemoveAlpha, false);
      }
    } catch (const std::exception& e) {
      s.loaded = false;
      s.reason = std::string("could not be prepared: ") + e.what();
    }

    {
      std::unique_lock<std::mutex> lk(m_);
      cv_.wait(lk, [&] { return stop_ || planned_ == p; });
      if (stop_) return false;
      Plan(p, s);
      ++planned_;
    }
    cv_.notify_all();

    if (!s.skip) {
      bool ok = false;
      std::string error;
      TGifFrameData data;
      try {
        TGifWorkingImage work;
        ok = BuildFrame(view.Bitmap(), s.record, s.first, work, data);
        if (ok && !ChoosePaletteInTurn(p, *work.picture, s.first, data)) return false;
        work = TGifWorkingImage();
        s.view.reset();
        if (ok) {
          TGifFramePlan plan;
          if (!DiffInTurn(p, data, CoversScreen(s.record, data), plan)) return false;
          ok = Code(s, std::move(data), plan);
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!ok) {
        // The frames after this one were worked out as if it were in the file: stop.
        Fatal("frame " + std::to_string(p + 1) + " (" + f.SourcePath.string() + ") could not be coded" +
              (error.empty() ? std::string() : ": " + error));
        return false;
      }
    } else {
      TGifFrameData none;
      TGifFramePlan unchanged;
      if (!ChoosePaletteInTurn(p, TIEBitmap(), false, none) || !DiffInTurn(p, none, false, unchanged)) return false;
    }
    s.view.reset();
    {
      std::lock_guard<std::mutex> lk(m_);
      s.ready = true;
    }
    cv_.notify_all();
    return true;
  }

  // Whether a frame is differenced: the whole output at the top left, cleared afterwards.
  bool CoversScreen(const TIOParamsVals& r, const TGifFrameData& data) const {
    const TOutputOptions& o = options_.Output;
    return r.GifLeft == 0 && r.GifTop == 0 && r.GifDisposal == 2 && data.width == o.Width &&
           data.height == o.Height && r.GifScreenWidth == o.Width && r.GifScreenHeight == o.Height;
  }

  // Frame p takes the palette of the frame before it when that costs it little, decided
  // strictly in list order (frames left out pass with no indices); the measuring before runs
  // in parallel. False when the export is stopping.
  bool ChoosePaletteInTurn(int p, const TIEBitmap& picture, bool first, TGifFrameData& data) {
    const bool present = !data.indices.empty();
    const bool carrying = options_.Output.Quality == TQuality::Best && present;
    const bool measured = carrying && data.reducedPalette;
    TPaletteUse use;
    if (measured) use = MeasurePaletteUse(picture, data);
    {
      std::unique_lock<std::mutex> lk(m_);
      cv_.wait(lk, [&] { return stop_ || paletted_ == p; });
      if (stop_) return false;
    }
    TPaletteChoice choice;
    if (carrying) choice = carrier_.Next(data, measured ? &use : nullptr, measured ? &picture : nullptr, first);
    {
      std::lock_guard<std::mutex> lk(m_);
      ++paletted_;
    }
    cv_.notify_all();
    if (choice.carried) {
      data.indices = std::move(choice.indices);
      data.table = std::move(choice.table);
    }
    // Unoptimised files give every frame after the first a local table, as insertion does.
    data.globalTable = optimising_ && choice.globalTable;
    return true;
  }

  // Compares frame p with what the frames before leave shown, strictly in list order (frames
  // left out pass with `present` false). False when the export is stopping.
  bool DiffInTurn(int p, const TGifFrameData& data, bool coversScreen, TGifFramePlan& plan) {
    {
      std::unique_lock<std::mutex> lk(m_);
      cv_.wait(lk, [&] { return stop_ || diffed_ == p; });
      if (stop_) return false;
    }
    // Only the frame whose turn it is touches the differ.
    const bool present = !data.indices.empty();
    if (optimising_ && present) plan = differ_.Next(data, coversScreen);
    {
      std::lock_guard<std::mutex> lk(m_);
      ++diffed_;
    }
    cv_.notify_all();
    return true;
  }

  // Codes the frame as the plan says; a changed part that codes no smaller than the whole
  // frame gives way to it.
  bool Code(Slot& s, TGifFrameData data, const TGifFramePlan& plan) {
    s.wholeBefore = plan.wholeBefore;
    if (s.first) {
      s.controlAt = kGifHeaderSize + data.table.size();
      return CodeFirstFrame(data, s.record, s.bytes);
    }
    if (plan.whole) return GifFrameDataBytes(data, s.record, s.bytes);
    TIOParamsVals& r = s.record;
    const uint8_t disposal = r.GifDisposal;
    r.GifLeft = plan.left;
    r.GifTop = plan.top;
    r.GifDisposal = 1;
    const bool ok = GifFrameDataBytes(plan.changed, r, s.bytes);
    r.GifLeft = r.GifTop = 0;
    r.GifDisposal = disposal;
    if (!ok) return false;
    if (2 * plan.changed.indices.size() > data.indices.size()) {
      std::vector<uint8_t> whole;
      if (!GifFrameDataBytes(data, r, whole)) return false;
      if (whole.size() <= s.bytes.size()) {
        s.bytes = std::move(whole);
        return true;
      }
    }
    s.whole = false;
    s.wholeData = std::move(data);
    return true;
  }

  // Loads frame p into its slot's view. False when the export is stopping.
  bool Load(int p, Slot& s) {
    const TExportFrame& f = frames_[size_t(p)];
    TWorkView& view = *s.view;
    Source& src = *sourceOf_[size_t(p)];
    std::unique_lock<std::mutex> lk(src.m);
    if (!src.detected) {
      const int code = DetectFileFormat(f.SourcePath, false);
      src.gif = LoadsAsGif(f.SourcePath, code);
      src.video = !src.gif && LoadsAsVideo(f.SourcePath, code);
      src.detected = true;
    }
    if (src.video) return LoadVideo(p, s, src, lk);
    if (!src.gif) {
      lk.unlock();
      s.loaded = LoadFrame(view, f.SourcePath, f.SourceIndex);
      s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
      s.effect.gif = s.loaded && view.Params().FileFormat == fmtGIF;
      s.effect.gifBackground = s.effect.gif;
      if (!s.loaded) s.reason = LoadFailureReason(f.SourcePath);
      return true;
    }
    // Frames of a GIF file are composed one after the other, in list order.
    src.cv.wait(lk, [&] { return Stopping() || src.positions[src.turn] == p; });
    if (Stopping()) return false;
    struct Advance {
      Source& src;
      ~Advance() {
        if (++src.turn >= src.positions.size()) src.sequence.reset();
        src.cv.notify_all();
      }
    } advance{src};
    if (!src.sequence) src.sequence = std::make_unique<TGifSequence>(f.SourcePath);
    TGifSequence& seq = *src.sequence;
    if (!seq.Open()) {
      s.loaded = LoadFrame(view, f.SourcePath, f.SourceIndex);
      s.effect.gif = s.effect.gifBackground = s.loaded;
      s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
      if (!s.loaded) s.reason = LoadFailureReason(f.SourcePath);
      return true;
    }
    if (seq.NeedsRecordBackground()) {
      // The canvas starts from the background the record carries from the frame before.
      std::unique_lock<std::mutex> glk(m_);
      cv_.wait(glk, [&] { return stop_ || planned_ == p; });
      if (stop_) return false;
      view.Params().GifBackgroundColor = carried_.GifBackgroundColor;
    }
    view.Params().SetFrameIndex(f.SourceIndex);
    s.loaded = seq.Load(view.IO(), f.SourceIndex) && view.Bitmap().HasPixels();
    s.effect.gif = true;
    s.effect.gifBackground = seq.HasGlobalTable();
    s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
    if (!s.loaded) s.reason = LoadFailureReason(f.SourcePath);
    return true;
  }

  // Frames of a video are decoded in list order by one decoder that stays open, so frames in
  // file order decode forward instead of seeking for each.
  bool LoadVideo(int p, Slot& s, Source& src, std::unique_lock<std::mutex>& lk) {
    const TExportFrame& f = frames_[size_t(p)];
    src.cv.wait(lk, [&] { return Stopping() || src.positions[src.turn] == p; });
    if (Stopping()) return false;
    struct Advance {
      Source& src;
      ~Advance() {
        if (++src.turn >= src.positions.size()) src.decoder.reset();
        src.cv.notify_all();
      }
    } advance{src};
    if (!src.decoder) src.decoder = std::make_unique<TWorkView>(0);
    TWorkView& decoder = *src.decoder;
    TWorkView& view = *s.view;
    decoder.Params().Assign(view.Params());
    s.loaded = LoadFrame(decoder, f.SourcePath, f.SourceIndex);
    if (s.loaded) decoder.Bitmap().MoveStorageTo(view.Bitmap());
    view.Params().Assign(decoder.Params());
    s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
    if (!s.loaded) s.reason = LoadFailureReason(f.SourcePath);
    return true;
  }

  // Works out the record frame p is written with and carries it on; runs in list order.
  void Plan(int p, Slot& s) {
    const TExportFrame& f = frames_[size_t(p)];
    if (!s.loaded) {
      s.skip = true;
      if (s.reason.empty()) s.reason = "could not be read";
      return;
    }
    TIEBitmap& image = s.view->Bitmap();
    if (!Writable(image)) {
      s.skip = true;
      s.reason = image.HasPixels() ? "is too large for a GIF" : "has no pixels";
      return;
    }
    const TOutputOptions& o = options_.Output;
    TIOParamsVals& w = s.record;
    w.Assign(carried_);
    w.ClearInfo();
    w.SetFrameIndex(f.SourceIndex);
    ApplyLoadEffect(s.view->Params(), s.effect, w);
    w.GifScreenWidth = o.Width;
    w.GifScreenHeight = o.Height;
    if (f.DelayMs) w.GifDelay = GifDelayFromMs(*f.DelayMs);
    else if (!s.effect.gif) w.GifDelay = GifDelayFromMs(o.DelayMs);
    if (number_ == 0) {
      s.first = true;
    } else {
      w.SetFrameIndex(number_);
      GrowScreenToFit(image, w);
    }
    w.GifTransparent = image.HasAlphaPlane();  // as the writer leaves it
    ApplyPaletteOptions(o, w);
    carried_.Assign(w);
    if (s.first) {
      carried_.LastFileName = output_.string();
      carried_.FileFormat = fmtGIF;
    }
    ++number_;
  }

  const std::filesystem::path& output_;
  const std::vector<TExportFrame>& frames_;
  const TExportOptions& options_;
  const int n_;
  int workers_ = 1;
  int window_ = 4;
  TIOParamsVals base_;     // what every load starts from (requests such as the JPEG scale)
  std::vector<Slot> slots_;
  std::map<std::string, std::unique_ptr<Source>> sources_;
  std::vector<Source*> sourceOf_;

  std::mutex m_;
  std::condition_variable cv_;
  int next_ = 0;     // next position a worker takes
  int planned_ = 0;  // positions whose record is worked out
  int paletted_ = 0;  // positions whose palette is chosen
  int diffed_ = 0;   // positions compared with what the frames before leave shown
  int written_ = 0;  // positions the writer is done with
  bool stop_ = false;
  bool fatal_ = false;
  std::string fatalError_;
  TIOParamsVals carried_;  // the record as the last frame in the file left it
  int number_ = 0;         // frames in the file so far
  bool optimising_ = false;  // frames store only what changed
  TGifFrameDiffer differ_;   // touched only by the frame whose turn it is to be compared
  TPaletteCarrier carrier_;  // touched only by the frame whose turn it is to choose its palette
};

}  // namespace

TExportResult ExportGif(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                        const TExportOptions& options) {
  TExportPipeline pipeline(output, frames, options);
  return pipeline.Run();
}

bool SaveOneFrame(TWorkView& view, const std::filesystem::path& source, const std::filesystem::path& output,
                  int sourceIndex, int number, const TOutputOptions& options, std::string* reason,
                  std::optional<int> delayMs) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  TIOParamsVals& params = view.Params();
  params.ClearInfo();
  RequestDecodeScaleFor(params, options.Width, options.Height);
  if (!LoadFrame(view, source, sourceIndex)) return fail(LoadFailureReason(source));
  PrepareFrame(view, options.Width, options.Height, options.SizeMode, options.RemoveAlpha, false);
  if (!Writable(view.Bitmap())) return fail(view.Bitmap().HasPixels() ? "is too large for a GIF" : "has no pixels");
  // The logical screen is the output size; insertion grows it only for a frame that does not fit.
  params.GifScreenWidth = options.Width;
  params.GifScreenHeight = options.Height;
  if (delayMs) params.GifDelay = GifDelayFromMs(*delayMs);
  else if (params.FileFormat != fmtGIF) params.GifDelay = GifDelayFromMs(options.DelayMs);
  ApplyPaletteOptions(options, params);
  if (number == 0) {
    if (!view.IO().SaveGifFile(output)) return fail("could not be written");
  } else {
    params.SetFrameIndex(number);
    const int count = view.IO().InsertGifFrame(output);
    if (view.IO().Aborting() || count != number + 1) return fail("could not be inserted");
  }
  return true;
}

TExportResult ExportGifSequential(TWorkView& view, const std::filesystem::path& output,
                                  const std::vector<TExportFrame>& frames, const TExportOptions& options) {
  TExportResult result;
  if (frames.empty()) {
    result.Error = "no frames to export";
    return result;
  }
  int number = 0;
  for (size_t p = 0; p < frames.size(); ++p) {
    if (options.Cancel && options.Cancel->load()) {
      result.Cancelled = true;
      result.Error = "cancelled";
      break;
    }
    const TExportFrame& f = frames[p];
    // A frame left out leaves no trace in the carried record.
    TIOParamsVals saved;
    saved.Assign(view.Params());
    std::string reason;
    bool ok = false;
    try {
      ok = SaveOneFrame(view, f.SourcePath, output, f.SourceIndex, number, options.Output, &reason, f.DelayMs);
    } catch (const StreamError& e) {
      result.Error = e.what();
      return result;
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (ok) {
      ++number;
    } else {
      view.Params().Assign(saved);
      result.Failures.push_back(TFrameFailure{int(p), f.SourcePath, f.SourceIndex, reason});
    }
    if (options.OnProgress) options.OnProgress(int(p) + 1, int(frames.size()));
  }
  result.FramesWritten = number;
  result.Written = number > 0 && !result.Cancelled;
  if (number == 0 && result.Error.empty()) result.Error = "no frame could be used";
  return result;
}

}  // namespace vantrel
