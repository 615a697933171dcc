/*
 * Two widgets that paint pictures on white, one still and one animated. The still one paints
 * shown_, so edits to view_ stay invisible until ShowPicture converts the raster again. The
 * animated one steps through frames_ with a single-shot timer: Schedule arms it for the current
 * frame, and Advance moves on and calls Schedule again. Both shrink pictures through DrawFitted.
 */
#include "app/preview_view.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "app/image_convert.h"

namespace vantrel::app {

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
  view_.SetBackground(kWhitePlatformColor);
}

void TPreviewView::ShowPicture() {
  shown_ = ToQImage(view_.Bitmap());
  update();
}

void TPreviewView::ClearPicture() {
  view_.Clear();
  shown_ = QImage();
  update();
}

// Draws `image` centred in `area`, shrunk to fit when larger, alpha over white.
static void DrawFitted(QPainter& p, const QRect& area, const QImage& image) {
  if (image.isNull() || area.isEmpty()) return;
  QSize s = image.size();
  // A 300x100 image in a 100x100 area becomes 100x33, placed 33 pixels down. A 1000x2 image would
  // round to height 0, so the next line raises it to 1.
  if (s.width() > area.width() || s.height() > area.height()) s.scale(area.size(), Qt::KeepAspectRatio);
  s = s.expandedTo(QSize(1, 1));
  const QRect target(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2,
                     s.width(), s.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image.size());
  p.drawImage(target, image);
}

void TPreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  DrawFitted(p, rect(), shown_);
}

// ---- TPlayView ----

TPlayView::TPlayView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  // Qt's default coarse timer may be off by about 5 percent, which would distort the frame delays.
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &TPlayView::Advance);
}

// Affects frames appended later; stored ones keep their reduced pixels, so the size has to be set
// before Append.
void TPlayView::SetThumbSize(int width, int height) {
  thumbW_ = std::max(1, width);
  thumbH_ = std::max(1, height);
}

void TPlayView::Clear() {
  timer_->stop();
  frames_.clear();
  current_ = -1;
  update();
}

int TPlayView::Append(const QImage& image) {
  Entry e;
  e.Image = image;
  if (!image.isNull() && (image.width() > thumbW_ || image.height() > thumbH_))
    e.Image = image.scaled(thumbW_, thumbH_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  frames_.push_back(std::move(e));
  return int(frames_.size()) - 1;
}

void TPlayView::SetDelay(int i, int ms) {
  // A frame already on screen keeps its running interval; the new delay counts from the next
  // Schedule.
  if (i >= 0 && i < Count()) frames_[size_t(i)].DelayMs = ms;
}

int TPlayView::EffectiveDelay(int i) const { return std::max(kMinDelayMs, Delay(i)); }

void TPlayView::ShowImage(int i) {
  if (i < 0 || i >= Count()) return;
  current_ = i;
  update();
  // Restarts the timer so that the chosen frame gets its full delay, not the rest of the previous
  // one's.
  if (playing_) Schedule();
}

void TPlayView::SetPlaying(bool v) {
  playing_ = v;
  if (!v) {
    timer_->stop();
    return;
  }
  if (current_ < 0 && Count() > 0) current_ = 0;
  update();
  Schedule();
}

int TPlayView::TimerInterval() const { return timer_->isActive() ? timer_->interval() : 0; }

void TPlayView::Schedule() {
  timer_->stop();
  if (!playing_ || current_ < 0 || current_ >= Count()) return;
  timer_->start(EffectiveDelay(current_));
}

void TPlayView::Advance() {
  if (!playing_ || Count() == 0) return;
  if (current_ + 1 < Count()) {
    ++current_;
  } else if (loop_) {
    current_ = 0;
  } else {
    // The last frame stays current and on screen, and the timer is not armed again.
    playing_ = false;
    return;
  }
  update();
  Schedule();
}

void TPlayView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(0, 0, width() - 1, height() - 1);
  if (current_ >= 0 && current_ < Count()) DrawFitted(p, QRect(0, 0, thumbW_, thumbH_), frames_[size_t(current_)].Image);
}

}  // namespace vantrel::app
