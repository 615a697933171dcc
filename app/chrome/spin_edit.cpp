/*
 * Joins a frameless line edit with two painted buttons into a number field. The text is the only
 * store of the value: Value() parses it afresh on each call, and SetValue() limits a number to the
 * range and writes it back as text. The mouse, the repeat timer and the Up/Down keys go through
 * Step(), which ends in SetValue(). pressed_ links the mouse handlers, the timer and the painting,
 * so it is cleared together with stopping the timer.
 */
#include "app/chrome/spin_edit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <climits>
#include <cmath>

namespace vantrel::app::chrome {

namespace {
constexpr int kButtonWidth = 15;
}

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), repeat_(new QTimer(this)) {
  edit_->setFrame(false);
  edit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The line edit has the focus and gets the keys first; the filter lets this widget take Up and
  // Down from it.
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  // textEdited comes from typing only, not from setText(), so SetText() emits changed() itself and
  // a correction made here does not call this handler again.
  connect(edit_, &QLineEdit::textEdited, this, [this] {
    // A field that holds its range takes a typed value above it back to the maximum at once.
    if (holdRange_ && !edit_->text().trimmed().isEmpty() && Value() > max_) {
      SetValue(max_);
      // SetValue() has already emitted changed(); going on would emit it twice for one keystroke.
      return;
    }
    emit changed();
  });
  // ... and a value below it (or no number) to the minimum once the typing is over.
  connect(edit_, &QLineEdit::editingFinished, this, [this] {
    if (holdRange_ && (Value() < min_ || edit_->text().trimmed().isEmpty())) SetValue(min_);
  });
  connect(repeat_, &QTimer::timeout, this, &TSpinEdit::AutoRepeat);
  resize(67, 21);
}

void TSpinEdit::SetHint(const QString& s) {
  setToolTip(s);
  edit_->setToolTip(s);
}

QString TSpinEdit::Text() const { return edit_->text(); }

void TSpinEdit::SetText(const QString& s) {
  edit_->setText(s);
  emit changed();
}

int TSpinEdit::ReadValue(const QString& text, int min) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 1;
  bool ok = false;
  QLocale c = QLocale::c();
  // Otherwise the C locale would take the comma in "1,5" for a group separator. Rejected here, the
  // text goes to the user's locale, where a decimal comma gives 1.5, rounded to 2.
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  double d = c.toDouble(t, &ok);
  if (!ok) {
    QLocale user;
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    d = user.toDouble(t, &ok);
  }
  if (!ok || !std::isfinite(d)) return min;
  d = std::nearbyint(d);  // the default rounding mode: halves to even
  // The limits are tested while the number is still a double, because converting one outside the
  // int range is undefined.
  if (d >= double(INT_MAX)) return INT_MAX;
  if (d <= double(INT_MIN)) return INT_MIN;
  return int(d);
}

int TSpinEdit::Value() const { return ReadValue(edit_->text(), min_); }

void TSpinEdit::SetValue(int v) { SetText(QString::number(qBound(min_, v, max_))); }

void TSpinEdit::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum collapses the range to the minimum, as qBound() needs ordered
  // limits. The text stays as it is until the next store.
  max_ = max < min ? min : max;
}

void TSpinEdit::Step(int direction) {
  // 64 bits keep a step near INT_MAX from overflowing. The start value may lie outside the range:
  // 5000 in a 1..2000 field steps down by 1 to 4999, which is stored as 2000.
  const qint64 v = qint64(Value()) + qint64(direction) * step_;
  SetValue(int(qBound(qint64(min_), v, qint64(max_))));
}

void TSpinEdit::SetColors(const QColor& frame, const QColor& buttons) {
  frame_ = frame;
  buttons_ = buttons;
  update();
}

QRect TSpinEdit::UpRect() const { return QRect(width() - 1 - kButtonWidth, 1, kButtonWidth, (height() - 2) / 2); }

QRect TSpinEdit::DownRect() const {
  // The lower button takes the odd pixel: at height 21 the upper one is 9 pixels high from y = 1,
  // the lower one 10 from y = 10.
  const int top = 1 + (height() - 2) / 2;
  return QRect(width() - 1 - kButtonWidth, top, kButtonWidth, height() - 1 - top);
}

void TSpinEdit::resizeEvent(QResizeEvent*) { edit_->setGeometry(3, 1, qMax(0, width() - kButtonWidth - 5), qMax(0, height() - 2)); }

void TSpinEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool on = isEnabled();
  p.fillRect(rect(), on ? palette().color(QPalette::Base) : QColor(0xF0, 0xF0, 0xF0));
  const QColor frame = on ? frame_ : QColor(0xB4, 0xB4, 0xB4);
  p.setPen(frame);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const QColor face = on ? buttons_ : QColor(0xE0, 0xE0, 0xE0);
  for (int dir : {1, -1}) {
    const QRect r = dir > 0 ? UpRect() : DownRect();
    p.fillRect(r, pressed_ == dir ? face.darker(112) : face);
    // A small filled triangle.
    const QPointF c = QRectF(r).center();
    QPainterPath tri;
    const double h = 2.5, w = 3.5;
    if (dir > 0) {
      tri.moveTo(c.x() - w, c.y() + h / 2);
      tri.lineTo(c.x() + w, c.y() + h / 2);
      tri.lineTo(c.x(), c.y() - h);
    } else {
      tri.moveTo(c.x() - w, c.y() - h / 2);
      tri.lineTo(c.x() + w, c.y() - h / 2);
      tri.lineTo(c.x(), c.y() + h);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(tri, on ? QColor(0x2F, 0x56, 0x76) : QColor(0xA0, 0xA0, 0xA0));
    p.setRenderHint(QPainter::Antialiasing, false);
  }
  p.setPen(frame);
  p.drawLine(UpRect().left() - 1, 1, UpRect().left() - 1, height() - 2);
}

void TSpinEdit::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const QPoint pos = e->position().toPoint();
  pressed_ = UpRect().contains(pos) ? 1 : DownRect().contains(pos) ? -1 : 0;
  if (pressed_ == 0) return;
  Step(pressed_);
  // The first repeat waits 400 ms so that a short click makes one step; AutoRepeat() then restarts
  // the timer at 60 ms.
  repeat_->start(400);
  update();
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
  repeat_->stop();
  pressed_ = 0;
  update();
  QWidget::mouseReleaseEvent(e);
}

void TSpinEdit::AutoRepeat() {
  if (pressed_ == 0 || !isEnabled()) {
    repeat_->stop();
    return;
  }
  Step(pressed_);
  repeat_->start(60);
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // Consumes the key, so the line edit does not act on it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TSpinEdit::changeEvent(QEvent* e) {
  // A disabled widget does not handle the mouse release, so the held button is let go here.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) {
    repeat_->stop();
    pressed_ = 0;
  }
  QWidget::changeEvent(e);
  update();
}

}  // namespace vantrel::app::chrome
