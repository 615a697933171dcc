// imaging/frames: from files to frames and from frames to one GIF: the frame list, loading and
// preparing one frame, timing, and the export.
//
// The GIF export driver: every chosen frame is loaded again from its source, prepared to the
// output size and written into one looping animated GIF, in list order.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"
#include "imaging/frames/frame_prep.h"
#include "imaging/frames/work_view.h"

namespace vantrel {

// One ticked frame, in list order.
struct TExportFrame {
  TExportFrame() = default;
  TExportFrame(std::filesystem::path source, int index, std::optional<int> delayMs = {})
      : SourcePath(std::move(source)), SourceIndex(index), DelayMs(delayMs) {}

  std::filesystem::path SourcePath;
  int SourceIndex = 0;
  // The delay the frame is written with. Without it a GIF frame keeps its source's delay and
  // any other frame takes the output's delay setting.
  std::optional<int> DelayMs;
};

class TFrameList;
// The ticked frames of the list in order, each with its own delay or else its source's.
std::vector<TExportFrame> TickedExportFrames(const TFrameList& list);

struct TFrameFailure {
  int Position = 0;  // index into the frames passed in
  std::filesystem::path SourcePath;
  int SourceIndex = 0;
  std::string Reason;
  // A frame whose source could not be loaded: the reader's reason and detail (Done when the
  // frame was left out for another reason).
  TLoadOutcome Outcome = TLoadOutcome::Done;
  std::string Detail;
};

struct TExportOptions {
  TOutputOptions Output;
  // Worker threads for loading, preparing and coding (0: one per processor). The file does
  // not depend on it.
  int Threads = 0;
  // done frames (written or failed) out of total; called on the thread running the export.
  std::function<void(int done, int total)> OnProgress;
  // Set from any thread to stop; nothing is written then and the target stays as it was.
  const std::atomic<bool>* Cancel = nullptr;
  // The record carried from frame to frame (a frame from a non-GIF source keeps the GIF
  // fields of the frame before it). Null: a fresh record. When given, it is the starting
  // state and receives the state after the last written frame (the window passes its
  // working view's record).
  TIOParamsVals* Params = nullptr;
};

struct TExportResult {
  bool Written = false;       // the output file holds the frames written
  int FramesWritten = 0;
  bool Cancelled = false;
  std::vector<TFrameFailure> Failures;  // frames left out, and why
  std::string Error;          // why nothing was written (empty when Written)
};

// Writes the frames in one pass to a temporary file beside `output`, renamed over it at the
// end. Frames that cannot be loaded or coded are left out and listed; later frames still
// follow. Nothing is written when no frame could be used, on cancel, or when the output
// cannot be created.
TExportResult ExportGif(const std::filesystem::path& output, const std::vector<TExportFrame>& frames,
                        const TExportOptions& options);

// The frame-at-a-time road through a view: the first frame written by SaveGifFile, each later
// one inserted with InsertGifFrame at index `number` (the count of frames already in the file),
// with the delay as TExportFrame::DelayMs tells. Returns true when the frame is in the file;
// `reason` receives why not.
bool SaveOneFrame(TWorkView& view, const std::filesystem::path& source, const std::filesystem::path& output,
                  int sourceIndex, int number, const TOutputOptions& options, std::string* reason = nullptr,
                  std::optional<int> delayMs = {});

// The whole export on that road (same file as ExportGif with Output.Optimise off, much slower:
// every insertion rewrites the file), except that ExportGif lets a frame of the best quality
// take the palette of the frame before it where that costs it next to nothing, which a frame
// inserted on its own cannot. Uses the view's record as the carried record.
TExportResult ExportGifSequential(TWorkView& view, const std::filesystem::path& output,
                                  const std::vector<TExportFrame>& frames, const TExportOptions& options);

}  // namespace vantrel
