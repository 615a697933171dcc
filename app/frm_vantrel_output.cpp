// The output options, Get Size and Delay time, the preview with its cache, playback and the
// Save as flow of the main window.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "app/app_env.h"
#include "app/frm_vantrel.h"
#include "app/image_convert.h"
#include "app/localisation.h"
#include "imaging/core/imageio.h"
#include "imaging/core/stream.h"
#include "imaging/frames/export.h"

namespace vantrel::app {

namespace {

// A null sender or one without the property counts as 0, so a handler called directly runs as for
// a user's change. The option handlers take -1 as the sign that code is setting the control, and
// return at once.
int TagOf(QObject* sender) {
  const QVariant v = sender ? sender->property("Tag") : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

// Round half to even, limited to what an int holds.
int RoundToInt(double v) {
  // Positive infinity becomes the largest int; NaN fails the comparison and becomes 0, as negative
  // infinity does.
  if (!std::isfinite(v)) return v > 0 ? INT32_MAX : 0;
  // The limits lie just inside the int range, so the conversion cannot overflow: 5e9 becomes
  // 2000000000.
  return RoundHalfEven(std::clamp(v, -2.0e9, 2.0e9));
}

}  // namespace

// Preview, estimate, playback and saving all take their settings from here, so they share the same
// limits. The clamps apply to the returned copy only; the boxes keep what was typed.
TOutputOptions TFrmVantrel::CurrentOutput() const {
  TOutputOptions o;
  o.Width = std::clamp(SpinEditWidth->Value(), kMinOutputSide, kMaxOutputSide);
  o.Height = std::clamp(SpinEditHeight->Value(), kMinOutputSide, kMaxOutputSide);
  o.SizeMode = RadioGroupSize->ItemIndex();
  o.RemoveAlpha = CheckBoxRemveAC->isChecked();
  o.DelayMs = std::clamp(SpinEditDelayTime->Value(), kMinDelayMs, kMaxDelayMs);
  o.Quality = CheckBoxClassic->isChecked() ? TQuality::Classic : TQuality::Best;
  o.Dither = CheckBoxDither->isChecked() ? TDither::FloydSteinberg : TDither::None;
  o.Optimise = CheckBoxOptimise->isChecked();
  return o;
}

// ---- option handlers ----

void TFrmVantrel::SpinEditWidthChange(QObject* sender) {
  if (TagOf(sender) == -1) return;
  // The height box is muted while it is set, or its handler would work the width out again from
  // the rounded height. With a ratio of 1.5, a width of 301 gives 200.67, so 201; going back would
  // give 301.5 and change the width to 302.
  if (CheckBoxLockS->isChecked()) {
    SpinEditHeight->SetTag(-1);
    SpinEditHeight->SetValue(RoundToInt(SpinEditWidth->Value() / scaleRatio_));
    SpinEditHeight->SetTag(0);
  }
  // A width above the box's maximum does not refresh the list and preview, though a locked height
  // has already followed it.
  if (SpinEditWidth->Value() <= SpinEditWidth->Max()) FrameListChanged();
}

void TFrmVantrel::SpinEditHeightChange(QObject* sender) {
  if (TagOf(sender) == -1) return;
  if (CheckBoxLockS->isChecked()) {
    SpinEditWidth->SetTag(-1);
    SpinEditWidth->SetValue(RoundToInt(SpinEditHeight->Value() * scaleRatio_));
    SpinEditWidth->SetTag(0);
  }
  if (SpinEditHeight->Value() <= SpinEditHeight->Max()) FrameListChanged();
}

// The ratio is width over height, 640 by 480 giving 1.333, and is taken when the lock is ticked.
// The two size handlers divide or multiply by this kept value, so rounding does not build up from
// one change to the next.
void TFrmVantrel::CheckBoxLockSClick() {
  if (!CheckBoxLockS->isChecked()) return;
  // A typed 0 or negative side would give no usable ratio: the sides count as at least 1.
  scaleRatio_ = double(std::max(1, SpinEditWidth->Value())) / double(std::max(1, SpinEditHeight->Value()));
}

void TFrmVantrel::RadioGroupSizeClick(QObject* sender) {
  if (TagOf(sender) == -1) return;
  FrameListChanged();
}

void TFrmVantrel::CheckBoxShowPrevClick(QObject* sender) {
  if (TagOf(sender) == -1) return;
  RefreshPreview(CheckBoxShowPrev->isChecked());
}

// ---- Get Size and Delay time ----

void TFrmVantrel::PM_GetSizeClick() {
  // A running save holds a pointer to the parameters of workView_, the same view GetSizeAndDelay
  // reads with, so the two must not overlap.
  if (busy_ == TBusy::Saving) return;
  // The menu item's tag carries the index of the frame to read; GetSizeAndDelay checks its range.
  if (prompts_->AskYesNo(this, Msg("MS_Msg_5"), Msg("MS_MsgTitle_1"))) GetSizeAndDelay(PM_GetSize->Tag());
}

void TFrmVantrel::GetSizeAndDelay(int index) {
  if (index < 0 || index >= FrameStrip->Count()) return;
  TSizeAndDelay found;
  // The namespace is spelled out because the member function of the same name would otherwise hide
  // the free one. On failure the boxes stay as they were.
  if (!vantrel::GetSizeAndDelay(*workView_, frames_[index].SourcePath, SourceIndexOf(index), found))
    return;
  // Both boxes are muted, because with the lock on, setting the width would rewrite the height by
  // the old ratio, and the reverse.
  SpinEditWidth->SetTag(-1);
  SpinEditHeight->SetTag(-1);
  SpinEditWidth->SetValue(found.Width);
  SpinEditHeight->SetValue(found.Height);
  SpinEditWidth->SetTag(0);
  SpinEditHeight->SetTag(0);
  // A source without a positive delay leaves the typed delay alone.
  if (found.DelayMs > 0) SpinEditDelayTime->SetValue(found.DelayMs);
  // The new ratio has to be taken before the width handler runs. For 640 by 480 the handler then
  // gets 480 again; with an old ratio of 2 it would turn the height into 320. The handler is
  // called by hand to make the one refresh that the muted boxes skipped.
  CheckBoxLockSClick();
  SpinEditWidthChange(SpinEditWidth);
}

// ---- preview ----

void TFrmVantrel::RefreshPreview(bool showPreview) {
  if (Playing()) {
    // The list changed under the playback (a thumbnail that failed to load went away):
    // the preview follows when playing stops.
    refreshPending_ = true;
    return;
  }
  refreshPending_ = false;
  PreviewView->show();
  PlayStrip->hide();
  SetOutputControlsEnabled(FirstCheckedIndex() >= 0);
  UpdateCommandStates();
  // With the preview switched off, or no frame clicked or ticked, the index is -1 and the picture,
  // its cache entry and the estimate are emptied.
  const int first = showPreview ? PreviewIndex() : -1;
  if (first < 0) {
    previewCache_.FileName.clear();
    previewCache_.SourceIndex = previewCache_.Width = previewCache_.Height = previewCache_.SizeMode = 0;
    PreviewView->ClearPicture();
    LabelEstimate->SetCaption(QString());
    return;
  }
  const QString file = SourceFileOf(first);
  const int sourceIndex = SourceIndexOf(first);
  const TOutputOptions o = CurrentOutput();
  // There are three cases: same frame and same settings keep the picture; same frame with other
  // settings prepares the loaded picture again without reading the file; another frame is read
  // anew. Quality, dither and optimise are not compared, since they only matter to the estimate
  // here.
  const bool sameFrame = previewCache_.FileName == file && previewCache_.SourceIndex == sourceIndex;
  if (sameFrame && previewCache_.Width == o.Width && previewCache_.Height == o.Height &&
      previewCache_.SizeMode == o.SizeMode && previewCache_.RemoveAlpha == o.RemoveAlpha) {
    estimateTimer_->start();  // the ticked frames may have changed
    return;
  }
  // Stored before loading, because LoadPreviewFrame empties the file name again when the frame
  // cannot be read. Stored afterwards, a failed frame would pass for the one shown.
  previewCache_ = {file, sourceIndex, o.Width, o.Height, o.SizeMode, o.RemoveAlpha};
  if (sameFrame)
    BackToLoadedPreview();
  else if (!LoadPreviewFrame(file, sourceIndex, o))
    return;
  // This changes the view's picture in place, which is why the loaded state has to be kept as an
  // undo entry.
  PrepareFrame(PreviewView->View(), o.Width, o.Height, o.SizeMode, o.RemoveAlpha, false);
  PreviewView->ShowPicture();
  estimateTimer_->start();
}

// Back to the picture as loaded (the oldest undo entry), kept again before preparing, so that
// steps which record no undo entry of their own (the alpha merge) are undone too.
void TFrmVantrel::BackToLoadedPreview() {
  TImageProc& proc = PreviewView->View().Proc();
  if (proc.UndoCount() > 0) {
    // The highest index is the oldest entry: with three entries, index 2 is the picture as loaded.
    // Clearing the rest and saving once more leaves a single entry to start from.
    proc.RestoreUndo(proc.UndoCount() - 1, false);
    proc.ClearUndo();
  }
  proc.SaveUndo("loaded");
}

// Reads the frame into the preview's view and keeps it as loaded (its oldest undo entry).
bool TFrmVantrel::LoadPreviewFrame(const QString& file, int sourceIndex, const TOutputOptions& o) {
  TWorkView& view = PreviewView->View();
  ++previewLoads_;
  view.Params().ClearInfo();
  RequestDecodeScaleFor(view.Params(), o.Width, o.Height);
  const bool loaded = LoadFrame(view, ToPath(file), sourceIndex);
  // Entries of the frame before must go, or BackToLoadedPreview would find that frame's picture as
  // the oldest one.
  view.Proc().ClearUndo();
  if (!loaded) {
    // A frame that cannot be read shows nothing rather than the picture before it.
    previewCache_.FileName.clear();
    PreviewView->ClearPicture();
    LabelEstimate->SetCaption(QString());
    // The caller stops here without starting the estimate, and the emptied file name makes the
    // next refresh try the load again.
    return false;
  }
  view.Proc().SaveUndo("loaded");
  return true;
}

// Units are steps of 1024 with one decimal, so 1536 bytes reads as 1.5 kB, with the decimal sign
// of the chosen language.
QString TFrmVantrel::FormatBytes(qint64 bytes) {
  return lang::LanguageLocale(lang::LangIndex()).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void TFrmVantrel::EstimateOutputSize() {
  // Raised before the early return too, so a result still on its way from an earlier estimate no
  // longer matches and is dropped.
  const quint64 id = ++estimateId_;
  TWorkView& view = PreviewView->View();
  std::vector<TExportFrame> frames = CheckedExportFrames();
  if (frames.empty() || previewCache_.FileName.isEmpty() || !view.Bitmap().HasPixels()) {
    sizeEstimate_->Cancel();
    ShowEstimate(std::nullopt);
    return;
  }
  sizeEstimate_->Start(std::move(frames), CurrentOutput(), [this, id](std::optional<int64_t> bytes) {
    // The result is queued to the window's thread, and the id is compared there, where it is also
    // raised, so no lock is needed.
    QMetaObject::invokeMethod(
        this, [this, id, bytes] {
          if (id == estimateId_) ShowEstimate(bytes);
        },
        Qt::QueuedConnection);
  });
}

void TFrmVantrel::ShowEstimate(std::optional<int64_t> bytes) {
  LabelEstimate->SetCaption(bytes ? Msg("MS_Msg_13").arg(FormatBytes(*bytes)) : QString());
  // The label is aligned by its right edge, so a new text means a new position.
  PlaceEstimate();
}

// Under the save button, ending with it, on the window's bottom band.
void TFrmVantrel::PlaceEstimate() {
  LabelEstimate->adjustSize();
  LabelEstimate->move(BtnSave->x() + BtnSave->width() - LabelEstimate->width(), BtnSave->y() + BtnSave->height() + 11);
}

// ---- playback ----

void TFrmVantrel::LayoutPlayView() {
  // Each side is treated alone: an output smaller than the panel is centred, a larger one is cut
  // to the panel. In a 400 by 300 panel, an output of 200 by 500 gets left 100, width 200, top 0
  // and height 300.
  const int pw = PanelBk->width(), ph = PanelBk->height();
  const TOutputOptions o = CurrentOutput();
  int left, width, top, height;
  if (o.Width < pw) {
    left = (pw - o.Width) / 2;
    width = o.Width;
  } else {
    left = 0;
    width = pw;
  }
  if (o.Height > ph) {
    top = 0;
    height = ph;
  } else {
    top = (ph - o.Height) / 2;
    height = o.Height;
  }
  PlayStrip->setGeometry(left, top, width, height);
  PlayStrip->SetThumbSize(width - 1, height - 1);
}

// Everything playback covers with the veil and keeps from being used meanwhile.
void TFrmVantrel::SetPlaybackLockedControlsEnabled(bool enabled) {
  // BtnPlay is left out on purpose of this list's use: BtnPlayClick disables it while the frames
  // are prepared, and StartPlaying enables it again as the stop button.
  for (QWidget* w : {static_cast<QWidget*>(BtnAddImages), static_cast<QWidget*>(BtnDelImages),
                     static_cast<QWidget*>(CheckBoxShowPrev), static_cast<QWidget*>(LabelWidth),
                     static_cast<QWidget*>(SpinEditWidth), static_cast<QWidget*>(LabelHeight),
                     static_cast<QWidget*>(SpinEditHeight), static_cast<QWidget*>(LabelSec),
                     static_cast<QWidget*>(SpinEditDelayTime), static_cast<QWidget*>(LabelDelayTime),
                     static_cast<QWidget*>(LabelOption), static_cast<QWidget*>(CheckBoxLockS),
                     static_cast<QWidget*>(RadioGroupSize), static_cast<QWidget*>(CheckBoxRemveAC),
                     static_cast<QWidget*>(BtnSave), static_cast<QWidget*>(LabelBtnSave),
                     static_cast<QWidget*>(FrameStrip)})
    w->setEnabled(enabled);
}

void TFrmVantrel::LockControls() {
  SetPlaybackLockedControlsEnabled(false);
  ImageDis->show();
  // The order matters: PanelState is raised last so that it stays above the veil.
  ImageDis->raise();
  PanelState->raise();
}

void TFrmVantrel::UnlockControls() {
  SetPlaybackLockedControlsEnabled(true);
  ImageDis->hide();
}

void TFrmVantrel::SwapPlayButton(bool playing) {
  BtnPlay->SetCaption(playing ? Msg("MS_Btn_Stop") : Msg("MS_Btn_Play"));
  // The faces shown and the spare ones change places, so calls must alternate between true and
  // false; two equal calls in a row would put the wrong faces under the caption.
  const QPixmap up = BtnPlay->UpFace(), hot = BtnPlay->HotFace();
  BtnPlay->SetUpFace(playAltUp_);
  BtnPlay->SetHotFace(playAltHot_);
  playAltUp_ = up;
  playAltHot_ = hot;
}

void TFrmVantrel::BtnPlayClick() {
  if (playing_) return StopPlaying();
  if (!CanStartLongOperation() || FirstCheckedIndex() < 0) return;
  // playing_ stays false until StartPlaying, so a click during preparation would not be taken as a
  // stop.
  BtnPlay->setEnabled(false);
  LockControls();
  SetBusy(TBusy::Playing);
  // Must come before BuildPlayFrames, which reads the thumbnail size set here as the limit for its
  // pictures.
  LayoutPlayView();
  PlayStrip->show();
  PreviewView->hide();
  const TOutputOptions o = CurrentOutput();
  BuildPlayFrames(o.SizeMode, o.Width, o.Height, o.RemoveAlpha);
}

void TFrmVantrel::StartPlaying() {
  PlayStrip->SetLoop(true);
  PlayStrip->SetPlaying(true);
  SwapPlayButton(true);
  playing_ = true;
  BtnPlay->setEnabled(true);
  // A close asked for while the frames were being prepared is carried out now.
  if (closeRequested_) close();
}

void TFrmVantrel::StopPlaying() {
  PreviewView->show();
  PlayStrip->hide();
  PlayStrip->SetPlaying(false);
  PlayStrip->Clear();
  SwapPlayButton(false);
  playing_ = false;
  UnlockControls();
  SetBusy(TBusy::None);
  // Comes last, since RefreshPreview would only put the refresh off again while playback counts as
  // running.
  if (refreshPending_) FrameListChanged();
}

void TFrmVantrel::BuildPlayFrames(int sizeMode, int width, int height, bool removeAlpha) {
  const int first = FirstCheckedIndex();
  if (first < 0) return StartPlaying();
  struct TSource {
    std::filesystem::path File;
    int SourceIndex;
    bool Ticked;
    int DelayMs;
  };
  // The worker gets its own copy of what it needs and does not read frames_ or the controls.
  // Unticked frames after the first ticked one are kept in the list, so that they count in the
  // progress, and are skipped later.
  std::vector<TSource> sources;
  for (int e = first; e < frames_.Count(); ++e)
    sources.push_back({frames_[e].SourcePath, SourceIndexOf(e), IsChecked(e), DelayOf(e)});
  ShowProgress(int(sources.size()));
  PlayStrip->LockUpdate();
  PlayStrip->Clear();
  const int thumbW = PlayStrip->ThumbWidth(), thumbH = PlayStrip->ThumbHeight();
  struct TPrepared {
    std::vector<QImage> Frames;
    std::vector<int> Delays;
  };
  // Shared by both steps: the worker fills it, and the final step on the strip reads it once the
  // work is done.
  auto prepared = std::make_shared<TPrepared>();
  auto work = [this, sources = std::move(sources), prepared, sizeMode, width, height, removeAlpha, thumbW, thumbH] {
    // A view of its own: the playback needs no record carried from frame to frame.
    TWorkView view(1);
    view.SetBackground(kWhitePlatformColor);
    TFrameSourceCache cache;
    for (size_t k = 0; k < sources.size() && !cancel_; ++k) {
      const int done = int(k) + 1;
      PostToGui([this, done] { SetProgress(done); });
      if (!sources[k].Ticked) continue;
      view.Params().ClearInfo();
      RequestDecodeScaleFor(view.Params(), width, height);
      // A frame that cannot be read is left out instead of repeating the one before it.
      if (!LoadFrame(view, sources[k].File, sources[k].SourceIndex, &cache)) continue;
      PrepareFrame(view, width, height, sizeMode, removeAlpha, false);
      QImage img = ToQImage(view.Bitmap());
      if (img.isNull()) continue;
      // Pictures are only made smaller, keeping their proportions: 800 by 400 within 400 by 300
      // becomes 400 by 200.
      if (img.width() > thumbW || img.height() > thumbH)
        img = img.scaled(thumbW, thumbH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      prepared->Frames.push_back(std::move(img));
      prepared->Delays.push_back(sources[k].DelayMs);
    }
  };
  // The strip, locked since before the work, is filled and unlocked here. A delay of 120 ms is
  // played as 100 ms.
  RunAsync(std::move(work), [this, prepared] {
    // Played a little faster than written, as the playback has always been.
    for (size_t k = 0; k < prepared->Frames.size(); ++k)
      PlayStrip->SetDelay(PlayStrip->Append(prepared->Frames[k]), RoundHalfEven(prepared->Delays[k] / 1.2));
    PlayStrip->ShowImage(0);
    PlayStrip->UnlockUpdate();
    HideProgress();
    StartPlaying();
  });
}

// ---- Save as ----

std::vector<TExportFrame> TFrmVantrel::CheckedExportFrames(std::vector<int>* numbers) const {
  std::vector<TExportFrame> frames;
  for (int i = 0; i < frames_.Count(); ++i) {
    const TFrameRef& f = frames_[i];
    if (!f.Checked) continue;
    // An own delay of 0 means none is set, and the source's delay is used.
    frames.push_back({f.SourcePath, f.SourceIndex, f.OwnDelayMs ? f.OwnDelayMs : f.SourceDelayMs});
    // With frames 2 and 5 ticked, the numbers are 2 and 5, which lets FinishSave name a failed
    // frame by its place in the strip.
    if (numbers) numbers->push_back(i + 1);
  }
  return frames;
}

void TFrmVantrel::BtnSaveClick() {
  if (!CanStartLongOperation()) return;
  if (FirstCheckedIndex() < 0) {
    prompts_->ShowInformation(this, Msg("MS_Msg_2"), Msg("MS_MsgTitle_2"));
    return;
  }
  const QString output = prompts_->ChooseSaveFile(this);
  if (output.isEmpty()) return;

  std::vector<int> numbers;  // thumbnail number (from 1) of each exported frame
  const std::vector<TExportFrame> frames = CheckedExportFrames(&numbers);
  BtnCancelSave->show();
  SetBusy(TBusy::Saving);
  ShowProgress(FrameStrip->Count());
  TExportOptions options;
  options.Output = CurrentOutput();
  // These are pointers, not copies: the view and the cancel flag must stay alive until the worker
  // has finished.
  options.Params = &workView_->Params();
  options.Cancel = &cancel_;
  options.OnProgress = [this](int done, int) { PostToGui([this, done] { SetProgress(done); }); };
  auto result = std::make_shared<TExportResult>();
  RunAsync(
      [result, output, frames, options] {
        // An exception is turned into a result here, so that FinishSave still runs and frees the
        // controls.
        try {
          *result = ExportGif(ToPath(output), frames, options);
        } catch (const std::exception& e) {
          *result = TExportResult();
          result->Error = e.what();
        }
      },
      [this, result, output, numbers] { FinishSave(*result, output, numbers); });
}

void TFrmVantrel::FinishSave(const TExportResult& result, const QString& output, const std::vector<int>& numbers) {
  BtnCancelSave->hide();
  HideProgress();
  // The window leaves the busy state before any message is shown. A cancelled save gives no
  // message at all.
  SetBusy(TBusy::None);
  UpdateCommandStates();
  SetOutputControlsEnabled(FirstCheckedIndex() >= 0);
  if (result.Written && !result.Cancelled) {
    const QFileInfo written(output);
    LabelStatus->SetCaption(Msg("MS_Msg_12").arg(written.fileName()).arg(result.FramesWritten).arg(FormatBytes(written.size())));
    LabelStatus->adjustSize();
  }

  if (!result.Cancelled) {
    const QString title = Msg("MS_MsgTitle_2");
    // Failures are listed even when a file was written, so the status line and this message can
    // both appear.
    if (!result.Failures.empty()) {
      QStringList lines;
      for (const TFrameFailure& f : result.Failures) {
        // Position counts the exported frames from 0: with numbers 2 and 5, position 1 is shown as
        // 5. A position outside the list falls back to itself plus one.
        const int pos = f.Position >= 0 && size_t(f.Position) < numbers.size() ? numbers[size_t(f.Position)] : f.Position + 1;
        QString line = QStringLiteral("%1: %2").arg(pos).arg(QFileInfo(QFile::decodeName(f.SourcePath.c_str())).fileName());
        // The index within the source is shown counting from 1, so index 2 adds [3]; index 0 adds
        // nothing.
        if (f.SourceIndex > 0) line += QStringLiteral(" [%1]").arg(f.SourceIndex + 1);
        const QString reason = lang::LoadFailureText(f.Outcome, f.Detail);
        if (!reason.isEmpty()) line += QStringLiteral(" (") + reason + QLatin1Char(')');
        lines << line;
      }
      prompts_->ShowError(this, Msg("MS_Msg_7") + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')), title);
    } else if (!result.Written) {
      prompts_->ShowError(this, Msg("MS_Msg_8") + QStringLiteral("\n\n") + output, title);
    }
  }
  if (closeRequested_) close();
}

}  // namespace vantrel::app
