/*
 * Turns a source file into an ordered run of frame references, makes thumbnails, and edits the
 * list that holds such references. ExpandFile checks the path, detects the format and picks a
 * route, and an Expander then fills the result it was given. Pages and decoded GIF frames are read
 * in order, each starting from the record of the one before, while a GIF block scan and a still
 * file yield entries without decoding pixels. LoadThumbnail stands apart and reads a single small
 * picture. TFrameList gives frames fresh ids as they are inserted, so a frame can be found again
 * after its position changes.
 */
#include "imaging/frames/frame_list.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>

#include "imaging/core/detect.h"
#include "imaging/core/format_route.h"
#include "imaging/core/imageio.h"
#include "imaging/frames/gif_sequence.h"
#include "imaging/gif/gif_compose.h"
#include "imaging/gif/gif_reader.h"
#include "imaging/frames/frame_timing.h"
#include "imaging/proc/imageproc.h"
#include "imaging/video/video_frames.h"

namespace vantrel {

namespace {

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Reads one file into the result it refers to. It keeps references to the path, the options and
// the result, so it must not outlive them. Frames added before a failure stay in the result next
// to the reason.
class Expander {
 public:
  Expander(const std::filesystem::path& file, const TExpandOptions& options, TExpandResult& result)
      : file_(file), options_(options), result_(result) {
    caption_ = file.filename().string();
  }

  bool Cancelled() const { return options_.Cancel && options_.Cancel->load(); }

  // A frame could not be read: the reason `io` holds, else `why`.
  void Fail(const TImageIO& io, TLoadOutcome why = TLoadOutcome::Failed, std::string detail = {}) {
    const TLoadOutcome named = io.LoadOutcome();
    // Done and Failed name no particular cause, so the caller's reason replaces them. Reason and
    // detail are picked together, so that one does not describe a different failure from the
    // other.
    const bool hasReason = named != TLoadOutcome::Done && named != TLoadOutcome::Failed;
    Fail(hasReason ? named : why, hasReason ? io.LoadDetail() : std::move(detail));
  }
  void Fail(TLoadOutcome why, std::string detail = {}) {
    result_.Aborting = true;
    result_.Outcome = why;
    result_.Detail = std::move(detail);
  }

  void Progress(int k, int count) {
    // The product is formed in 64 bits because k * 100 would overflow an int from about 21 million
    // frames. As k counts from 0, four frames report 0, 25, 50 and 75; ExpandFile sends the
    // closing 100.
    if (options_.OnProgress && count > 0) options_.OnProgress(int(int64_t(k) * 100 / count));
  }

  // Adds the frame just read; `params` is the record it was read with.
  void Add(TIEBitmap& picture, const TIOParamsVals& params, int index, int delayMs) {
    TFrameRef ref;
    ref.SourcePath = file_;
    ref.SourceIndex = index;
    ref.Params.Assign(params);
    ref.DisplayDelayMs = delayMs;
    ref.Width = picture.Width();
    ref.Height = picture.Height();
    ref.Caption = caption_;
    if (options_.MakeThumbnails) {
      // Shrinking works in place, so it is done on a copy, and the width and height noted above
      // remain those of the full picture.
      auto thumb = std::make_shared<TIEBitmap>();
      thumb->CopyFrom(picture);
      FitIntoThumbnail(*thumb, options_.ThumbWidth, options_.ThumbHeight);
      ref.Thumbnail = std::move(thumb);
    }
    result_.Frames.push_back(std::move(ref));
  }

  // Page k read on its own into io, after the record of the page before (null for the first).
  bool LoadPage(int format, int k, const TIOParamsVals* previous, TImageIO& io) {
    if (previous) io.Params().Assign(*previous);
    // Set after the copy above, so that the index asked for is this page's whatever the previous
    // record held.
    io.Params().SetFrameIndex(k);
    io.LoadFromFileFormat(file_, format);
    TIOParamsVals& p = io.Params();
    // A resolution below 2 is treated as not given and replaced by the default, except for icons,
    // which keep what the reader left.
    if (format != fmtICO) {
      if (p.ResolutionX < 2) p.SetResolutionX(kDefaultDpi);
      if (p.ResolutionY < 2) p.SetResolutionY(kDefaultDpi);
    }
    p.FileFormat = format;
    p.LastFileName = file_.string();
    return !io.Aborting() && io.Bitmap()->HasPixels();
  }

  // TIFF, ICO, DCX and DICOM: every page read on its own by index.
  void PagedLoop(const TSourceRoute& route) {
    // A TIFF's first page tells the page count, which spares counting in a pass of its own.
    const bool countFromFirstPage = route.Format == fmtTIFF;
    int count = countFromFirstPage ? 0 : CountFramesOf(route, file_);
    TIOParamsVals previous;
    // The loop has no bound of its own, since a TIFF's count is known only once page 0 has been
    // read.
    for (int k = 0;; ++k) {
      TIEBitmap raster;
      TImageIO io(&raster);
      if (!LoadPage(route.Format, k, k > 0 ? &previous : nullptr, io)) {
        Fail(io);
        break;
      }
      TIOParamsVals& p = io.Params();
      if (countFromFirstPage && k == 0) count = p.FrameCount;
      // With a count of 0 the loop ends before Add, so a first page that did load is still not
      // listed.
      if (count <= 0) break;
      Add(raster, p, k, kDefaultDisplayDelayMs);
      previous.Assign(p);
      Progress(k, count);
      if (k + 1 >= count) break;
      // Asked only after the last-page test: a cancel that arrives during the final page does not
      // mark a complete list as cancelled.
      if (Cancelled()) {
        result_.Cancelled = true;
        break;
      }
    }
    // This is the count the file gave, so after a failure or a cancel it can be larger than the
    // number of frames listed.
    result_.FrameCount = count;
  }

  // GIF frames from the block scan alone: their count, delays and composed sizes.
  void GifScan() {
    TGifFileInfo info;
    try {
      TIEFileStream f(file_, TIEFileStream::Mode::Read);
      TIEBufferedReadStream buffered(f, 65536);
      // The limit of INT32_MAX lets the scan run over all the frames instead of stopping early.
      if (!ScanGif(buffered, info, INT32_MAX)) return Fail(TLoadOutcome::NotFormat, "GIF: no GIF signature");
      if (info.endsAfterHeader) return Fail(TLoadOutcome::Truncated, "GIF: ends after the header");
      if (info.frames.empty()) return Fail(TLoadOutcome::Truncated, "GIF: no image descriptor");
    } catch (const std::exception&) {
      return Fail(TLoadOutcome::IoError);
    }
    const int count = int(info.frames.size());
    result_.FrameCount = count;
    // A frame without a delay is shown with the last one given. Delays of 10, 0 and 5 hundredths
    // display as 100, 100 and 50 ms, while SourceDelayMs records 100, 0 and 50.
    int delay = kDefaultDisplayDelayMs;
    // Running maxima over the frames so far. If the canvas is 100 wide and the frames are 80, 120
    // and 90, the entries get 100, 120 and 120; earlier entries are not widened afterwards.
    int width = 0, height = 0;
    for (int k = 0; k < count; ++k) {
      const TGifFrameInfo& g = info.frames[size_t(k)];
      if (g.delay >= 1) delay = g.delay * 10;
      // A single frame keeps its own size; an animation's canvas grows to hold every frame.
      width = count == 1 ? g.width : std::max({width, GifCanvasScreenWidth(info), g.width});
      height = count == 1 ? g.height : std::max({height, GifCanvasScreenHeight(info), g.height});
      // Filled in here and not through Add, as there is no decoded picture. These entries have no
      // thumbnail even when the options ask for them, and their record holds only the format and
      // file name.
      TFrameRef ref;
      ref.SourcePath = file_;
      ref.SourceIndex = k;
      ref.DisplayDelayMs = delay;
      ref.SourceDelayMs = g.delay * 10;
      ref.Width = width;
      ref.Height = height;
      ref.Caption = caption_;
      ref.Params.FileFormat = fmtGIF;
      ref.Params.LastFileName = file_.string();
      result_.Frames.push_back(std::move(ref));
    }
  }

  // GIF: frames composed as a viewer shows them, each in one step after the one before.
  void GifLoop() {
    TGifSequence seq(file_);
    const int count = seq.Open() ? seq.FrameCount() : 0;
    if (count == 0) {
      // No frame to read: loading the first names the reason.
      TIEBitmap raster;
      TImageIO io(&raster);
      seq.Load(io, 0);
      return Fail(io);
    }
    result_.FrameCount = count;
    int delay = kDefaultDisplayDelayMs;
    TIOParamsVals previous;
    for (int k = 0; k < count; ++k) {
      TIEBitmap raster;
      TImageIO io(&raster);
      if (k > 0) io.Params().Assign(previous);
      io.Params().SetFrameIndex(k);
      if (!seq.Load(io, k) || !raster.HasPixels()) {
        Fail(io);
        break;
      }
      TIOParamsVals& p = io.Params();
      // The same rule as in GifScan: a frame without a delay displays with the one before, and the
      // file's own value goes into SourceDelayMs below.
      if (p.GifDelay >= 1) delay = p.GifDelay * 10;
      Add(raster, p, k, delay);
      // Add has just appended this frame, so back() is the entry to complete.
      result_.Frames.back().SourceDelayMs = p.GifDelay * 10;
      previous.Assign(p);
      Progress(k, count);
      if (k + 1 < count && Cancelled()) {
        result_.Cancelled = true;
        break;
      }
    }
  }

  // Videos: the frames taken at the chosen rate (every frame by default), in order.
  void VideoLoop(bool avi) {
    TVideoExpandRequest request;
    // Pixels are needed only to make thumbnails, and only if frames are decoded at all. Otherwise
    // the callback below may receive a picture without pixels.
    request.NeedPixels = options_.MakeThumbnails && options_.DecodeVideoFrames;
    request.Decode = options_.DecodeVideoFrames;
    request.Fps = options_.VideoFps;
    request.Progress = [&](int percent) {
      if (options_.OnProgress) options_.OnProgress(percent);
    };
    const TVideoExpandResult r = ExpandVideo(
        file_, avi,
        [&](TIEBitmap& picture, const TIOParamsVals& params, int k, int count, int delay, int takenMs) {
          Add(picture, params, k, delay);
          TFrameRef& added = result_.Frames.back();
          if (takenMs > 0) added.SourceDelayMs = takenMs;
          // Add has already taken its size, and perhaps a thumbnail, from the empty picture. The
          // size is replaced from the record and the thumbnail dropped.
          if (!picture.HasPixels()) {  // decoded without copying its pixels: no thumbnail asked for
            added.Width = params.ImageWidth;
            added.Height = params.ImageHeight;
            added.Thumbnail.reset();
          }
          if (k + 1 < count && Cancelled()) {
            result_.Cancelled = true;
            return false;
          }
          return true;
        },
        request);
    result_.FrameCount = r.FrameCount;
    // These replace the outcome fields of the result; Cancelled is left as the callback set it.
    result_.Aborting = r.Aborting;
    result_.Outcome = r.Outcome;
    result_.Detail = r.Detail;
    result_.Truncated = r.Truncated;
  }

  // A still file: one entry carrying only the file name; its picture is read on demand.
  void Still() {
    TFrameRef ref;
    ref.SourcePath = file_;
    ref.SourceIndex = 0;
    ref.Lazy = true;
    ref.Caption = caption_;
    // FormatCode must be known by now; ExpandFile detects it before it creates the Expander.
    ref.Params.FileFormat = result_.FormatCode;
    ref.Params.LastFileName = file_.string();
    result_.Frames.push_back(std::move(ref));
    result_.FrameCount = 1;
  }

 private:
  const std::filesystem::path& file_;
  const TExpandOptions& options_;
  TExpandResult& result_;
  std::string caption_;
};

}  // namespace

TExpandResult ExpandFile(const std::filesystem::path& file, const TExpandOptions& options) {
  TExpandResult result;
  if (Trimmed(file.string()).empty()) {
    result.Aborting = true;
    result.Outcome = TLoadOutcome::IoError;
    return result;
  }
  std::error_code ec;
  // With an error code this check does not throw on a file system error. Missing files and
  // directories end here as IoError.
  if (!std::filesystem::is_regular_file(file, ec)) {
    result.Aborting = true;
    result.Outcome = TLoadOutcome::IoError;
    return result;
  }
  try {
    result.FormatCode = DetectFileFormat(file, false);
    Expander expander(file, options, result);
    const TSourceRoute route = RouteOf(file, result.FormatCode);
    switch (route.Route) {
      case TFrameRoute::Pages: expander.PagedLoop(route); break;
      case TFrameRoute::Gif:
        if (options.DecodeGifFrames) expander.GifLoop();
        else expander.GifScan();
        break;
      case TFrameRoute::Video: expander.VideoLoop(route.Avi()); break;
      case TFrameRoute::Still:
      case TFrameRoute::Metafile: expander.Still(); break;
    }
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so it has to be caught first to be told apart as
    // OutOfMemory.
    result.Aborting = true;
    result.Outcome = TLoadOutcome::OutOfMemory;
  } catch (const std::exception&) {
    result.Aborting = true;
    result.Outcome = TLoadOutcome::IoError;
  }
  // Sent after a failure or a cancel as well, but not on the two early returns above.
  if (options.OnProgress) options.OnProgress(100);
  return result;
}

void FitIntoThumbnail(TIEBitmap& picture, int width, int height) {
  const int iw = picture.Width(), ih = picture.Height();
  // A picture that already fits is left alone, so small ones are not enlarged.
  if (iw <= 0 || ih <= 0 || width <= 0 || height <= 0 || (iw <= width && ih <= height)) return;
  // The smaller ratio makes both sides fit: 4000 x 1000 into 160 x 120 takes 0.04 and gives 160 x
  // 40. At 4000 x 10 the height rounds to 0, and the clamp lifts it to 1.
  const double scale = std::min(double(width) / iw, double(height) / ih);
  const int nw = std::clamp(int(std::lround(iw * scale)), 1, width);
  const int nh = std::clamp(int(std::lround(ih * scale)), 1, height);
  TImageProc proc(&picture);
  proc.Resample(nw, nh, rfFastLinear);
}

namespace {

// Readers that can decode small (JPEG scaling, embedded previews) are asked to, for a box of
// width x height.
void AskForSmallDecode(TIOParamsVals& p, int width, int height) {
  p.JpegScale = ioJPEG_AUTOCALC;
  p.JpegRequestedWidth = width;
  p.JpegRequestedHeight = height;
  p.JpegDCTMethod = ioJPEG_IFAST;
  // Both sides must be 200 or less; a box of 200 x 201 does not ask for embedded previews.
  if (width <= 200 && height <= 200) {
    p.JpegUseEmbeddedThumbnail = true;
    p.RawUseEmbeddedThumbnail = true;
    p.PsdUseEmbeddedThumbnail = true;
  }
}

void LoadForThumbnail(TImageIO& io, const std::filesystem::path& file, int width) {
  const TSourceRoute route = RouteOf(file);
  if (route.Route == TFrameRoute::Metafile) {
    // Drawn at the thumbnail's width, and transparent where nothing is drawn.
    io.RequestedWidth = width;
    io.MetafileTransparency = true;
    io.LoadMetaFile(file);
  } else if (route.Route == TFrameRoute::Video) {
    io.LoadFromFile(file);
  } else {
    io.LoadFromFileFormat(file, route.Format);
  }
}

}  // namespace

bool LoadThumbnail(const std::filesystem::path& file, TIEBitmap& out, int width, int height, TIOParamsVals* params,
                   bool* damaged, TLoadReport* report) {
  if (damaged) *damaged = false;
  try {
    TImageIO io(&out);
    AskForSmallDecode(io.Params(), width, height);
    LoadForThumbnail(io, file, width);
    // Filled before the checks below, so the reader's reason also reaches a caller that gets
    // false.
    if (report) *report = {io.LoadOutcome(), io.LoadDetail()};
    if (!out.HasPixels()) {
      // A load that claims success but leaves no pixels is reported as Failed, not as Done.
      if (report && report->Outcome == TLoadOutcome::Done) report->Outcome = TLoadOutcome::Failed;
      return false;
    }
    // Pixels from an aborted load are a partial picture. A caller that passes `damaged` gets it
    // with the flag set; one that passes null gets false, though `out` may already hold those
    // pixels.
    if (io.Aborting()) {
      if (!damaged) return false;
      *damaged = true;
    }
    FitIntoThumbnail(out, width, height);
    if (params) params->Assign(io.Params());
    return true;
  } catch (const std::bad_alloc&) {
    if (report) *report = {TLoadOutcome::OutOfMemory, {}};
    return false;
  } catch (const std::exception&) {
    if (report) *report = {TLoadOutcome::Failed, {}};
    return false;
  }
}

// ---- TFrameList ----

int TFrameList::Insert(int at, std::vector<TFrameRef> frames) {
  // A position outside the list means the end, and the position actually used is returned.
  if (at < 0 || at > Count()) at = Count();
  // Any id the frames came with is replaced, so ids handed out by this list do not repeat.
  for (TFrameRef& f : frames) f.Id = ++lastId_;
  frames_.insert(frames_.begin() + at, std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
  return at;
}

int TFrameList::IndexOfId(uint64_t id) const {
  for (int i = 0; i < Count(); ++i)
    if (frames_[size_t(i)].Id == id) return i;
  return -1;
}

void TFrameList::Remove(int index) {
  if (index >= 0 && index < Count()) frames_.erase(frames_.begin() + index);
}

void TFrameList::Move(const std::vector<int>& indices, int target) {
  // Taken in the order given; an index given twice counts once.
  std::vector<bool> moving(frames_.size(), false);
  std::vector<TFrameRef> moved;
  // Frames moved out here leave empty shells in frames_; `moving` marks them so that the second
  // loop passes over them.
  for (int i : indices) {
    if (i < 0 || i >= Count() || moving[size_t(i)]) continue;
    moving[size_t(i)] = true;
    moved.push_back(std::move(frames_[size_t(i)]));
  }
  std::vector<TFrameRef> rest;
  int insertAt = -1;
  for (int i = 0; i < Count(); ++i) {
    if (moving[size_t(i)]) continue;
    // `target` is a position in the list before the move. Moving 1 and 3 of A B C D E to target 4
    // leaves A C E, with the gap before E at 2, and gives A C B D E.
    if (i >= target && insertAt < 0) insertAt = int(rest.size());
    rest.push_back(std::move(frames_[size_t(i)]));
  }
  // No staying frame lies at or after the target, so the moved ones go to the end.
  if (insertAt < 0) insertAt = int(rest.size());
  rest.insert(rest.begin() + insertAt, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  frames_ = std::move(rest);
}

int TFrameList::CountChecked() const {
  return int(std::count_if(frames_.begin(), frames_.end(), [](const TFrameRef& f) { return f.Checked; }));
}

int TFrameList::FirstCheckedIndex() const {
  for (int i = 0; i < Count(); ++i)
    if (frames_[size_t(i)].Checked) return i;
  return -1;
}

}  // namespace vantrel

namespace vantrel {

namespace {

std::vector<bool> CheckedFlags(const std::vector<TFrameRef>& frames) {
  std::vector<bool> flags(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) flags[i] = frames[i].Checked;
  return flags;
}

}  // namespace

int TFrameList::DelayOf(int index, int settingMs) const {
  const TFrameRef& f = (*this)[index];
  return EffectiveDelayMs(f.OwnDelayMs, f.SourceDelayMs, settingMs);
}

void TFrameList::SetOwnDelay(const std::vector<int>& indices, std::optional<int> ms) {
  // An empty `ms` removes the frame's own delay; indices outside the list are skipped.
  for (int i : indices)
    if (i >= 0 && i < Count()) frames_[size_t(i)].OwnDelayMs = ms;
}

bool TFrameList::ScaleDelays(double speed, int settingMs) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) return false;
  // The delay in effect is scaled and stored as the frame's own, so a frame that relied on its
  // source or on the setting has its own delay from here on.
  for (int i = 0; i < Count(); ++i) frames_[size_t(i)].OwnDelayMs = ScaledDelayMs(DelayOf(i, settingMs), speed);
  return true;
}

void TFrameList::ReverseChecked() { Reorder(ReverseCheckedOrder(CheckedFlags(frames_))); }

void TFrameList::PingPongChecked() { Reorder(PingPongOrder(CheckedFlags(frames_))); }

// Rebuilds the list from positions in the old one. A position left out of `order` drops its frame,
// and one given twice duplicates it.
void TFrameList::Reorder(const std::vector<int>& order) {
  std::vector<TFrameRef> reordered;
  reordered.reserve(order.size());
  std::vector<bool> taken(frames_.size(), false);
  for (int i : order) {
    if (i < 0 || i >= Count()) continue;
    // Copied, not moved, because a later entry of `order` may need the same frame again.
    reordered.push_back(frames_[size_t(i)]);
    // The first use keeps its id and repeats get new ones, so IndexOfId stays unambiguous. With
    // ids 1, 2, 3 and lastId_ at 3, the order 0, 1, 2, 1 gives ids 1, 2, 3, 4.
    if (taken[size_t(i)]) reordered.back().Id = ++lastId_;
    taken[size_t(i)] = true;
  }
  frames_ = std::move(reordered);
}

}  // namespace vantrel
