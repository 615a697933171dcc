/*
 * Simple widgets that paint themselves from stored values. Their setters save a value and usually
 * request a repaint, so several changes in a row can share one paint. Only TImage also resizes
 * itself, to fit its picture.
 */
#include "app/chrome/panels.h"

#include <QLinearGradient>
#include <QPainter>

namespace vantrel::app::chrome {

// ---- TPanel ----

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::SetCaption(const QString& s) {
  caption_ = s;
  update();
}

void TPanel::SetColor(const QColor& c) {
  color_ = c;
  update();
}

void TPanel::SetBorderColor(const QColor& c) {
  border_ = c;
  update();
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (color_.isValid()) p.fillRect(rect(), color_);
  if (border_.isValid()) {
    p.setPen(border_);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so without
    // the -1 its right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!caption_.isEmpty()) {
    // Uses the active colours even in a window without focus, so the caption does not change when
    // focus moves.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

// ---- TSeparator ----

TSeparator::TSeparator(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TSeparator::SetColors(const QColor& start, const QColor& end) {
  start_ = start;
  end_ = end;
  update();
}

void TSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The gradient spans the current width, so the fade stretches with the line.
  QLinearGradient g(0, 0, width(), 0);
  g.setColorAt(0, start_);
  g.setColorAt(1, end_);
  p.fillRect(rect(), g);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {}

void TProgressBar::SetTotalParts(int n) {
  total_ = n;
  update();
}

void TProgressBar::SetPartsComplete(int n) {
  done_ = n;
  update();
}

int TProgressBar::FilledWidth() const {
  const int inner = qMax(0, width() - 2);
  // Also keeps a total of 0 away from the division below.
  if (total_ <= 0 || done_ <= 0) return 0;
  if (done_ >= total_) return inner;
  // Multiplies before dividing to keep precision: 100 pixels with 1 of 3 parts done gives 33. 64
  // bits keep large part counts from overflowing.
  return int(qint64(inner) * done_ / total_);
}

void TProgressBar::SetColors(const QColor& background, const QColor& bar, const QColor& border) {
  background_ = background;
  bar_ = bar;
  // Leaving out the border colour keeps the current one.
  if (border.isValid()) border_ = border;
  update();
}

void TProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.fillRect(QRect(1, 1, FilledWidth(), height() - 2), bar_);
  p.setPen(border_);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- TImage ----

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QPixmap& pixmap) {
  picture_ = pixmap;
  // A null picture leaves the control at its last size. The division gives logical pixels on
  // high-density screens.
  if (autoSize_ && !picture_.isNull()) resize(picture_.size() / picture_.devicePixelRatio());
  update();
}

void TImage::SetAutoSize(bool v) {
  autoSize_ = v;
  if (autoSize_ && !picture_.isNull()) resize(picture_.size() / picture_.devicePixelRatio());
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  if (stretch_)
    p.drawPixmap(rect(), picture_);
  else
    p.drawPixmap(0, 0, picture_);
}

}  // namespace vantrel::app::chrome
