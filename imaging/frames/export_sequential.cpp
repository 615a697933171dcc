// The frame-at-a-time export road: the first frame saved and each later one inserted into the
// file through the view's I/O object. Slow (every insertion rewrites the file), but the
// reference the pipelined export's bytes are checked against.
#include <exception>

#include "imaging/core/imageio.h"
#include "imaging/frames/export.h"
#include "imaging/frames/export_palette.h"
#include "imaging/frames/export_record.h"

namespace vantrel {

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
  if (!LoadFrame(view, source, sourceIndex)) return fail(LoadFailureReason(source, view.IO()));
  PrepareFrame(view, options.Width, options.Height, options.SizeMode, options.RemoveAlpha, false);
  const std::string unwritable = UnwritableReason(view.Bitmap());
  if (!unwritable.empty()) return fail(unwritable);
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

namespace {

// Saves or inserts one frame; false when nothing more can be written (`result` says why).
// A frame left out leaves no trace in the carried record and is listed in `result`.
bool ExportOneFrame(TWorkView& view, const std::filesystem::path& output, const TExportFrame& f, size_t p,
                    const TOutputOptions& options, int& number, TExportResult& result) {
  TIOParamsVals saved;
  saved.Assign(view.Params());
  std::string reason;
  bool ok = false;
  try {
    ok = SaveOneFrame(view, f.SourcePath, output, f.SourceIndex, number, options, &reason, f.DelayMs);
  } catch (const StreamError& e) {
    result.Error = e.what();
    return false;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (ok) {
    ++number;
  } else {
    view.Params().Assign(saved);
    // The reader's reason only when the load was what failed (not the writing after it).
    const TImageIO& io = view.IO();
    const bool loadFailed = reason == LoadFailureReason(f.SourcePath, io);
    result.Failures.push_back(TFrameFailure{int(p), f.SourcePath, f.SourceIndex, reason,
                                            loadFailed ? io.LoadOutcome() : TLoadOutcome::Done,
                                            loadFailed ? io.LoadDetail() : std::string()});
  }
  return true;
}

}  // namespace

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
    if (!ExportOneFrame(view, output, frames[p], p, options.Output, number, result)) return result;
    if (options.OnProgress) options.OnProgress(int(p) + 1, int(frames.size()));
  }
  result.FramesWritten = number;
  result.Written = number > 0 && !result.Cancelled;
  if (number == 0 && result.Error.empty()) result.Error = "no frame could be used";
  return result;
}

}  // namespace vantrel
