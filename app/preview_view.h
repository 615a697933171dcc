// The still preview: a working image view (raster, I/O object, undo list of 4) shown on white,
// shrunk to fit when larger than the widget and at its own size otherwise.
#pragma once

#include <QImage>
#include <QWidget>

#include "imaging/frames/work_view.h"

class QTimer;

namespace vantrel::app {

class TPreviewView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
 public:
  explicit TPreviewView(QWidget* parent = nullptr);

  TWorkView& View() { return view_; }
  // Shows the view's raster as it is now.
  void ShowPicture();
  // Empties the picture and the undo list.
  void ClearPicture();
  const QImage& Shown() const { return shown_; }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TWorkView view_{4};
  QImage shown_;
};

// The playback view: a row of prepared frames shown one at a time, each for its display delay
// but at least 10 ms, starting again after the last while looping.
class TPlayView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinDelayMs = 10;

  explicit TPlayView(QWidget* parent = nullptr);

  void SetThumbSize(int width, int height);
  int ThumbWidth() const { return thumbW_; }
  int ThumbHeight() const { return thumbH_; }
  void Clear();
  // Appends a copy reduced to fit the thumbnail size; returns its index.
  int Append(const QImage& image);
  int Count() const { return int(frames_.size()); }
  const QImage& Frame(int i) const { return frames_.at(size_t(i)).Image; }
  void SetDelay(int i, int ms);
  int Delay(int i) const { return frames_.at(size_t(i)).DelayMs; }
  // How long frame i stays on screen while playing.
  int EffectiveDelay(int i) const;
  void ShowImage(int i);
  int CurrentIndex() const { return current_; }
  void SetLoop(bool v) { loop_ = v; }
  bool Loop() const { return loop_; }
  void SetPlaying(bool v);
  bool Playing() const { return playing_; }
  // The interval the running timer was started with (0 when not playing).
  int TimerInterval() const;
  void LockUpdate() { setUpdatesEnabled(false); }
  void UnlockUpdate() {
    setUpdatesEnabled(true);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void Advance();
  void Schedule();

  struct Entry {
    QImage Image;
    int DelayMs = 100;
  };
  std::vector<Entry> frames_;
  int thumbW_ = 100, thumbH_ = 100;
  int current_ = -1;
  bool loop_ = false;
  bool playing_ = false;
  QTimer* timer_;
};

}  // namespace vantrel::app
