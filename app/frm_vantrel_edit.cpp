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
  for (int i : doomed) {
    FrameStrip->Item(i).Tag.reset();
    FrameStrip->Delete(i);
  }
  FrameListChanged();
}

std::vector<TFrmVantrel::TListEntry> TFrmVantrel::ListEntries() const {
  std::vector<TListEntry> list;
  list.reserve(size_t(FrameStrip->Count()));
  for (int i = 0; i < FrameStrip->Count(); ++i) {
    const TThumbItem& item = FrameStrip->Item(i);
    TListEntry e{item.Image, item.Caption, item.InfoText, item.DisplayDelayMs, item.LazyFile, {}, item.Tag != nullptr};
    if (item.Tag) e.Tag = *item.Tag;
    list.push_back(std::move(e));
  }
  return list;
}

void TFrmVantrel::SetList(const std::vector<TListEntry>& list) {
  FrameStrip->LockUpdate();
  FreeFrameTags();
  FrameStrip->Clear();
  for (const TListEntry& e : list) {
    const bool lazy = e.Image.isNull() && !e.LazyFile.empty();
    const int i = lazy ? FrameStrip->InsertLazy(-1, e.LazyFile) : FrameStrip->Insert(-1, e.Image);
    TThumbItem& item = FrameStrip->Item(i);
    item.Caption = e.Caption;
    item.InfoText = e.InfoText;
    item.DisplayDelayMs = e.DisplayDelayMs;
    if (e.HasTag) item.Tag = std::make_unique<FrameTag>(e.Tag);
  }
  FrameStrip->UnlockUpdate();
}

void TFrmVantrel::RememberList() {
  undo_.push_back(ListEntries());
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
}

void TFrmVantrel::UndoListChange() {
  if (busy_ != TBusy::None || undo_.empty()) return;
  const std::vector<TListEntry> list = std::move(undo_.back());
  undo_.pop_back();
  SetList(list);
  FrameListChanged();
}

// A click on a thumbnail's picture shows that frame in the preview.
void TFrmVantrel::PreviewFrame(int index) {
  if (index < 0 || index >= FrameStrip->Count()) return;
  previewId_ = FrameStrip->Item(index).Id;
  FrameListChanged();
}

// The frame the preview shows: the one last clicked while it is in the list, else the first
// ticked frame.
int TFrmVantrel::PreviewIndex() const {
  const int clicked = previewId_ != 0 ? FrameStrip->IndexOfId(previewId_) : -1;
  return clicked >= 0 ? clicked : FirstCheckedIndex();
}

}  // namespace vantrel::app
