/*
 * Shows the model's frames as one row of cells and turns mouse, keyboard and scroll bar input into
 * selection, scrolling and drags. Selection, conversions and load state are keyed by frame Id, so
 * they survive frames being moved; ModelChanged() must follow a change of the list to drop Ids
 * that are gone. Painting drives the loading: paintEvent asks the loader for visible lazy
 * pictures, OnLoaded passes each result on by signal, and the picture appears once the owner has
 * put it into the model. LockUpdate holds back painting, loading on sight and failure reports
 * until the matching UnlockUpdate.
 */
#include "app/thumb_strip.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "app/image_convert.h"
#include "app/thumb_loader.h"

namespace vantrel::app {

TThumbStrip::TThumbStrip(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  NewLoader();
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TThumbStrip::~TThumbStrip() {
  // The loader waits for its running loads before the items go away.
  loader_.reset();
}

void TThumbStrip::SetThumbSize(int width, int height) {
  // At least 1, so that the column pitch thumbW_ + hgap_, which the hit tests and painting divide
  // by, is never zero.
  thumbW_ = std::max(1, width);
  thumbH_ = std::max(1, height);
  // Only pictures still missing are loaded at the new size; frames that already have a Thumbnail
  // keep it.
  NewLoader();
  UpdateScrollRange();
  viewport()->update();
}

// Pictures asked of an earlier loader are asked again of the new one.
void TThumbStrip::NewLoader() {
  // Assigning destroys the previous loader, which blocks here until its running loads have
  // finished.
  loader_ = std::make_unique<TThumbLoader>(thumbW_, thumbH_);
  // Queued, so that results arrive as events posted to this strip; FinishLazyLoads relies on that
  // to deliver them on demand.
  connect(loader_.get(), &TThumbLoader::Loaded, this, &TThumbStrip::OnLoaded, Qt::QueuedConnection);
  queued_.clear();
}

void TThumbStrip::SetGaps(int horizontal, int vertical) {
  hgap_ = std::max(0, horizontal);
  vgap_ = std::max(0, vertical);
  UpdateScrollRange();
}

void TThumbStrip::SetAcceptFileDrops(bool v) {
  setAcceptDrops(v);
  // The viewport covers the area where files are dropped, and Qt sends drag events to the widget
  // under the pointer, so it needs the flag too.
  viewport()->setAcceptDrops(v);
}

// ---- the frames drawn ----

void TThumbStrip::SetModel(const TFrameList* frames) {
  model_ = frames;
  ModelChanged();
}

// With a null model IndexOfId gives -1 for each Id, so everything remembered is dropped.
void TThumbStrip::ModelChanged() {
  std::vector<quint64> kept;
  for (quint64 id : selection_)
    if (IndexOfId(id) >= 0) kept.push_back(id);
  std::erase_if(queued_, [this](quint64 id) { return IndexOfId(id) < 0; });
  std::erase_if(failed_, [this](const auto& f) { return IndexOfId(f.first) < 0; });
  std::erase_if(drawn_, [this](const auto& d) { return IndexOfId(d.first) < 0; });
  UpdateScrollRange();
  viewport()->update();
  // Comes last because it emits SelectionChanged: handlers then see the pruned state. Nothing is
  // emitted when no selected frame has gone.
  if (kept.size() != selection_.size()) SetSelection(std::move(kept));
}

// Converts a raster once and reuses the result until the frame points to another raster. Source
// also keeps the old raster alive, so a new one cannot turn up at the same address and be mistaken
// for it.
QImage TThumbStrip::PictureOf(int i) const {
  const TFrameRef& f = Frame(i);
  if (!f.Thumbnail) return QImage();
  TDrawn& d = drawn_[f.Id];
  if (d.Source != f.Thumbnail) d = {f.Thumbnail, ToQImage(*f.Thumbnail)};
  return d.Image;
}

QString TThumbStrip::TextOf(int i) const {
  if (ItemText) return ItemText(i);
  return QFile::decodeName(Frame(i).SourcePath.c_str());
}

// ---- selection ----

void TThumbStrip::SetSelection(std::vector<quint64> ids) {
  // Replaces the whole selection and emits even when the Ids are the same as before.
  selection_ = std::move(ids);
  viewport()->update();
  emit SelectionChanged();
}

int TThumbStrip::SelectedIndex() const { return selection_.empty() ? -1 : IndexOfId(selection_.back()); }

bool TThumbStrip::IsSelected(int i) const {
  if (i < 0 || i >= Count()) return false;
  return std::find(selection_.begin(), selection_.end(), IdOf(i)) != selection_.end();
}

// Ids no longer in the model are skipped, so the result can be shorter than SelectionCount().
std::vector<int> TThumbStrip::SelectedIndexes() const {
  std::vector<int> out;
  for (quint64 id : selection_)
    if (const int i = IndexOfId(id); i >= 0) out.push_back(i);
  return out;
}

void TThumbStrip::SelectOnly(int i) {
  std::vector<quint64> ids;
  // An index past the end clears the selection, just as a negative one does.
  if (i >= 0 && i < Count()) ids.push_back(IdOf(i));
  SetSelection(std::move(ids));
}

void TThumbStrip::SelectAll() {
  std::vector<quint64> ids;
  for (int i = 0; i < Count(); ++i) ids.push_back(IdOf(i));
  SetSelection(std::move(ids));
}

void TThumbStrip::ClearSelection() {
  if (!selection_.empty()) SetSelection({});
}

// An added frame goes to the end and so becomes the current one; removing the current frame makes
// the one selected before it current.
void TThumbStrip::ToggleSelected(int i) {
  if (i < 0 || i >= Count()) return;
  std::vector<quint64> ids = selection_;
  auto it = std::find(ids.begin(), ids.end(), IdOf(i));
  if (it != ids.end())
    ids.erase(it);
  else
    ids.push_back(IdOf(i));
  SetSelection(std::move(ids));
}

void TThumbStrip::ClickSelect(int i, Qt::KeyboardModifiers mods) {
  if (i < 0) return;
  if (multiSelect_ && (mods & Qt::ControlModifier)) {
    ToggleSelected(i);
  } else if (multiSelect_ && (mods & Qt::ShiftModifier) && SelectedIndex() >= 0) {
    // The range runs from the current frame to the clicked one and replaces the selection. With 5
    // current, a click on 2 gives 5, 4, 3, 2, so 2 becomes current and the next Shift click starts
    // there.
    const int from = SelectedIndex();
    std::vector<quint64> ids;
    const int step = i >= from ? 1 : -1;
    for (int k = from;; k += step) {
      ids.push_back(IdOf(k));
      if (k == i) break;
    }
    SetSelection(std::move(ids));
  } else {
    SelectOnly(i);
  }
}

// ---- geometry ----

int TThumbStrip::ScrollPos() const { return horizontalScrollBar()->value(); }

void TThumbStrip::SetScrollPos(int x) { horizontalScrollBar()->setValue(x); }

// With the default sizes the pitch is 125, so cell 2 starts at 5 + 2 * 125 = 255.
int TThumbStrip::CellLeft(int i) const { return hgap_ + i * (thumbW_ + hgap_); }

int TThumbStrip::ImageAt(QPoint p) const {
  const int cx = p.x() + ScrollPos();
  if (cx < hgap_ || p.y() < vgap_ || p.y() >= vgap_ + thumbH_) return -1;
  const int col = (cx - hgap_) / (thumbW_ + hgap_);
  if (col < 0 || col >= Count()) return -1;
  // The gap after a cell belongs to its column but is no hit: at cx 127 the column is 122 / 125 =
  // 0, and 122 is beyond the 120 pixels of the thumbnail.
  if (cx - CellLeft(col) >= thumbW_) return -1;
  return col;
}

// Ignores the height of the point and counts the gap on a cell's left as part of its column: with
// a pitch of 125, cx 0 to 124 gives 0 and 125 to 249 gives 1. Past the last cell it gives Count(),
// which means append.
int TThumbStrip::InsertionIndexAt(QPoint p) const {
  const int cx = p.x() + ScrollPos();
  if (cx < 0) return 0;
  return std::min(cx / (thumbW_ + hgap_), Count());
}

void TThumbStrip::ScrollToCentre(int i) {
  if (i < 0 || i >= Count()) return;
  // The scroll bar clamps the value, so cells near either end stay off centre.
  SetScrollPos(CellLeft(i) + thumbW_ / 2 - viewport()->width() / 2);
}

// Scrolls just far enough to show the cell with the gap beside it. Cell 3 ends at 380 + 125 = 505,
// so a 400 pixel wide viewport at 0 moves to 105.
void TThumbStrip::ScrollIntoView(int i) {
  if (i < 0 || i >= Count()) return;
  const int left = CellLeft(i), right = left + thumbW_ + hgap_;
  if (left < ScrollPos())
    SetScrollPos(left - hgap_);
  else if (right > ScrollPos() + viewport()->width())
    SetScrollPos(right - viewport()->width());
}

void TThumbStrip::UpdateScrollRange() {
  const int content = hgap_ + Count() * (thumbW_ + hgap_);
  auto* bar = horizontalScrollBar();
  // Setting the range also pulls the scroll position back when the content has become shorter.
  bar->setRange(0, std::max(0, content - viewport()->width()));
  bar->setPageStep(std::max(1, viewport()->width()));
  bar->setSingleStep(thumbW_ + hgap_);
}

// ---- painting ----

void TThumbStrip::LockUpdate() {
  // Locks nest; only the outermost pair switches updates off and on.
  if (lock_++ == 0) viewport()->setUpdatesEnabled(false);
}

void TThumbStrip::UnlockUpdate() {
  // An unlock without a lock is ignored, so the count cannot go negative.
  if (lock_ == 0) return;
  if (--lock_ == 0) {
    viewport()->setUpdatesEnabled(true);
    ReportFailed();
    UpdateScrollRange();
    viewport()->update();
  }
}

void TThumbStrip::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const int scroll = ScrollPos();
  // The first column that can still be in view: at scroll 260 it is 255 / 125 = 2. After the loop,
  // last is one past the last cell painted.
  const int first = std::max(0, (scroll - hgap_) / (thumbW_ + hgap_));
  int last = first;
  for (; last < Count() && CellLeft(last) - scroll <= viewport()->width(); ++last) PaintCell(p, last, CellLeft(last) - scroll);
  // Only the pictures on screen stay converted.
  std::erase_if(drawn_, [&](const auto& d) {
    const int i = IndexOfId(d.first);
    return i < first || i >= last;
  });
  RequestVisibleLazy();
}

void TThumbStrip::PaintCell(QPainter& p, int i, int left) {
  // The caption takes its height from the bottom of the cell, so the picture area shrinks by as
  // much.
  const int textH = showText_ ? fontMetrics().height() + 2 : 0;
  const int top = vgap_;
  p.fillRect(left, top, thumbW_, thumbH_, Qt::white);
  p.setPen(borderColor_);
  p.drawRect(left - 1, top - 1, thumbW_ + 1, thumbH_ + 1);
  // A window that sets OnBeforeImageDraw has to mark selected cells itself.
  if (selWidth_ > 0 && IsSelected(i) && !OnBeforeImageDraw) {
    QPen pen(selColor_, selWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // Puts the frame just outside the cell: for a width of 3 the offset is 2, so the pen covers
    // the pixels 3 to 1 left of it.
    const int o = selWidth_ / 2 + 1;
    p.drawRect(left - o, top - o, thumbW_ + 2 * o - 1, thumbH_ + 2 * o - 1);
  }
  QRect r(0, 0, thumbW_, thumbH_ - textH);
  if (OnBeforeImageDraw) {
    p.save();
    OnBeforeImageDraw(p, i, left, top, r);
    p.restore();
  }
  const QImage image = PictureOf(i);
  if (!image.isNull() && r.width() > 0 && r.height() > 0) {
    const QRect area = r.translated(left, top);
    QSize s = image.size();
    // Pictures are only ever shrunk: 400 x 200 in a 120 x 120 area becomes 120 x 60, centred 30
    // pixels down. A very flat picture could round to zero height, hence the minimum of 1 below.
    if (s.width() > area.width() || s.height() > area.height()) s.scale(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2,
                       std::max(1, s.width()), std::max(1, s.height()));
    p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image.size());
    p.drawImage(target, image);
  }
  if (OnAfterImageDraw) {
    p.save();
    OnAfterImageDraw(p, i, left, top);
    p.restore();
  }
  if (showText_) {
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(left, top + thumbH_ - textH, thumbW_, textH), Qt::AlignCenter,
               fontMetrics().elidedText(TextOf(i), Qt::ElideRight, thumbW_ - 2));
  }
}

void TThumbStrip::RequestVisibleLazy() {
  if (lock_ > 0 || Count() == 0) return;
  const int scroll = ScrollPos();
  const int first = std::max(0, (scroll - hgap_) / (thumbW_ + hgap_));
  int last = first;
  while (last < Count() && CellLeft(last) - scroll <= viewport()->width()) ++last;
  RequestLazy(first, last);
}

void TThumbStrip::RequestAllLazy() { RequestLazy(0, Count()); }

void TThumbStrip::RequestLazy(int from, int to) {
  for (int i = from; i < to; ++i) {
    const TFrameRef& f = Frame(i);
    // An Id stays in queued_ after its load has ended, so repeated paints do not ask again and a
    // file that failed is not retried on each one.
    if (f.Lazy && !f.Thumbnail && queued_.insert(f.Id).second) loader_->Request(f.Id, f.SourcePath);
  }
}

void TThumbStrip::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollRange();
}

void TThumbStrip::changeEvent(QEvent* e) {
  // A disabled widget gets no more mouse events, so the release that normally ends the drag would
  // never arrive.
  if (e->type() == QEvent::EnabledChange && !isEnabled() && (dragging_ || dragArmed_)) {
    dragging_ = dragArmed_ = pressed_ = false;
    viewport()->unsetCursor();
    if (OnEndDrag) OnEndDrag();
  }
  QAbstractScrollArea::changeEvent(e);
}

// ---- lazy pictures ----

void TThumbStrip::OnLoaded(quint64 id, bool ok, bool damaged, std::shared_ptr<TIEBitmap> picture,
                           TLoadReport report) {
  // The frame may have been removed while its picture was loading.
  if (IndexOfId(id) < 0) return;
  if (ok) {
    emit PictureLoaded(id, std::move(picture), damaged, std::move(report));
    viewport()->update();
    return;
  }
  failed_.emplace_back(id, std::move(report));
  if (lock_ == 0) ReportFailed();
}

void TThumbStrip::ReportFailed() {
  if (failed_.empty()) return;
  // Taken out before the signal, so that a handler that calls ModelChanged cannot alter the list
  // being delivered.
  const auto failures = std::move(failed_);
  failed_.clear();
  emit PicturesFailed(failures);
}

void TThumbStrip::FinishLazyLoads() {
  RequestVisibleLazy();
  loader_->WaitForDone();
  // Delivers the queued OnLoaded calls now, without returning to the event loop.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

int TThumbStrip::PendingLazyCount() const {
  int n = 0;
  // Frames whose load failed are counted too, as they still have no Thumbnail.
  for (int i = 0; i < Count(); ++i) n += Frame(i).Lazy && !Frame(i).Thumbnail ? 1 : 0;
  return n;
}

// ---- mouse ----

void TThumbStrip::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (OnMouseDown && OnMouseDown(e)) return;
  if (e->button() != Qt::LeftButton) return;
  // Set before ClickSelect emits SelectionChanged, so that a handler can already call BeginDrag.
  pressed_ = true;
  pressPos_ = e->position().toPoint();
  pressIndex_ = ImageAt(pressPos_);
  pressMods_ = e->modifiers();
  pressSelected_ = false;
  if (pressIndex_ < 0) return;
  // A plain press on a selected thumbnail keeps the selection, so that several can be dragged;
  // the release of a click then selects that one alone.
  if ((pressMods_ & (Qt::ControlModifier | Qt::ShiftModifier)) || !IsSelected(pressIndex_)) {
    ClickSelect(pressIndex_, pressMods_);
    pressSelected_ = true;
  }
}

void TThumbStrip::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e);
  const QPoint pos = e->position().toPoint();
  if (dragArmed_ && !dragging_ && (e->buttons() & Qt::LeftButton) &&
      (pos - pressPos_).manhattanLength() >= dragThreshold_)
    dragging_ = true;
  if (dragging_) {
    lastDragPos_ = pos;
    dragAccept_ = OnDragOver ? OnDragOver(pos) : false;
    viewport()->setCursor(dragAccept_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
  }
}

void TThumbStrip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pos = e->position().toPoint();
  if (dragging_) {
    // Asks again at the release point, since the last answer was for the last move. The state is
    // cleared before the hooks run, so Dragging() is already false in OnDragDrop; OnEndDrag
    // follows whether or not the drop was accepted.
    const bool accept = OnDragOver ? OnDragOver(pos) : false;
    dragging_ = dragArmed_ = pressed_ = false;
    viewport()->unsetCursor();
    if (accept && OnDragDrop) OnDragDrop(pos);
    if (OnEndDrag) OnEndDrag();
    return;
  }
  dragArmed_ = false;
  if (pressed_ && !pressSelected_ && pressIndex_ >= 0 && ImageAt(pos) == pressIndex_) SelectOnly(pressIndex_);
  pressed_ = false;
}

void TThumbStrip::BeginDrag(int threshold) {
  if (!pressed_) return;
  dragArmed_ = true;
  dragThreshold_ = std::max(0, threshold);
}

// Does not call OnEndDrag, unlike a release, Escape or disabling the strip.
void TThumbStrip::EndDrag() {
  dragging_ = dragArmed_ = false;
  viewport()->unsetCursor();
}

void TThumbStrip::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && dragging_) {
    // Clearing pressed_ keeps the later button release from counting as a click.
    dragging_ = dragArmed_ = pressed_ = false;
    viewport()->unsetCursor();
    if (OnEndDrag) OnEndDrag();
    return;
  }
  if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && Count() > 0) {
    const int cur = SelectedIndex();
    // With nothing selected either arrow picks the first frame; at the ends the selection stays
    // put.
    const int next = std::clamp(cur < 0 ? 0 : cur + (e->key() == Qt::Key_Left ? -1 : 1), 0, Count() - 1);
    SelectOnly(next);
    ScrollIntoView(next);
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void TThumbStrip::wheelEvent(QWheelEvent* e) {
  const QPoint d = e->angleDelta();
  // Qt reports 120 for one notch of a common wheel, which scrolls by one column; a sideways wheel
  // counts when there is no vertical movement.
  const int steps = (d.y() != 0 ? d.y() : d.x()) / 120;
  if (steps != 0) SetScrollPos(ScrollPos() - steps * (thumbW_ + hgap_));
  e->accept();
}

// ---- files dropped from outside ----

QStringList TThumbStrip::LocalFiles(const QMimeData* mime) const {
  QStringList out;
  if (!mime || !mime->hasUrls()) return out;
  // Folders and remote addresses are left out, so a drag holding nothing else is refused.
  for (const QUrl& u : mime->urls())
    if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) out << u.toLocalFile();
  return out;
}

void TThumbStrip::dragEnterEvent(QDragEnterEvent* e) {
  if (OnFilesDropped && isEnabled() && !LocalFiles(e->mimeData()).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void TThumbStrip::dragMoveEvent(QDragMoveEvent* e) {
  if (OnFilesDropped && isEnabled() && !LocalFiles(e->mimeData()).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

void TThumbStrip::dropEvent(QDropEvent* e) {
  const QStringList files = LocalFiles(e->mimeData());
  if (files.isEmpty() || !OnFilesDropped) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  OnFilesDropped(files);
}

QString TThumbStrip::Hint() const { return viewport()->toolTip(); }

void TThumbStrip::SetHint(const QString& s) { viewport()->setToolTip(s); }

}  // namespace vantrel::app
