/*
 * Tracks whether the mouse is over the button and paints the matching bitmap, or a flat shape when
 * there is none. The enter, leave and change events keep hot_state_ current, CurrentFace combines
 * it with the enabled state, and paintEvent turns the result into a pixmap. Setters only store a
 * value and request a repaint.
 */
#include "app/chrome/bmp_button.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <utility>

namespace vantrel::app::chrome {

TBmpButton::TBmpButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, true);
}

void TBmpButton::SetCaption(const QString& s) {
  setText(s);
  update();
}

void TBmpButton::SetFaces(const QPixmap& up, const QPixmap& hot, const QPixmap& disabled) {
  up_ = up;
  hot_ = hot;
  disabled_ = disabled;
  update();
}

void TBmpButton::SetUpFace(const QPixmap& p) {
  up_ = p;
  update();
}

void TBmpButton::SetHotFace(const QPixmap& p) {
  hot_ = p;
  update();
}

void TBmpButton::SetDisabledFace(const QPixmap& p) {
  disabled_ = p;
  update();
}

// The caller's pixmaps receive the old faces, so a second call with the same pair restores the
// first look. The disabled face stays as it is.
void TBmpButton::SwapFaces(QPixmap& otherUp, QPixmap& otherHot) {
  std::swap(up_, otherUp);
  std::swap(hot_, otherHot);
  update();
}

void TBmpButton::SetCaptionRect(const QRect& r) {
  captionRect_ = r;
  update();
}

void TBmpButton::SetTextColor(const QColor& c) {
  textColor_ = c;
  update();
}

void TBmpButton::SetDisabledTextColor(const QColor& c) {
  disabledTextColor_ = c;
  update();
}

TBmpButton::TFace TBmpButton::CurrentFace() const {
  if (!isEnabled()) return TFace::Disabled;
  return hot_state_ ? TFace::Hot : TFace::Up;
}

// Converts device pixels to logical ones: a 94 x 40 face with ratio 2 gives 47 x 20.
QSize TBmpButton::sizeHint() const { return up_.isNull() ? QSize(75, 25) : up_.size() / up_.devicePixelRatio(); }

void TBmpButton::enterEvent(QEnterEvent* e) {
  hot_state_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void TBmpButton::leaveEvent(QEvent* e) {
  hot_state_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void TBmpButton::changeEvent(QEvent* e) {
  // A button disabled under the mouse gets no leave event; it must not come back hot.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) hot_state_ = false;
  // Reads the mouse position on enabling, so a button under a resting mouse turns hot without
  // waiting for an enter event.
  if (e->type() == QEvent::EnabledChange && isEnabled()) hot_state_ = underMouse();
  QAbstractButton::changeEvent(e);
  update();
}

void TBmpButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Starts from the up face and replaces it only when the state has a pixmap of its own. A pressed
  // button has no separate face; only the flat look darkens.
  const QPixmap* face = &up_;
  switch (CurrentFace()) {
    case TFace::Disabled:
      if (!disabled_.isNull()) face = &disabled_;
      break;
    case TFace::Hot:
      if (!hot_.isNull()) face = &hot_;
      break;
    case TFace::Up:
      break;
  }
  if (!face->isNull()) {
    p.drawPixmap(0, 0, *face);
  } else {
    // Without faces: a plain flat button in the window's colours.
    QColor fill = !isEnabled() ? QColor(0xE4, 0xE8, 0xEC) : hot_state_ ? QColor(0xDD, 0xEA, 0xF6) : QColor(0xF4, 0xF7, 0xFB);
    if (isDown()) fill = fill.darker(108);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x4A, 0x79, 0xA1));
    p.setBrush(fill);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  if (!text().isEmpty()) {
    const QRect area = captionRect_.isEmpty() ? rect() : captionRect_;
    p.setPen(isEnabled() ? textColor_ : disabledTextColor_);
    p.setFont(font());
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
  }
}

}  // namespace vantrel::app::chrome
