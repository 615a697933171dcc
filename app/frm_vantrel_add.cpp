// Adding frames: the open dialog, the add-mode question, and the expansion of every chosen
// file into thumbnails (on a worker thread, the window staying responsive).
#include <QCoreApplication>
#include <QFileInfo>

#include "app/app_env.h"
#include "app/frm_vantrel.h"
#include "app/image_convert.h"
#include "imaging/frames/frame_list.h"

namespace vantrel::app {

void TFrmVantrel::AddImageFiles(int insertIndex) {
  if (!CanStartLongOperation()) return;
  const QStringList chosen = prompts_->ChooseImageFiles(this, curPath_, ImageFileFilters());
  if (chosen.isEmpty()) return;
  QCoreApplication::processEvents();
  // The dialog's list names the file it was left on first: the others follow it in order.
  QStringList order = chosen.mid(1);
  order << chosen.first();
  AddFiles(order, QFileInfo(chosen.first()).absolutePath(), insertIndex);
}

void TFrmVantrel::AddFiles(const QStringList& files, const QString& folder, int insertIndex) {
  if (!CanStartLongOperation() || files.isEmpty()) return;
  bool replace = false;
  if (FrameStrip->Count() > 0) {
    const int mode = prompts_->AskAddMode(this, *FrameStrip);
    if (mode == kAddModeCancelled) return;
    if (mode == kAddModeReplace) {
      replace = true;
      insertIndex = -1;
    } else {
      insertIndex = mode;
    }
  }
  curPath_ = folder;

  SetBusy(TBusy::Adding);
  const int n = int(files.size());
  // Each file counts 100 parts, so that a long file moves the bar too.
  ShowProgress(n * 100);
  FrameStrip->LockUpdate();
  QStringList failed;
  if (replace) {
    FreeFrameTags();
    FrameStrip->Clear();
  }
  FrameStrip->ClearSelection();
  if (insertIndex >= 0 && insertIndex < FrameStrip->Count()) FrameStrip->SelectOnly(insertIndex);
  for (int k = 0; k < n && !cancel_; ++k) {
    SetProgress(k * 100 + 1);
    QCoreApplication::processEvents();
    AddOneFile(files[k], k, n, failed);
  }
  FrameStrip->UnlockUpdate();
  HideProgress();
  SetBusy(TBusy::None);

  if (FrameStrip->SelectedIndex() >= 0) FrameStrip->ScrollToCentre(FrameStrip->SelectedIndex());
  FrameListChanged();
  if (!failed.isEmpty())
    prompts_->ShowError(this,
                        Msg("MS_Msg_6") + QStringLiteral("\n\n") +
                            failed.join(QLatin1Char('\n')),
                        Msg("MS_MsgTitle_2"));
  if (closeRequested_) close();
}

void TFrmVantrel::AddOneFile(const QString& file, int fileNo, int fileCount, QStringList& failed) {
  const QFileInfo info(file);
  if (!info.exists()) return;
  const int at = FrameStrip->SelectedIndex() >= 0 ? FrameStrip->SelectedIndex() : FrameStrip->Count();

  TExpandResult result;
  std::vector<QImage> thumbs;
  const std::filesystem::path path = ToPath(info.absoluteFilePath());
  RunInBackground([&] {
    TExpandOptions options;
    options.Cancel = &cancel_;
    options.OnProgress = [this, fileNo](int percent) {
      PostToGui([this, fileNo, percent] { SetProgress(fileNo * 100 + std::clamp(percent, 1, 100)); });
    };
    try {
      result = ExpandFile(path, options);
    } catch (...) {
      result.Frames.clear();
      result.Aborting = true;
    }
    thumbs.reserve(result.Frames.size());
    for (const TFrameRef& f : result.Frames) thumbs.push_back(f.Thumbnail ? ToQImage(*f.Thumbnail) : QImage());
  });
  SetProgress((fileNo + 1) * 100);
  (void)fileCount;

  const QString caption = info.fileName();
  const QString fullPath = info.absoluteFilePath();
  const int added = int(result.Frames.size());
  for (int k = 0; k < added; ++k) {
    const TFrameRef& f = result.Frames[size_t(k)];
    const int i = f.Lazy ? FrameStrip->InsertLazy(at + k, path) : FrameStrip->Insert(at + k, thumbs[size_t(k)]);
    TThumbItem& item = FrameStrip->Item(i);
    item.Caption = caption;
    item.InfoText = fullPath;
    item.DisplayDelayMs = f.DisplayDelayMs;
    item.Tag = std::make_unique<FrameTag>();
    item.Tag->Checked = 1;
    item.Tag->SourceIndex = f.SourceIndex;
  }
  if (at + added < FrameStrip->Count()) FrameStrip->SelectOnly(at + added);
  // A file that gave no frame, or broke off part way, is named afterwards.
  if (!result.Cancelled && (added == 0 || result.Aborting)) failed << fullPath;
}

}  // namespace vantrel::app
