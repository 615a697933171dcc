/*
 * Loads any frame of a GIF while keeping the canvas between calls, so that stepping forward draws
 * just the frames not drawn yet. Load opens the file on first use, extends the scan as far as the
 * wanted frame, draws from composed_ + 1 up to it and copies the canvas into the caller's bitmap.
 * A step back or another background colour throws the canvas away and starts again at frame 0. A
 * frame that could not be read is remembered with its reason, and later requests for it or a frame
 * after it fail the same way without reading it again. A cancelled read is not remembered.
 */
#include "imaging/frames/gif_sequence.h"

#include <algorithm>
#include <exception>

#include "imaging/core/imageio.h"

namespace vantrel {

namespace {

constexpr int kFirstScanFrames = 64;

void AddComments(TIOParamsVals& params, const std::vector<std::string>& lines, size_t count) {
  count = std::min(count, lines.size());
  params.GifComments.insert(params.GifComments.end(), lines.begin(), lines.begin() + ptrdiff_t(count));
}

}  // namespace

TGifSequence::TGifSequence(std::filesystem::path file) : file_(std::move(file)) {}

TGifSequence::~TGifSequence() = default;

bool TGifSequence::Open() {
  if (opened_) return readable_;
  opened_ = true;
  // IoError is set beforehand so that it stands when opening or scanning throws; a scan that
  // merely returns false turns it into NotFormat.
  openFailure_ = TLoadOutcome::IoError;
  try {
    stream_ = std::make_unique<TIEFileStream>(file_, TIEFileStream::Mode::Read);
    buffered_ = std::make_unique<TIEBufferedReadStream>(*stream_, 65536);
    readable_ = ScanGif(*buffered_, info_, kFirstScanFrames);
    openFailure_ = readable_ ? TLoadOutcome::Done : TLoadOutcome::NotFormat;
  } catch (const std::exception&) {
    readable_ = false;
  }
  if (!readable_) {
    // The buffer reads from *stream_, so it is released before the stream.
    buffered_.reset();
    stream_.reset();
  }
  return readable_;
}

bool TGifSequence::NeedsRecordBackground() const { return readable_ && !info_.hasGlobalTable && info_.frameCount > 1; }

// Makes info_.frames hold at least keepFrames entries, capped at the frame count. Each rescan at
// least doubles what is kept: with 64 known and 65 wanted it keeps 128 if the file has that many,
// so walking through a long file does not rescan at every frame.
bool TGifSequence::EnsureScanned(int keepFrames) {
  keepFrames = std::min(keepFrames, info_.frameCount);
  if (int(info_.frames.size()) >= keepFrames) return true;
  // Frames beyond the first scan: scan again keeping more (the frames already known are the same).
  const int keep = std::min(info_.frameCount, std::max(keepFrames, int(info_.frames.size()) * 2));
  buffered_->SetPosition(0);
  // The scan goes into a separate object, so a failed one leaves info_ as it was.
  TGifFileInfo again;
  if (!ScanGif(*buffered_, again, keep)) return false;
  info_ = std::move(again);
  return int(info_.frames.size()) >= keepFrames;
}

// With composed_ at -1 the next Load draws from frame 0 on a new canvas.
void TGifSequence::ResetComposition() {
  composer_.reset();
  composed_ = -1;
  lastFormat_ = ie24RGB;
}

// Copies just the fields that belong to a frame; comments, frame count and frame index are set by
// Load itself.
void TGifSequence::CopyFrameFields(const TIOParamsVals& from, TIOParamsVals& to) const {
  to.GifTransparentColor = from.GifTransparentColor;
  to.ImageWidth = from.ImageWidth;
  to.StoredWidth = from.StoredWidth;
  to.ImageHeight = from.ImageHeight;
  to.StoredHeight = from.StoredHeight;
  to.GifDelay = from.GifDelay;
  to.GifTransparent = from.GifTransparent;
  to.GifInterlaced = from.GifInterlaced;
  to.SampleBits = from.SampleBits;
  to.Palette = from.Palette;
  // The composed picture covers the whole screen.
  to.GifDisposal = 2;
  to.GifLeft = 0;
  to.GifTop = 0;
}

bool TGifSequence::Load(TImageIO& io, int index) {
  TIOParamsVals& params = io.Params();
  TIEBitmap* bitmap = io.Bitmap();
  if (!Open()) {
    io.SetLoadOutcome(openFailure_, openFailure_ == TLoadOutcome::NotFormat ? "GIF: no GIF signature" : "");
    io.DoFinishWork();
    return false;
  }
  io.SetAborting(false);
  io.SetLoadOutcome(TLoadOutcome::Done);
  if (!bitmap) {
    io.DoFinishWork();
    return false;
  }
  params.ClearInfo();
  bitmap->DropAlphaPlane();
  ProgressRecord progress;
  progress.aborting = io.AbortingFlag();
  std::unique_ptr<TIEMask> mask;
  // The record gets the index as asked for, while drawing uses the clamped one: index 12 in a file
  // of 5 frames draws frame 4 but records 12.
  const int target = index;

  // Common exit once the bitmap is known to exist. The result comes from the shared aborting flag
  // and not from ok, so a cancel also makes Load return false.
  auto finish = [&](bool ok) {
    if (!ok) progress.Fail(TLoadOutcome::Failed);  // a reason given before stays
    io.SetLoadOutcome(progress.Outcome(), progress.failureDetail);
    if (params.ResolutionX < 2) params.SetResolutionX(kDefaultDpi);
    if (params.ResolutionY < 2) params.SetResolutionY(kDefaultDpi);
    // A mask of another size than the picture is dropped instead of attached.
    if (mask && bitmap->HasPixels() && mask->Width() == bitmap->Width() && mask->Height() == bitmap->Height())
      bitmap->AttachAlphaPlane(std::move(mask));
    params.LastFileName = file_.string();
    params.FileFormat = fmtGIF;
    io.DoFinishWork();
    return !io.Aborting();
  };

  try {
    SetGifHeaderFields(info_, params);
    const int count = info_.frameCount;
    if (info_.endsAfterHeader) {
      progress.Fail(TLoadOutcome::Truncated, "GIF: ends after the header");
      return finish(false);
    }
    if (count == 0 || info_.frames.empty()) {
      AddComments(params, info_.comments, info_.comments.size());
      params.SetFrameCount(0);
      progress.Fail(TLoadOutcome::Truncated, "GIF: no image descriptor");
      return finish(false);
    }
    // Must run after the frame's fields have reached params, because it reads the transparency
    // flag and colour from there.
    auto setBackground = [&] {
      io.Background = params.GifTransparent ? params.GifTransparentColor : params.GifBackgroundColor;
    };

    if (count == 1) {
      // A single frame is not composed: it keeps its own size, position and disposal.
      const bool ok = ReadScannedGifFrame(*buffered_, info_, 0, *bitmap, false, &mask, false, progress, params);
      // When the frame fails, just the comments that precede it in the file are added.
      AddComments(params, info_.comments, ok ? info_.comments.size() : size_t(info_.frames[0].commentsBefore));
      params.SetFrameCount(ok ? count : 0);
      params.SetFrameIndex(target);
      setBackground();
      return finish(ok);
    }

    const int last = std::min(std::max(target, 0), count - 1);
    // Read after SetGifHeaderFields, so a colour that the file sets itself is already in place.
    const TBGR background = params.GifBackgroundColor;
    // Ends the load at failed frame i. The frame count becomes i, so a failure at frame 7 leaves
    // the record with 7 frames, 0 to 6.
    auto failAt = [&](int i) {
      // Reading stops at a failed frame: later frames and comments are not reached.
      failedAt_ = i;
      progress.Fail(failedWhy_, failedDetail_);
      ResetComposition();
      AddComments(params, info_.comments, size_t(info_.frames[size_t(i)].commentsBefore));
      params.SetFrameCount(i);
      params.SetFrameIndex(target);
      return finish(false);
    };
    // Frames before the failed one can still be loaded. EnsureScanned is needed here because
    // failAt indexes info_.frames with failedAt_.
    if (failedAt_ >= 0 && last >= failedAt_ && EnsureScanned(failedAt_ + 1)) return failAt(failedAt_);
    if (!EnsureScanned(last + 1)) {
      progress.Fail(TLoadOutcome::Truncated, "GIF: fewer frames than counted");
      return finish(false);
    }
    // The canvas can't be taken back to an earlier frame. When composed_ equals last it is kept,
    // the loop below does nothing and the same picture is copied out again.
    if (composed_ > last || (composed_ >= 0 && background != background_)) ResetComposition();
    if (!composer_) composer_ = std::make_unique<TGifComposer>();
    background_ = background;
    for (int i = composed_ + 1; i <= last; ++i) {
      TIEBitmap frame;
      std::unique_ptr<TIEMask> frameMask;
      // Frames are read into frameRecord_, so the caller's pixel format choice and decoder have to
      // be handed over to it.
      frameRecord_.NativePixelFormat = params.NativePixelFormat;
      frameRecord_.GifDecoderProc = params.GifDecoderProc;
      // Each frame gets its own progress record, so its outcome and detail can be examined apart
      // from the load's; the shared flag still lets a cancel through.
      ProgressRecord quiet;
      quiet.aborting = progress.aborting;
      if (!ReadScannedGifFrame(*buffered_, info_, i, frame, false, &frameMask, false, quiet, frameRecord_)) {
        // A cancelled frame is read again next time; a failed one stays failed, for its reason.
        if (quiet.Outcome() == TLoadOutcome::Cancelled) return finish(false);
        // A read that returns false without giving a reason is recorded as Failed, so that the
        // stored reason is never Done.
        failedWhy_ = quiet.Outcome() == TLoadOutcome::Done ? TLoadOutcome::Failed : quiet.Outcome();
        failedDetail_ = quiet.failureDetail;
        progress.FailLike(quiet);  // its failure set the shared flag: a plain Fail would read as a cancel
        return failAt(i);
      }
      // The position is not added in: a frame reaching past both the screen and its own size is
      // clipped, it does not enlarge the canvas.
      const int needW = std::max(GifCanvasScreenWidth(info_), frame.Width());
      const int needH = std::max(GifCanvasScreenHeight(info_), frame.Height());
      if (!composer_->AddFrame(frame, frameMask.get(), frameRecord_.GifLeft, frameRecord_.GifTop,
                               frameRecord_.GifDisposal, needW, needH, background)) {
        // AddFrame applies the previous frame's disposal before it can fail, so the canvas no
        // longer matches composed_ and can't be continued.
        ResetComposition();
        progress.Fail(TLoadOutcome::OutOfMemory);
        return finish(false);
      }
      lastFormat_ = frame.PixelFormat();
      composed_ = i;
    }
    // frameRecord_ outlives the call, so loading the same frame again, with no frame read, still
    // fills in its fields.
    CopyFrameFields(frameRecord_, params);
    bool ok = composer_->CopyResult(*bitmap, lastFormat_);
    if (!ok) progress.Fail(TLoadOutcome::OutOfMemory);
    if (ok && bitmap->HasAlphaPlane()) {
      // The alpha plane is taken off and kept only if some pixel is not opaque; finish then
      // attaches it again.
      std::unique_ptr<TIEBitmap> alpha = bitmap->DetachAlphaPlane();
      alpha->CheckAllOpaque();
      if (!alpha->AllOpaque()) mask = std::move(alpha);
    }
    AddComments(params, info_.comments, info_.comments.size());
    params.SetFrameCount(count);
    params.SetFrameIndex(target);
    setBackground();
    return finish(ok);
  } catch (const std::exception&) {
    // An exception may have come between two drawing steps, so the canvas is not reused.
    ResetComposition();
    FailForCurrentException(progress, "GIF");
    return finish(false);
  }
}

}  // namespace vantrel
