// A worker's steps in the pipelined export: load and prepare a frame, then, each strictly in
// list order, work out its record, choose its palette and compare it with what the frames
// before leave shown; code it in between, in parallel with the other workers.
#include <exception>

#include "imaging/core/imageio.h"
#include "imaging/frames/export_palette.h"
#include "imaging/frames/export_pipeline.h"
#include "imaging/gif/gif_common.h"
#include "imaging/gif/gif_layout.h"
#include "imaging/proc/imageproc.h"

namespace vantrel {

namespace {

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

}  // namespace

bool TExportPipeline::Stopping() {
  std::lock_guard<std::mutex> lk(m_);
  return stop_;
}

void TExportPipeline::WorkerLoop() {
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

void TExportPipeline::Fatal(const std::string& error) {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (!fatal_) fatalError_ = error;
    fatal_ = true;
    stop_ = true;
  }
  cv_.notify_all();
}

// False when the export is stopping.
bool TExportPipeline::Process(int p) {
  Slot& s = SlotOf(p);
  if (!LoadAndPrepare(p, s) || !PlanInTurn(p, s)) return false;
  if (!(s.skip ? PassInTurn(p) : CodeInTurn(p, s))) return false;
  s.view.reset();
  {
    std::lock_guard<std::mutex> lk(m_);
    s.ready = true;
  }
  cv_.notify_all();
  return true;
}

// Loads frame p into a fresh view and brings it to the output size. False when the export is
// stopping; a frame that cannot be used is marked so, with its reason.
bool TExportPipeline::LoadAndPrepare(int p, Slot& s) {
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
  return true;
}

bool TExportPipeline::PlanInTurn(int p, Slot& s) {
  {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return stop_ || planned_ == p; });
    if (stop_) return false;
    Plan(p, s);
    ++planned_;
  }
  cv_.notify_all();
  return true;
}

// Quantises and codes frame p, taking its turns at the palette and the comparison. A frame
// that cannot be coded stops the export: the frames after it were worked out as if it were in
// the file. False when the export is stopping.
bool TExportPipeline::CodeInTurn(int p, Slot& s) {
  bool ok = false;
  std::string error;
  TGifFrameData data;
  try {
    TGifWorkingImage work;
    ok = BuildFramePalette(s.view->Bitmap(), s.record, s.first, work, data);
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
    const TExportFrame& f = frames_[size_t(p)];
    Fatal("frame " + std::to_string(p + 1) + " (" + f.SourcePath.string() + ") could not be coded" +
          (error.empty() ? std::string() : ": " + error));
    return false;
  }
  return true;
}

// A frame left out still takes its turns, with no indices.
bool TExportPipeline::PassInTurn(int p) {
  TGifFrameData none;
  TGifFramePlan unchanged;
  return ChoosePaletteInTurn(p, TIEBitmap(), false, none) && DiffInTurn(p, none, false, unchanged);
}

// Whether a frame is differenced: the whole output at the top left, cleared afterwards.
bool TExportPipeline::CoversScreen(const TIOParamsVals& r, const TGifFrameData& data) const {
  const TOutputOptions& o = options_.Output;
  return r.GifLeft == 0 && r.GifTop == 0 && r.GifDisposal == 2 && data.width == o.Width &&
         data.height == o.Height && r.GifScreenWidth == o.Width && r.GifScreenHeight == o.Height;
}

// Compares frame p with what the frames before leave shown, strictly in list order (frames
// left out pass with `present` false). False when the export is stopping.
bool TExportPipeline::DiffInTurn(int p, const TGifFrameData& data, bool coversScreen, TGifFramePlan& plan) {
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

// Codes the frame as the plan says.
bool TExportPipeline::Code(Slot& s, TGifFrameData data, const TGifFramePlan& plan) {
  s.wholeBefore = plan.wholeBefore;
  if (s.first) {
    s.controlAt = kGifHeaderSize + data.table.size();
    return CodeFirstFrame(data, s.record, s.bytes);
  }
  if (plan.whole) return GifFrameDataBytes(data, s.record, s.bytes);
  return CodeChangedPart(s, data, plan);
}

// Codes only the part of the frame that changed, drawn over the frame before; a part that
// codes no smaller than the whole frame gives way to it.
bool TExportPipeline::CodeChangedPart(Slot& s, TGifFrameData& data, const TGifFramePlan& plan) {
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

// Works out the record frame p is written with and carries it on; runs in list order.
void TExportPipeline::Plan(int p, Slot& s) {
  const TExportFrame& f = frames_[size_t(p)];
  if (!s.loaded) {
    s.skip = true;
    if (s.reason.empty()) s.reason = "could not be read";
    return;
  }
  TIEBitmap& image = s.view->Bitmap();
  s.reason = UnwritableReason(image);
  if (!s.reason.empty()) {
    s.skip = true;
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
    GrowGifScreenToFit(image.Width(), image.Height(), w);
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

}  // namespace vantrel
