// Adding frames: the open dialog, the add-mode question, and the expansion of every chosen
// file into thumbnails (on a worker thread, the window staying responsive).
#include <QCoreApplication>
#include <QFileInfo>

#include "app/app_env.h"
#include "app/frm_vantrel.h"
#include "app/image_convert.h"
#include "app/localisation.h"
#include "app/thumb_loader.h"
#include "imaging/core/detect.h"
#include "imaging/core/format_table.h"
#include "imaging/frames/frame_list.h"
#include "imaging/frames/frame_route.h"
#include "imaging/video/video_decoder.h"
#include "imaging/video/video_frames.h"
#include "imaging/video/video_rate.h"

namespace vantrel::app {

namespace {

// The file's name with the reader's reason after it, when it gave one.
QString NamedWithReason(const QString& file, TLoadOutcome outcome, const std::string& detail) {
  const QString reason = lang::LoadFailureText(outcome, detail);
  return reason.isEmpty() ? file : file + QStringLiteral(" (") + reason + QLatin1Char(')');
}

}  // namespace

void TFrmVantrel::AddImageFiles(int insertIndex) {
  if (!CanStartLongOperation()) return;
  const QStringList chosen = prompts_->ChooseImageFiles(this, curPath_, ImageFileFilters());
  if (chosen.isEmpty()) return;
  // Qt's dialog returns the files in the order they are listed: they are added in that order.
  AddFiles(chosen, QFileInfo(chosen.first()).absolutePath(), insertIndex);
}

void TFrmVantrel::AddFiles(const QStringList& files, const QString& folder, int insertIndex) {
  if (!CanStartLongOperation() || files.isEmpty()) return;
  bool replace = false;
  TVideoRateChoice rate;
  const bool videos = FirstVideoRate(files, rate);
  if (FrameStrip->Count() > 0 || videos) {
    const int mode = prompts_->AskAddMode(this, *FrameStrip, videos ? &rate : nullptr);
    if (mode == kAddModeCancelled) return;
    if (FrameStrip->Count() == 0) {
      // Only the rate was asked.
    } else if (mode == kAddModeReplace) {
      replace = true;
      insertIndex = -1;
    } else {
      insertIndex = mode;
    }
  }
  videoFps_ = videos ? std::max(0, rate.Fps) : 0;
  curPath_ = folder;
  const bool wasEmpty = replace || FrameStrip->Count() == 0;

  SetBusy(TBusy::Adding);
  const int n = int(files.size());
  // Each file counts 100 parts, so that a long file moves the bar too.
  ShowProgress(n * 100);
  FrameStrip->LockUpdate();
  unreadable_.clear();
  damaged_.clear();
  noVideoSupport_.clear();
  // Snapshots taken before these frames came would drop them again.
  undo_.clear();
  if (replace) {
    frames_.Clear();
    FramesChanged();
  }
  FrameStrip->ClearSelection();
  if (insertIndex >= 0 && insertIndex < FrameStrip->Count()) FrameStrip->SelectOnly(insertIndex);
  adding_ = files;
  addingIntoEmpty_ = wasEmpty;
  AddFileAt(0);
}

// Files that no longer exist are skipped quietly.
void TFrmVantrel::AddFileAt(int fileNo) {
  const int n = int(adding_.size());
  while (fileNo < n && !QFileInfo::exists(adding_[fileNo])) ++fileNo;
  if (fileNo >= n || cancel_) {
    FrameStrip->UnlockUpdate();
    return LoadAddedPictures();
  }
  SetProgress(fileNo * 100 + 1);
  const QString file = QFileInfo(adding_[fileNo]).absoluteFilePath();
  auto result = std::make_shared<TExpandResult>();
  TExpandOptions options;
  options.Cancel = &cancel_;
  options.VideoFps = videoFps_;
  options.OnProgress = [this, fileNo](int percent) {
    PostToGui([this, fileNo, percent] { SetProgress(fileNo * 100 + std::clamp(percent, 1, 100)); });
  };
  RunAsync(
      [result, path = ToPath(file), options] {
        try {
          *result = ExpandFile(path, options);
        } catch (...) {
          result->Frames.clear();
          result->Aborting = true;
        }
      },
      [this, result, file, fileNo] {
        SetProgress((fileNo + 1) * 100);
        InsertExpanded(file, std::move(*result));
        AddFileAt(fileNo + 1);
      });
}

void TFrmVantrel::EndAdding() {
  HideProgress();
  SetBusy(TBusy::None);
  if (FrameStrip->SelectedIndex() >= 0) FrameStrip->ScrollToCentre(FrameStrip->SelectedIndex());
  if (addingIntoEmpty_ && FrameStrip->Count() > 0) FollowFirstFrameShape();
  FrameListChanged();
  ReportUnusableFiles();
  if (closeRequested_) close();
}

// The rate offered for the videos among the files: the first one's own, at most 15.
bool TFrmVantrel::FirstVideoRate(const QStringList& files, TVideoRateChoice& rate) const {
  for (const QString& file : files) {
    const std::filesystem::path path = ToPath(file);
    const int code = DetectFileFormat(path, false);
    const bool avi = code == fmtAVI;
    if (!avi && (code != fmtUnknown || HasReaderForExtension(path))) continue;
    TVideoFacts facts;
    if (!DescribeVideo(path, avi, facts)) continue;
    rate.OwnFps = facts.FrameMs > 0 ? std::max(1, RoundHalfEven(1000.0 / facts.FrameMs)) : 0;
    rate.Fps = std::max(1, RoundHalfEven(DefaultVideoFps(facts.FrameMs)));
    return true;
  }
  return false;
}

// The output keeps its width and takes the height that gives it the first frame's shape.
void TFrmVantrel::FollowFirstFrameShape() {
  TSizeAndDelay found;
  if (!vantrel::GetSizeAndDelay(*workView_, frames_[0].SourcePath, SourceIndexOf(0), found) ||
      found.Width <= 0 || found.Height <= 0)
    return;
  const int width = std::clamp(SpinEditWidth->Value(), kMinOutputSide, kMaxOutputSide);
  const int height = RoundHalfEven(double(width) * found.Height / found.Width);
  SpinEditHeight->SetTag(-1);
  SpinEditHeight->SetValue(std::clamp(height, kMinOutputSide, kMaxOutputSide));
  SpinEditHeight->SetTag(0);
  CheckBoxLockSClick();
}

// The pictures of still files are loaded now rather than when they scroll into view, so that a
// file that cannot be read is named while the user still knows what was added.
void TFrmVantrel::LoadAddedPictures() {
  if (cancel_ || FrameStrip->PendingLazyCount() == 0) return EndAdding();
  FrameStrip->RequestAllLazy();
  RunAsync([loader = FrameStrip->Loader()] { loader->WaitForDone(); },
           [this] {
             FrameStrip->FinishLazyLoads();
             EndAdding();
           });
}

void TFrmVantrel::StripPictureLoaded(quint64 id, std::shared_ptr<TIEBitmap> picture, bool damaged,
                                     TLoadReport report) {
  const int i = frames_.IndexOfId(id);
  if (i < 0) return;
  if (damaged) StripFileDamaged(NamedWithReason(SourceFileOf(i), report.Outcome, report.Detail));
  frames_[i].Thumbnail = std::move(picture);
  frames_[i].Lazy = false;
}

void TFrmVantrel::StripPicturesFailed(const std::vector<std::pair<quint64, TLoadReport>>& failures) {
  QStringList files;
  for (const auto& [id, report] : failures) {
    const int i = frames_.IndexOfId(id);
    if (i < 0) continue;
    files << NamedWithReason(SourceFileOf(i), report.Outcome, report.Detail);
    frames_.Remove(i);
  }
  if (files.isEmpty()) return;
  FramesChanged();
  StripFilesUnreadable(files);
}

void TFrmVantrel::StripFilesUnreadable(const QStringList& files) {
  for (const QString& f : files)
    if (!unreadable_.contains(f)) unreadable_ << f;
  FrameListChanged();
  if (busy_ != TBusy::Adding) ReportUnusableFiles();
}

void TFrmVantrel::StripFileDamaged(const QString& file) {
  if (!damaged_.contains(file)) damaged_ << file;
  if (busy_ != TBusy::Adding) ReportUnusableFiles();
}

void TFrmVantrel::ReportUnusableFiles() {
  QStringList parts;
  if (!unreadable_.isEmpty()) parts << Msg("MS_Msg_6") + QStringLiteral("\n\n") + unreadable_.join(QLatin1Char('\n'));
  if (!damaged_.isEmpty()) parts << Msg("MS_Msg_9") + QStringLiteral("\n\n") + damaged_.join(QLatin1Char('\n'));
  if (!noVideoSupport_.isEmpty())
    parts << Msg("MS_Msg_17") + QStringLiteral("\n\n") + noVideoSupport_.join(QLatin1Char('\n'));
  unreadable_.clear();
  damaged_.clear();
  noVideoSupport_.clear();
  if (!parts.isEmpty()) prompts_->ShowError(this, parts.join(QStringLiteral("\n\n")), Msg("MS_MsgTitle_2"));
}

// The frames of one file go in before the selected frame (the insertion point), else at the end.
void TFrmVantrel::InsertExpanded(const QString& file, TExpandResult result) {
  const int at = FrameStrip->SelectedIndex() >= 0 ? FrameStrip->SelectedIndex() : FrameStrip->Count();
  const QFileInfo info(file);
  const std::filesystem::path path = ToPath(file);
  const QString fullPath = info.absoluteFilePath();
  const int added = int(result.Frames.size());
  std::vector<TFrameRef> frames = std::move(result.Frames);
  for (TFrameRef& f : frames) {
    f.SourcePath = path;
    f.Caption = info.fileName().toStdString();
    f.Checked = true;
    f.Params = TIOParamsVals();  // the list keeps no reader records: undo copies it whole
  }
  frames_.Insert(at, std::move(frames));
  FramesChanged();
  if (at + added < FrameStrip->Count()) FrameStrip->SelectOnly(at + added);
  // A file that gave no frame, or broke off part way, is named afterwards.
  if (result.Cancelled) return;
  const QString named = NamedWithReason(fullPath, result.Outcome, result.Detail);
  if (added == 0 && LoadsAsVideo(path, result.FormatCode) && !VideoSupportProblem().empty()) noVideoSupport_ << fullPath;
  else if (added == 0) unreadable_ << named;
  else if (result.Aborting) damaged_ << named;
}

}  // namespace vantrel::app
