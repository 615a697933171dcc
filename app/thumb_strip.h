// The thumbnail strip: draws the frames of a TFrameList (owned by someone else) in one row
// scrolled sideways. It keeps only what belongs to the view: the selection (by frame Id, in the
// order it was made), the scroll position, a drag that the owner steers, and the loads of the
// pictures of lazy frames, whose results it hands to the owner. Hooks let the owning window
// draw over the cells and handle the mouse.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imaging/frames/frame_list.h"

class QPainter;
class QMimeData;

namespace vantrel::app {

class TThumbLoader;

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

  // ---- the frames drawn ----
  // Not owned; null draws nothing. After changing the list its owner calls ModelChanged().
  void SetModel(const TFrameList* frames);
  const TFrameList* Model() const { return model_; }
  // Frames were inserted, removed, moved or edited: the selection forgets frames that are gone.
  void ModelChanged();
  int Count() const { return model_ ? model_->Count() : 0; }
  const TFrameRef& Frame(int i) const { return (*model_)[i]; }
  // The index of the frame with that Id, -1 when it is gone.
  int IndexOfId(quint64 id) const { return model_ ? model_->IndexOfId(id) : -1; }
  // Frame i's picture as drawn; null while a lazy frame's picture is not loaded.
  QImage PictureOf(int i) const;
  // The text under a cell when SetShowText is on: ItemText(i), else the frame's file.
  QString TextOf(int i) const;
  std::function<QString(int)> ItemText;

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
  // Waits for queued loads and hands out their results (tests and shutdown).
  void FinishLazyLoads();
  // Queues the loads of every lazy picture, seen or not, so that unreadable files show at once.
  void RequestAllLazy();
  int PendingLazyCount() const;  // lazy frames of the model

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
  // A lazy frame's picture was loaded (damaged: its file broke off part way); the owner stores
  // it in the model.
  // `report` says why a damaged file broke off.
  void PictureLoaded(quint64 id, std::shared_ptr<TIEBitmap> picture, bool damaged, vantrel::TLoadReport report);
  // The pictures of these lazy frames could not be loaded, each with its reason; held back while
  // painting is locked.
  void PicturesFailed(const std::vector<std::pair<quint64, vantrel::TLoadReport>>& failures);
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
  void SetSelection(std::vector<quint64> ids);
  quint64 IdOf(int i) const { return Frame(i).Id; }
  void UpdateScrollRange();
  void NewLoader();
  void OnLoaded(quint64 id, bool ok, bool damaged, std::shared_ptr<TIEBitmap> picture, vantrel::TLoadReport report);
  void RequestLazy(int from, int to);
  void ReportFailed();
  void RequestVisibleLazy();
  void PaintCell(QPainter& p, int i, int left);
  QStringList LocalFiles(const QMimeData* mime) const;

  const TFrameList* model_ = nullptr;
  std::vector<quint64> selection_;  // frame Ids in selection order; the last is the current frame
  // The pictures of the cells painted last, converted for drawing.
  struct TDrawn {
    std::shared_ptr<TIEBitmap> Source;
    QImage Image;
  };
  mutable std::unordered_map<quint64, TDrawn> drawn_;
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
  std::unordered_set<quint64> queued_;  // lazy frames whose pictures were asked for
  std::vector<std::pair<quint64, TLoadReport>> failed_;  // lazy loads that failed while painting was locked
};

}  // namespace vantrel::app
