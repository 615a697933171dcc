// The writer side of the pipelined export: it starts the workers, takes the coded frames in
// list order, lays them out through the assembler into the target's replacement and puts that
// in place at the end.
#include "imaging/frames/export.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "imaging/core/imageio.h"
#include "imaging/frames/export_pipeline.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/proc/imageproc.h"

namespace vantrel {

TExportPipeline::TExportPipeline(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                                 const TExportOptions& options)
    : output_(output), frames_(frames), options_(options), n_(int(frames.size())) {
  if (options.Params) base_.Assign(*options.Params);
  // The decode scale is set before carried_ is copied from base_, so both records start with it.
  RequestDecodeScaleFor(base_, options.Output.Width, options.Output.Height);
  carried_.Assign(base_);
  int threads = options.Threads > 0 ? options.Threads : ProcessorCount();
  // The inner max keeps the upper bound at 1 for an empty list, since clamp needs its low bound
  // not to exceed its high one.
  workers_ = std::clamp(threads, 1, std::max(1, n_));
  // Four workers give a window of 10 slots.
  window_ = 2 * workers_ + 2;
  optimising_ = options.Output.Optimise && options.Output.Quality == TQuality::Best;
  slots_.resize(size_t(window_));
  sourceOf_.resize(size_t(n_));
  for (int p = 0; p < n_; ++p) {
    // Frames with the same path string share one Source. Positions are added in rising order,
    // which the loaders rely on when they wait for their turn: frames 0 and 2 from one file give
    // {0, 2}. The raw pointers in sourceOf_ stay valid because each Source is held by its own
    // unique_ptr.
    std::unique_ptr<Source>& s = sources_[frames[size_t(p)].SourcePath.string()];
    if (!s) s = std::make_unique<Source>();
    s->positions.push_back(p);
    sourceOf_[size_t(p)] = s.get();
  }
}

// Once the workers start, every way out of the loop passes through StopWorkers, because a joinable
// std::thread must not be destroyed. A break leaves its cause in result.Error, which makes Finish
// give up before the commit.
TExportResult TExportPipeline::Run() {
  TExportResult result;
  result.Error = CheckOutputSize();
  if (!result.Error.empty()) return result;
  TAtomicFile out(output_);
  if (!out.Open()) {
    result.Error = out.FailureText();
    return result;
  }
  TGifAssembler gif(out.Stream());
  HeldFrame held;

  std::vector<std::thread> threads;
  threads.reserve(size_t(workers_));
  for (int i = 0; i < workers_; ++i) threads.emplace_back([this] { WorkerLoop(); });

  for (int p = 0; p < n_; ++p) {
    Slot& s = SlotOf(p);
    if (!AwaitFrame(s, result) || !TakeFrame(p, s, held, gif, result)) break;
    if (out.Failed()) {
      result.Error = out.FailureText();
      break;
    }
    if (options_.OnProgress) options_.OnProgress(p + 1, n_);
  }
  // The workers are joined first because Finish reads differ_, and the lines after it read
  // carried_, without a lock.
  StopWorkers(threads);
  if (!Finish(held, gif, out, result)) return result;
  result.Written = true;
  result.FramesWritten = gif.Frames();
  if (options_.Params) options_.Params->Assign(carried_);
  return result;
}

std::string TExportPipeline::CheckOutputSize() const {
  if (n_ == 0) return "no frames to export";
  const TOutputOptions& o = options_.Output;
  if (!GifSidesFit(o.Width, o.Height))
    return "the output size must be at least 1 x 1 and at most " + std::to_string(kGifMaxSide) + " x " +
           std::to_string(kGifMaxSide);
  return {};
}

bool TExportPipeline::AwaitFrame(Slot& s, TExportResult& result) {
  std::unique_lock<std::mutex> lk(m_);
  while (!s.ready && !fatal_) {
    if (Cancelled()) break;
    // The timeout makes the loop look at Cancelled() again about every 50 ms, even if nothing
    // notifies cv_.
    cv_.wait_for(lk, std::chrono::milliseconds(50));
  }
  // A fatal error is reported ahead of a cancel, and even when this slot is ready.
  if (fatal_) {
    result.Error = fatalError_;
    return false;
  }
  if (!s.ready) {
    result.Cancelled = true;
    result.Error = "cancelled";
    return false;
  }
  return true;
}

// Writing runs one usable frame behind, since how the held frame is disposed of depends on the
// frame after it. A skipped frame is only recorded and leaves the held one waiting for the next
// usable frame.
bool TExportPipeline::TakeFrame(int p, Slot& s, HeldFrame& held, TGifAssembler& gif, TExportResult& result) {
  const TExportFrame& f = frames_[size_t(p)];
  if (s.skip) {
    result.Failures.push_back(TFrameFailure{p, f.SourcePath, f.SourceIndex, s.reason, s.outcome, s.detail});
  } else {
    if (held.present && !Release(held, s.wholeBefore, gif)) {
      result.Error = "frame " + std::to_string(held.position + 1) + " could not be coded";
      return false;
    }
    held.Take(s, p);
  }
  // The slot is emptied before written_ rises under the lock, so a thread that sees the new count
  // also sees the cleared slot.
  s.Reset();
  {
    std::lock_guard<std::mutex> lk(m_);
    written_ = p + 1;
  }
  cv_.notify_all();
  return true;
}

void TExportPipeline::StopWorkers(std::vector<std::thread>& threads) {
  {
    std::lock_guard<std::mutex> lk(m_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& [path, source] : sources_) {
    // The loaders test for stopping while holding the source's mutex. Taking it here means a
    // loader has either yet to make that test or is already asleep, so the notification cannot
    // fall between the two.
    std::lock_guard<std::mutex> lk(source->m);
    source->cv.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

// Writes the last frame and puts the file in place. False (the result saying why) when
// nothing is written: the temporary file goes, the target stays as it was.
bool TExportPipeline::Finish(HeldFrame& held, TGifAssembler& gif, TAtomicFile& out, TExportResult& result) {
  // A loop back to a first frame with transparent pixels needs the screen cleared.
  const bool lastWhole = !optimising_ || !differ_.InStep() || differ_.FirstHasTransparency();
  if (result.Error.empty() && held.present && !Release(held, lastWhole, gif))
    result.Error = "frame " + std::to_string(held.position + 1) + " could not be coded";
  if (!result.Error.empty()) {
    // Failures are dropped here but kept when no frame could be used, where they explain why.
    result.Failures.clear();
    return false;
  }
  if (gif.Frames() == 0) {
    result.Error = "no frame could be used";
    return false;
  }
  gif.Finish();
  if (!out.Commit()) {
    result.Error = out.FailureText();
    return false;
  }
  return true;
}

// Writes the held frame: whole with its own disposal when `wholeNext`, else left in place
// for the next frame to draw over. False when it could not be coded.
bool TExportPipeline::Release(HeldFrame& h, bool wholeNext, TGifAssembler& gif) {
  // A held frame that was not coded whole is coded again from wholeData when the next frame does
  // not build on it. Otherwise the existing bytes are kept and only the disposal at controlAt is
  // patched, where 1 means leave the picture in place.
  if (wholeNext && !h.whole) {
    h.bytes.clear();
    try {
      // An exception counts as a coding failure too, so the caller can name the frame in its
      // error.
      if (!GifFrameDataBytes(h.wholeData, h.record, h.bytes)) return false;
    } catch (const std::exception&) {
      return false;
    }
  } else {
    SetGifDisposal(h.bytes, h.controlAt, wholeNext ? h.record.GifDisposal : 1);
  }
  if (h.first) {
    gif.Begin(std::move(h.bytes), h.record.GifComments);
  } else {
    gif.Append(h.bytes);
    gif.GrowScreen(h.record.GifScreenWidth, h.record.GifScreenHeight);
  }
  // Clearing the holder resets its present flag, so the same frame is not released twice.
  h = HeldFrame();
  return true;
}

void TExportPipeline::Slot::Reset() {
  view.reset();
  effect = TLoadEffect{};
  loaded = skip = first = ready = false;
  reason.clear();
  outcome = TLoadOutcome::Done;
  detail.clear();
  record = TIOParamsVals();
  bytes.clear();
  // clear() alone keeps the capacity, so a large frame's buffer could otherwise stay with the
  // slot.
  bytes.shrink_to_fit();
  controlAt = 0;
  whole = wholeBefore = true;
  wholeData = TGifFrameData();
}

// Moves the buffers out, so the slot must be Reset before it is used again. The slot's wholeBefore
// is not taken, as it concerns the frame released just before.
void TExportPipeline::HeldFrame::Take(Slot& s, int p) {
  present = true;
  position = p;
  first = s.first;
  whole = s.whole;
  controlAt = s.controlAt;
  record = std::move(s.record);
  bytes = std::move(s.bytes);
  wholeData = std::move(s.wholeData);
}

TExportResult ExportGif(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                        const TExportOptions& options) {
  TExportPipeline pipeline(output, frames, options);
  return pipeline.Run();
}

}  // namespace vantrel
