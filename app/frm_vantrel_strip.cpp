// The frame list of the main window: counts, the drawing of captions and tick boxes, mouse
// handling, dragging, the two popup menus, ticking and removing.
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "app/frm_vantrel.h"

namespace vantrel::app {

// ---- counts ----

QString TFrmVantrel::SourceFileOf(int i) const { return QFile::decodeName(frames_[i].SourcePath.c_str()); }

// Ticks and selection are separate states, so a frame may have either without the other. The menu
// code sets this count against the size of the selection to see whether ticking or unticking it
// would change anything.
int TFrmVantrel::CountCheckedSelected() const {
  int n = 0;
  for (int i : FrameStrip->SelectedIndexes()) n += IsChecked(i) ? 1 : 0;
  return n;
}

void TFrmVantrel::FramesChanged() { FrameStrip->ModelChanged(); }

void TFrmVantrel::FrameListChanged() { RefreshPreview(CheckBoxShowPrev->isChecked()); }

// ---- drawing ----

void TFrmVantrel::FrameStripBeforeImageDrawEx(QPainter& p, int index, int left, int top, QRect& r) {
  // Rectangle edges as right/bottom-exclusive values.
  int rl = r.x(), rt = r.y(), rr = r.x() + r.width(), rb = r.y() + r.height();
  // Kept aside because rl and rb are moved below to fit the picture, while the tick box stays in
  // the cell's lower left corner.
  const int origLeft = rl, origBottom = rb;
  if (FrameStrip->IsSelected(index)) {
    QPen pen(FrameStrip->SelectionColor(), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(left + rl - 1, top + rt - 1), QPoint(left + rr + 1, top + rb + 1)));
  }
  p.setFont(font());
  p.setPen(Qt::black);
  // Starts 16 pixels in to clear the tick box. The extra -1 is there because a QRect built from
  // two points includes the second one: a 100 by 100 cell at 0,0 gives the corners 16,82 and
  // 97,97.
  const QRect textRect(QPoint(left + rl + 16, top + rb - 18), QPoint(left + rr - 2 - 1, top + rb - 2 - 1));
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
             p.fontMetrics().elidedText(QString::fromStdString(frames_[index].Caption), Qt::ElideRight,
                                        textRect.width()));
  rb -= 20;
  const QImage image = FrameStrip->PictureOf(index);
  const int tw = FrameStrip->ThumbWidth(), th = FrameStrip->ThumbHeight();
  // Only a picture smaller than the free area in both directions is centred; others keep the whole
  // area above the caption. With a 100 by 120 cell and a 60 by 40 picture, rl grows by 20 and rt
  // by 30.
  if (!image.isNull() && image.width() < tw && image.height() < th - 20) {
    rl += int(std::nearbyint((tw - image.width()) / 2.0));
    rt += int(std::nearbyint((th - 20 - image.height()) / 2.0));
    rr = rl + image.width();
    rb = rt + image.height();
  }
  p.setFont(font());
  const QImage& mark = IsChecked(index) ? checkedMark_ : uncheckedMark_;
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(left + origLeft, top + origBottom - 18, 16, 16), mark);
  // Handed back relative to the cell, as it came in: left and top are not added.
  r = QRect(rl, rt, rr - rl, rb - rt);
}

// The delay is drawn over the picture, so that a picture filling its cell cannot hide it.
void TFrmVantrel::FrameStripAfterImageDraw(QPainter& p, int index, int left, int top) {
  DrawDelay(p, index, QRect(left, top, FrameStrip->ThumbWidth(), 14));
}

// ---- mouse ----

bool TFrmVantrel::FrameStripMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // Locks the commands that change the order, the number or the delays of frames. Ticking stays
  // possible during a long operation.
  const bool listLocked = busy_ != TBusy::None;
  if (e->button() == Qt::RightButton) {
    const int n = FrameStrip->Count();
    const int checked = CountChecked();
    const int checkedSel = CountCheckedSelected();
    const int selected = FrameStrip->SelectionCount();
    PM_CheckAll->setEnabled(checked < n);
    // With three frames selected and one of them ticked, both selection commands are enabled; with
    // all three ticked, only unticking is.
    PM_CheckSel->setEnabled(checkedSel < selected);
    PM_UncheckAll->setEnabled(checked > 0);
    PM_UncheckSel->setEnabled(checkedSel > 0);
    PM_RemoveChecked->setEnabled(checked > 0 && !listLocked);
    PM_RemoveUnchecked->setEnabled(checked < n && !listLocked);
    PM_RemoveAll->setEnabled(n > 0 && !listLocked);
    const int under = FrameStrip->ImageAt(pos);
    // The frame under the mouse is stored in the items' tags, because the pointer will have moved
    // by the time a command is chosen. A negative tag means no frame.
    PM_Properties->SetTag(under);
    PM_GetSize->SetTag(under);
    PM_Properties->setEnabled(under >= 0);
    // Get Size reads through the working view, which a running export is using.
    PM_GetSize->setEnabled(under >= 0 && busy_ != TBusy::Saving);
    PM_SetDelay->SetTag(under);
    PM_SetDelay->setEnabled((selected > 0 || under >= 0) && !listLocked);
    PM_Speed->setEnabled(checked > 0 && !listLocked);
    // PM_ReverseClick and PM_PingPongClick test the same minimums of two and three again before
    // they act.
    PM_Reverse->setEnabled(checked >= 2 && !listLocked);
    PM_PingPong->setEnabled(checked >= 3 && !listLocked);
    if (ShowPopupMenus) PopupMenu1->popup(e->globalPosition().toPoint());
    return true;
  }
  if (e->button() != Qt::LeftButton) return false;
  dragStarted_ = false;
  const int i = FrameStrip->ImageAt(pos);
  if (i < 0) {
    FrameStrip->ClearSelection();
    return false;
  }
  // Turns the window position into one inside the cell. At scroll position 300, a press at 50 on a
  // cell starting at 340 gives x = 10. For a 100 pixel high thumbnail the tick box then answers to
  // x 0 to 16 and y 82 to 100.
  const int x = pos.x() + FrameStrip->ScrollPos() - FrameStrip->CellLeft(i);
  const int y = pos.y() - FrameStrip->CellTop();
  const int th = FrameStrip->ThumbHeight();
  if (!(x >= 0 && x <= 16 && y >= th - 18 && y <= th)) {
    // With Ctrl or Shift held the click is about the selection, so the preview stays where it is.
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && !listLocked) PreviewFrame(i);
    return false;
  }
  // Here the flag blocks a drag: FrameStripMouseMove begins one only while it is false, so a press
  // on the tick box cannot turn into a move. The next left press clears it.
  dragStarted_ = true;
  frames_[i].Checked = !frames_[i].Checked;
  FramesChanged();
  FrameListChanged();
  return true;
}

void TFrmVantrel::FrameStripMouseMove(QMouseEvent* e) {
  // No reordering while files are added or a GIF is written.
  if (!dragStarted_ && (e->buttons() & Qt::LeftButton) && busy_ == TBusy::None) FrameStrip->BeginDrag(2);
  const int i = FrameStrip->ImageAt(e->position().toPoint());
  FrameStrip->SetHint(i >= 0 ? SourceFileOf(i) : QString());
}

bool TFrmVantrel::FrameStripDragOver(QPoint pos) {
  // With nothing selected there is nothing to move, and a scroll timer left running would go on by
  // itself.
  if (FrameStrip->SelectionCount() < 1) {
    TimerScr->stop();
    return false;
  }
  const int edge = 16;
  if (pos.x() <= edge) {
    scrollDir_ = 1;
    TimerScr->start();
  } else if (pos.x() >= FrameStrip->viewport()->width() - edge) {
    scrollDir_ = -1;
    TimerScr->start();
  } else {
    TimerScr->stop();
  }
  // Refuses a spot whose insertion index is one of the selected frames.
  return !FrameStrip->IsSelected(FrameStrip->InsertionIndexAt(pos));
}

void TFrmVantrel::FrameStripDragDrop(QPoint pos) {
  // Tested again at the drop, since a long operation may have started after the drag began.
  if (busy_ != TBusy::None) return;
  RememberList();
  frames_.Move(FrameStrip->SelectedIndexes(), FrameStrip->InsertionIndexAt(pos));
  FramesChanged();
  FrameListChanged();
}

void TFrmVantrel::FrameStripEndDrag() {
  // A drag can end while the pointer is still at an edge, where the timer is running.
  TimerScr->stop();
  FrameStrip->EndDrag();
}

void TFrmVantrel::TimerScrTimer() {
  // Direction 1, set at the left edge, lowers the position and -1 raises it, one thumbnail width
  // per tick: with a width of 100, 250 becomes 150 or 350.
  FrameStrip->SetScrollPos(FrameStrip->ScrollPos() - FrameStrip->ThumbWidth() * scrollDir_);
}

void TFrmVantrel::FrameStripFilesDropped(const QStringList& files) {
  if (!CanStartLongOperation() || files.isEmpty()) return;
  // Added after the drop has been answered, so that the file manager is not kept waiting.
  QTimer::singleShot(0, this, [this, files] {
    // Asked a second time because another operation may have begun before the timer fired. The
    // lambda holds its own copy of the list, as the caller's may be gone by then.
    if (CanStartLongOperation()) AddFiles(files, QFileInfo(files.first()).absolutePath(), -1);
  });
}

// ---- menu commands ----

void TFrmVantrel::SetCheckedWhere(bool selectedOnly, bool value) {
  std::vector<int> which;
  if (selectedOnly) {
    which = FrameStrip->SelectedIndexes();
  } else {
    for (int i = 0; i < FrameStrip->Count(); ++i) which.push_back(i);
  }
  for (int i : which) frames_[i].Checked = value;
  FramesChanged();
  FrameListChanged();
}

void TFrmVantrel::RemoveWhere(int which) {
  if (busy_ != TBusy::None) return;
  // 1 removes the ticked frames, 0 the unticked ones and a negative number all of them; each case
  // has its own question.
  const char* key = which == 1 ? "MS_Msg_3" : which == 0 ? "MS_Msg_4" : "MS_Msg_1";
  if (!prompts_->AskYesNo(this, Msg(key), Msg("MS_MsgTitle_1"))) return;
  RememberList();
  if (which < 0) {
    frames_.Clear();
  } else {
    // Runs backwards because a removal shifts the later frames down. Going forwards, removing
    // frame 2 would put frame 3 in its place and the loop would skip it.
    for (int i = frames_.Count() - 1; i >= 0; --i)
      if ((IsChecked(i) ? 1 : 0) == which) frames_.Remove(i);
  }
  FramesChanged();
  FrameListChanged();
}

void TFrmVantrel::BtnDelImagesClick() {
  if (ShowPopupMenus) PopupMenu2->popup(BtnDelImages->mapToGlobal(QPoint(0, BtnDelImages->height())));
  else PopupMenu2Popup();
}

void TFrmVantrel::PopupMenu2Popup() {
  const int n = FrameStrip->Count();
  const int checked = CountChecked();
  const bool free = busy_ == TBusy::None;
  PM_RemoveChecked2->setEnabled(checked > 0 && free);
  PM_RemoveUnchecked2->setEnabled(checked < n && free);
  PM_RemoveAll2->setEnabled(n > 0 && free);
}

void TFrmVantrel::PM_PropertiesClick() {
  const int i = PM_Properties->Tag();
  // The tag dates from the right click, so it is checked against the present count.
  if (i < 0 || i >= FrameStrip->Count()) return;
  if (ShowProperties) ShowProperties(SourceFileOf(i), SourceIndexOf(i));
}

}  // namespace vantrel::app
