// The frame list shared by the window's strip and the command line: one reference per frame
// of a source file (its path and index inside the file), and the expansion of a file into
// such references (every TIFF/DCX page, icon image, GIF frame; one entry for a still file).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/ioparams.h"
#include "imaging/core/progress.h"

namespace vantrel {

inline constexpr int kThumbWidth = 120;
inline constexpr int kThumbHeight = 120;
// Display delay of a frame whose source gives none.
inline constexpr int kDefaultDisplayDelayMs = 100;

struct TFrameRef {
  // Names this frame while it is in a TFrameList (given on insertion), so that a view can
  // follow it across moves; 0 outside a list.
  uint64_t Id = 0;
  std::filesystem::path SourcePath;  // the frame is loaded again from here when its pixels are needed
  int SourceIndex = 0;               // page, image or frame number inside the file; 0 for still files
  bool Checked = true;               // ticked: exported and played
  TIOParamsVals Params;              // the record the frame was read with (copy of the reader's)
  int DisplayDelayMs = kDefaultDisplayDelayMs;
  // The delay the source gives this frame in milliseconds: a GIF frame's own, a video frame's
  // time to the next frame taken. None for stills, pages and icon images.
  std::optional<int> SourceDelayMs;
  // A delay the user gave this frame; it wins over the source's and the output's setting.
  std::optional<int> OwnDelayMs;
  int Width = 0;                     // size of the frame as read (0 x 0 for a lazy still file)
  int Height = 0;
  // At most ThumbWidth x ThumbHeight; null when not asked for, or for a still file whose
  // picture is loaded on demand (Lazy).
  std::shared_ptr<TIEBitmap> Thumbnail;
  bool Lazy = false;
  std::string Caption;               // file name without its folder
};

struct TExpandOptions {
  bool MakeThumbnails = true;
  // False: a GIF's frames are taken from its block scan without decoding them (no thumbnails,
  // no per-frame record). A frame that cannot be read then shows when it is loaded, and so
  // does every later one, as the decoding expansion would have stopped there.
  bool DecodeGifFrames = true;
  int ThumbWidth = kThumbWidth;
  int ThumbHeight = kThumbHeight;
  std::function<void(int percent)> OnProgress;  // on the calling thread
  const std::atomic<bool>* Cancel = nullptr;    // checked between frames
  // Frames taken per second of a video (each frame's delay follows from it); 0, or a rate at or
  // above the video's own: every frame.
  double VideoFps = 0;
  // False: a video's frames are listed from its frame count and rate without decoding them
  // (no thumbnails); a frame that cannot be decoded then shows when it is loaded.
  bool DecodeVideoFrames = true;
};

struct TExpandResult {
  std::vector<TFrameRef> Frames;  // in file order
  int FormatCode = 0;             // detected format (0 when unknown)
  int FrameCount = 0;             // what the file declares (may exceed Frames.size())
  bool Aborting = false;          // a frame could not be read (the earlier ones are kept), or no loader took the file
  TLoadOutcome Outcome = TLoadOutcome::Done;  // why Aborting, and the reader's detail
  std::string Detail;
  bool Cancelled = false;
  bool Truncated = false;         // a video with more frames than VideoSettings().MaxExpandFrames: only that many
};

// Expands one file into frame references. A file that does not exist gives nothing.
TExpandResult ExpandFile(const std::filesystem::path& file, const TExpandOptions& options = {});

// How a load ended, for messages that name the reason: the reader's outcome and detail.
struct TLoadReport {
  TLoadOutcome Outcome = TLoadOutcome::Done;
  std::string Detail;
};

// Loads a still file's picture reduced for a thumbnail of width x height (JPEG at its automatic
// scale with the fast DCT, embedded JPEG/RAW/PSD thumbnails when present), scaled to fit the
// box. Thread-safe: every call uses its own I/O object and record. `params` (optional) receives
// the finished record. False when the file cannot be read. With `damaged` given, a file that
// broke off part way but gave a picture counts as read and sets *damaged. `report` (optional)
// receives why the file failed or broke off.
bool LoadThumbnail(const std::filesystem::path& file, TIEBitmap& out, int width = kThumbWidth,
                   int height = kThumbHeight, TIOParamsVals* params = nullptr, bool* damaged = nullptr,
                   TLoadReport* report = nullptr);

// Scales a picture down (never up) to fit width x height, keeping its aspect ratio.
void FitIntoThumbnail(TIEBitmap& picture, int width, int height);

// An ordered list of frames with the counts the window's enabling rules use.
class TFrameList {
 public:
  std::vector<TFrameRef>& Frames() { return frames_; }
  const std::vector<TFrameRef>& Frames() const { return frames_; }
  int Count() const { return int(frames_.size()); }
  TFrameRef& operator[](int i) { return frames_.at(size_t(i)); }
  const TFrameRef& operator[](int i) const { return frames_.at(size_t(i)); }

  // Inserts before `at` (at < 0 or beyond the end appends), each frame under a new Id; returns
  // the index of the first.
  int Insert(int at, std::vector<TFrameRef> frames);
  int IndexOfId(uint64_t id) const;  // -1 when no frame has it
  void Remove(int index);
  void Clear() { frames_.clear(); }
  // Moves the frames at `indices` (in that order) to stand one after the other before the frame
  // that is at `target` now (target = Count() moves them to the end).
  void Move(const std::vector<int>& indices, int target);

  int CountChecked() const;
  int FirstCheckedIndex() const;  // -1 when none

  // The delay frame i is shown and written with, `settingMs` being the output's delay setting.
  int DelayOf(int index, int settingMs) const;
  // Gives the frames at `indices` a delay of their own, or takes it away (nullopt).
  void SetOwnDelay(const std::vector<int>& indices, std::optional<int> ms);
  // Divides every frame's delay by `speed` (2: twice as fast); every frame then has a delay of
  // its own. False, changing nothing, when the factor lies outside kMinSpeed..kMaxSpeed.
  bool ScaleDelays(double speed, int settingMs);
  // Reverses the ticked frames among the places they hold.
  void ReverseChecked();
  // Adds the ticked frames back again in reverse after the last ticked one (see PingPongOrder).
  void PingPongChecked();
  // Rebuilds the list from old indices in the order given (an index may occur more than once:
  // the copy gets an Id of its own).
  void Reorder(const std::vector<int>& order);

 private:
  std::vector<TFrameRef> frames_;
  uint64_t lastId_ = 0;
};

}  // namespace vantrel
