// The thumbnail strip: one row of thumbnails scrolled sideways, each with a picture, a caption,
// an info text (the full source path), an optional FrameTag and a display delay. Selection
// with Ctrl and Shift, an ordered selection list, a drag that the owner steers, lazily loaded
// pictures for thumbnails that carry only a file name (dropped when they fail to load), and
// hooks through which the owning window draws and handles the mouse.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/frame_tag.h"

class QPainter;
class QMimeData;

namespace vantrel::app {

class TThumbLoader;

struct TThumbItem {
  quint64 Id = 0;
  QImage Image;            // the stored thumbnail (null while a lazy picture is not loaded)
  QString Caption;         // drawn by the owner under the picture
  QString InfoText;        // the full path of the source (shown as the strip's own text when that is on)
  std::unique_ptr<FrameTag> Tag;
  int DisplayDelayMs = 100;
  std::filesystem::path LazyFile;  // non-empty: the picture is loaded on first paint
  bool LazyQueued = false;
};

class TThumbStrip : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TThumbStrip(QWidget* parent = nullptr);
  ~TThumbStrip() override;

  // ---- settings ----
  void SetThumbSize(int width, int height);
  int ThumbWidth() const { return thumbW_; }
  int ThumbHeight() const { return thumbH_; }
  void SetGaps(int horizontal, int vertical);
  int HorizGap() const { return hgap_; }
  int VertGap() const { return vgap_; }
  void SetSelection(int width, const QColor& color) { selWidth_ = width; selColor_ = color; }
  QColor SelectionColor() const { return selColor_; }
  void SetShowText(bool v) { showText_ = v; }
  void SetBorderColor(const QColor& c) { borderColor_ = c; }
  void SetMultiSelect(bool v) { multiSelect_ = v; }
  // Accepts files dragged in from outside; OnFilesDropped receives them.
  void SetAcceptFileDrops(bool v);

  // ---- items ----
  int Count() const { return int(items_.size()); }
  TThumbItem& Item(int i) { return *items_.at(size_t(i)); }
  const TThumbItem& Item(int i) const { return *items_.at(size_t(i)); }
  FrameTag* TagOf(int i) const { return items_.at(size_t(i))->Tag.get(); }
  // The index of the item with that Id, -1 when it is gone.
  int IndexOfId(quint64 id) const;
  // Inserts before `at` (out of range: appends); returns the index of the new item.
  int Insert(int at, const QImage& image);
  int InsertLazy(int at, const std::filesystem::path& file);
  void Delete(int i);
  void Clear();
  // Moves the selected items, in selection order, one after the other before the item now at
  // `target` (Count(): to the end). Tags move with their items.
  void MoveSelection(int target);

  // ---- selection ----
  int SelectedIndex() const;  // the current item (last selected), -1 for none
  bool IsSelected(int i) const;
  int SelectionCount() const { return int(selection_.size()); }
  std::vector<int> SelectedIndexes() const;  // in the order they were selected
  void SelectOnly(int i);     // i < 0 clears
  void SelectAll();
  void ClearSelection();
  void ToggleSelected(int i);

  // ---- geometry (viewport coordinates) ----
  int ScrollPos() const;
  void SetScrollPos(int x);
  int CellLeft(int i) const;  // in content coordinates
  int CellTop() const { return vgap_; }
  int ImageAt(QPoint viewportPos) const;        // -1 when no thumbnail is there
  int InsertionIndexAt(QPoint viewportPos) const;  // column under the point, at most Count()
  void ScrollToCentre(int i);
  void ScrollIntoView(int i);

  // ---- painting ----
  void LockUpdate();
  void UnlockUpdate();
  bool UpdateLocked() const { return lock_ > 0; }

  // ---- drag steered by the owner ----
  // Starts a drag once the mouse has moved `threshold` pixels from the press.
  void BeginDrag(int threshold);
  bool Dragging() const { return dragging_; }
  void EndDrag();

  // ---- lazy pictures ----
  TThumbLoader* Loader() const { return loader_.get(); }
  // Waits for queued loads and handles their results (tests and shutdown).
  void FinishLazyLoads();
  // Queues the loads of every lazy picture, seen or not, so that unreadable files show at once.
  void RequestAllLazy();
  int PendingLazyCount() const;

  // ---- properties ----
  QString Hint() const;
  void SetHint(const QString& s);
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { move(v, y()); }
  void SetTopProp(int v) { move(x(), v); }
  void SetWidthProp(int v) { resize(v, height()); }
  void SetHeightProp(int v) { resize(width(), v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

  // ---- hooks ----
  // Before a thumbnail's picture is drawn; `r` is the picture rectangle relative to the cell's
  // top-left (left, top) and may be changed.
  std::function<void(QPainter&, int index, int left, int top, QRect& r)> OnBeforeImageDraw;
  // After it is drawn, for what must stay visible over the picture; (left, top) is the cell's
  // top-left.
  std::function<void(QPainter&, int index, int left, int top)> OnAfterImageDraw;
  // A press on the strip; returning true withholds it from the strip (no selection, no drag).
  std::function<bool(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseMove;
  // While dragging: whether a drop at this point would be accepted.
  std::function<bool(QPoint)> OnDragOver;
  std::function<void(QPoint)> OnDragDrop;
  std::function<void()> OnEndDrag;
  std::function<void(const QStringList&)> OnFilesDropped;

 signals:
  // Thumbnails whose pictures could not be loaded were removed (their tags freed); the files
  // they came from.
  void CorruptedRemoved(const QStringList& files);
  // A lazy picture was loaded from a file that broke off part way.
  void DamagedLoaded(const QString& file);
  void SelectionChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void ClickSelect(int i, Qt::KeyboardModifiers mods);
  void UpdateScrollRange();
  void OnLoaded(quint64 id, bool ok, bool damaged, const QImage& image);
  void RequestLazy(int from, int to);
  void RemoveFailed();
  void RequestVisibleLazy();
  QStringList LocalFiles(const QMimeData* mime) const;

  std::vector<std::unique_ptr<TThumbItem>> items_;
  std::vector<TThumbItem*> selection_;  // selection order; the last is the current item
  quint64 nextId_ = 1;
  int thumbW_ = 120, thumbH_ = 120;
  int hgap_ = 5, vgap_ = 6;
  int selWidth_ = 3;
  QColor selColor_{0x02, 0x7F, 0xBA};
  QColor borderColor_{0xC0, 0xC0, 0xC0};
  bool showText_ = false;
  bool multiSelect_ = true;
  int lock_ = 0;
  int tag_ = 0;

  // press and drag state
  bool pressed_ = false;
  QPoint pressPos_;
  int pressIndex_ = -1;
  Qt::KeyboardModifiers pressMods_;
  bool pressSelected_ = false;  // the press already did the selection
  bool dragArmed_ = false;
  int dragThreshold_ = 2;
  bool dragging_ = false;
  bool dragAccept_ = false;
  QPoint lastDragPos_;

  std::unique_ptr<TThumbLoader> loader_;
  std::vector<quint64> failed_;  // lazy loads that failed while painting was locked
};

}  // namespace vantrel::app
