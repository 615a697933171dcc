// Editing the frame list from the keyboard and undoing its changes: Delete, Ctrl+A, Ctrl+Z,
// Ctrl+O and Ctrl+S, and the list kept as it was before each remove, reorder or delay change.
#include <QShortcut>
#include <algorithm>

#include "app/frm_vantrel.h"

namespace vantrel::app {

namespace {

constexpr size_t kUndoDepth = 30;

}  // namespace

void TFrmVantrel::BuildShortcuts() {
  auto shortcut = [this](QKeySequence keys, void (TFrmVantrel::*command)()) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, command);
  };
  shortcut(QKeySequence(Qt::Key_Delete), &TFrmVantrel::DeleteSelectedFrames);
  shortcut(QKeySequence::SelectAll, &TFrmVantrel::SelectAllFrames);
  shortcut(QKeySequence::Undo, &TFrmVantrel::UndoListChange);
  shortcut(QKeySequence::Open, &TFrmVantrel::BtnAddImagesClick);
  shortcut(QKeySequence::Save, &TFrmVantrel::BtnSaveClick);
}

void TFrmVantrel::SelectAllFrames() {
  if (busy_ == TBusy::Adding || busy_ == TBusy::Playing) return;
  FrameStrip->SelectAll();
}

void TFrmVantrel::DeleteSelectedFrames() {
  if (busy_ != TBusy::None || FrameStrip->SelectionCount() == 0) return;
  if (!prompts_->AskYesNo(this, Msg("MS_Msg_10"), Msg("MS_MsgTitle_1"))) return;
  RememberList();
  std::vector<int> doomed = FrameStrip->SelectedIndexes();
  std::sort(doomed.rbegin(), doomed.rend());
  for (int i : doomed) frames_.Remove(i);
  FramesChanged();
  FrameListChanged();
}

void TFrmVantrel::RememberList() {
  undo_.push_back(frames_.Frames());
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

void TFrmVantrel::UndoListChange() {
  if (busy_ != TBusy::None || undo_.empty()) return;
  frames_.Frames() = std::move(undo_.back());
  undo_.pop_back();
  FramesChanged();
  FrameListChanged();
}

// A click on a thumbnail's picture shows that frame in the preview.
void TFrmVantrel::PreviewFrame(int index) {
  if (index < 0 || index >= FrameStrip->Count()) return;
  previewId_ = frames_[index].Id;
  FrameListChanged();
}

// The frame the preview shows: the one last clicked while it is in the list, else the first
// ticked frame.
int TFrmVantrel::PreviewIndex() const {
  const int clicked = previewId_ != 0 ? frames_.IndexOfId(previewId_) : -1;
  return clicked >= 0 ? clicked : FirstCheckedIndex();
}

}  // namespace vantrel::app
