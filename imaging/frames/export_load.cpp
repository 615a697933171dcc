// Loading in the pipelined export. Frames of one GIF file are composed by one sequence and
// frames of one video decoded by one open decoder, each in list order, so a frame costs one
// decode; frames of any other file are loaded on their own, in parallel.
#include "imaging/core/detect.h"
#include "imaging/core/imageio.h"
#include "imaging/frames/export_pipeline.h"
#include "imaging/frames/frame_route.h"

namespace vantrel {

// Passes a source's turn to its next frame; the last frame lets go of the source's decoder.
struct TExportPipeline::TSourceTurnEnd {
  Source& src;
  ~TSourceTurnEnd() {
    if (++src.turn >= src.positions.size()) {
      src.sequence.reset();
      src.decoder.reset();
    }
    src.cv.notify_all();
  }
};

// Loads frame p into its slot's view. False when the export is stopping.
bool TExportPipeline::Load(int p, Slot& s) {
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
  if (src.gif) return LoadFromSequence(p, s, src, lk);
  lk.unlock();
  s.loaded = LoadFrame(view, f.SourcePath, f.SourceIndex);
  s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
  s.effect.gif = s.loaded && view.Params().FileFormat == fmtGIF;
  s.effect.gifBackground = s.effect.gif;
  if (!s.loaded) NoteLoadFailure(p, s, view.IO());
  return true;
}

// Frames of a GIF file are composed one after the other, in list order.
bool TExportPipeline::LoadFromSequence(int p, Slot& s, Source& src, std::unique_lock<std::mutex>& lk) {
  const TExportFrame& f = frames_[size_t(p)];
  TWorkView& view = *s.view;
  src.cv.wait(lk, [&] { return Stopping() || src.positions[src.turn] == p; });
  if (Stopping()) return false;
  TSourceTurnEnd turnEnd{src};
  if (!src.sequence) src.sequence = std::make_unique<TGifSequence>(f.SourcePath);
  TGifSequence& seq = *src.sequence;
  if (!seq.Open()) {
    s.loaded = LoadFrame(view, f.SourcePath, f.SourceIndex);
    s.effect.gif = s.effect.gifBackground = s.loaded;
    s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
    if (!s.loaded) NoteLoadFailure(p, s, view.IO());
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
  if (!s.loaded) NoteLoadFailure(p, s, view.IO());
  return true;
}

// Frames of a video are decoded in list order by one decoder that stays open, so frames in
// file order decode forward instead of seeking for each.
bool TExportPipeline::LoadVideo(int p, Slot& s, Source& src, std::unique_lock<std::mutex>& lk) {
  const TExportFrame& f = frames_[size_t(p)];
  src.cv.wait(lk, [&] { return Stopping() || src.positions[src.turn] == p; });
  if (Stopping()) return false;
  TSourceTurnEnd turnEnd{src};
  if (!src.decoder) src.decoder = std::make_unique<TWorkView>(0);
  TWorkView& decoder = *src.decoder;
  TWorkView& view = *s.view;
  decoder.Params().Assign(view.Params());
  s.loaded = LoadFrame(decoder, f.SourcePath, f.SourceIndex);
  if (s.loaded) decoder.Bitmap().MoveStorageTo(view.Bitmap());
  view.Params().Assign(decoder.Params());
  s.effect.sampleBits = view.Params().SampleBits != kSampleBitsUnset;
  if (!s.loaded) NoteLoadFailure(p, s, decoder.IO());
  return true;
}

void TExportPipeline::NoteLoadFailure(int p, Slot& s, const TImageIO& io) {
  s.reason = LoadFailureReason(frames_[size_t(p)].SourcePath, io);
  s.outcome = io.LoadOutcome();
  s.detail = io.LoadDetail();
}

}  // namespace vantrel
