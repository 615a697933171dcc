/*
 * Adds sizing and click detection to QLabel, then builds the window mover and the web link on top.
 * TLabel turns a press and a release into clicked, which TURLLabel uses to open its address.
 * TMoveLabel passes presses and releases on to TLabel and handles the dragging in between.
 */
#include "app/chrome/labels.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include "app/chrome/window_chrome.h"

namespace vantrel::app::chrome {

// ---- TLabel ----

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setAutoFillBackground(false);
  // Markup in a caption is shown as typed, not interpreted.
  setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& s) {
  setText(s);
  Fit();
}

void TLabel::SetWidth(int v) {
  // Without this, the next caption or font change would fit the label to its text again.
  autoSize_ = false;
  resize(v, height());
}

void TLabel::SetHeight(int v) {
  autoSize_ = false;
  resize(width(), v);
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  Fit();
}

void TLabel::SetTextColor(const QColor& c) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  // Must follow the line above, which sets the colour for every palette group, the disabled one
  // included.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, c.lighter(130));
  setPalette(pal);
}

void TLabel::Fit() {
  if (autoSize_) resize(sizeHint());
}

void TLabel::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  if (e->type() == QEvent::FontChange) Fit();
}

void TLabel::mousePressEvent(QMouseEvent* e) {
  pressedInside_ = e->button() == Qt::LeftButton;
  emit pressed(e);
  QLabel::mousePressEvent(e);
}

void TLabel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressedInside_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressedInside_ = false;
  QLabel::mouseReleaseEvent(e);
  // Emitted last, so nothing here touches the label after a slot has run.
  if (click) emit clicked();
}

// ---- TMoveLabel ----

TMoveLabel::TMoveLabel(QWidget* parent) : TLabel(parent) { SetAutoSize(false); }

QWidget* TMoveLabel::Target() const { return window_ ? window_ : window(); }

void TMoveLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit doubleClicked();
}

void TMoveLabel::mousePressEvent(QMouseEvent* e) {
  TLabel::mousePressEvent(e);
  QWidget* w = Target();
  if (!w) return;
  following_ = !StartWindowMove(w);
  // Pressing at (510, 310) on a window at (500, 300) stores (10, 10); moving the mouse to (600,
  // 400) then puts the window at (590, 390).
  if (following_) grab_ = e->globalPosition().toPoint() - w->frameGeometry().topLeft();
}

void TMoveLabel::mouseMoveEvent(QMouseEvent* e) {
  if (following_ && e->buttons() != Qt::NoButton) {
    if (QWidget* w = Target()) w->move(e->globalPosition().toPoint() - grab_);
    return;
  }
  TLabel::mouseMoveEvent(e);
}

void TMoveLabel::mouseReleaseEvent(QMouseEvent* e) {
  following_ = false;
  TLabel::mouseReleaseEvent(e);
}

// ---- TURLLabel ----

TURLLabel::TURLLabel(QWidget* parent) : TLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  connect(this, &TLabel::clicked, this, [this] { OpenWebPage(address_); });
}

}  // namespace vantrel::app::chrome
