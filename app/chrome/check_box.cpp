/*
 * Paints the check box and radio button by hand, while Qt's base classes keep the checked state
 * and emit the signals. Both share the helpers for box position, size hint and caption, which rely
 * on the same two constants and so stay aligned. Disabled controls use fixed greys instead of
 * their own colours.
 */
#include "app/chrome/check_box.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vantrel::app::chrome {

namespace {

constexpr int kBox = 13;
// The caption starts at 13 + 5 = 18 pixels from the left.
constexpr int kGap = 5;

// Centres the box vertically: a height of 19 puts its top at (19 - 13) / 2 = 3.
QRect BoxRect(const QWidget* w) { return QRect(0, (w->height() - kBox) / 2, kBox, kBox); }

QSize MarkSizeHint(const QWidget* w, const QString& text) {
  const QFontMetrics fm(w->font());
  // A text 100 pixels wide in a font 14 high gives 120 x 16; the height never falls below 15.
  return QSize(kBox + kGap + fm.horizontalAdvance(text) + 2, qMax(kBox + 2, fm.height() + 2));
}

void DrawCaption(QPainter& p, const QWidget* w, const QString& text, const QColor& colour) {
  p.setPen(w->isEnabled() ? colour : QColor(0x9A, 0xA2, 0xAA));
  p.setFont(w->font());
  p.drawText(QRect(kBox + kGap, 0, w->width() - kBox - kGap, w->height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
}

}  // namespace

// ---- TCheckBox ----

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TCheckBox::SetColors(const QColor& frame, const QColor& mark) {
  frame_ = frame;
  mark_ = mark;
  update();
}

void TCheckBox::SetTextColor(const QColor& c) {
  QPalette pal = palette();
  // The caption colour lives in the palette because paintEvent reads WindowText from there.
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
}

QSize TCheckBox::sizeHint() const { return MarkSizeHint(this, text()); }

// Makes the whole widget clickable, including the empty space beside the caption.
bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(BoxRect(this)).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool on = isEnabled();
  const QColor frame = on ? frame_ : QColor(0xB8, 0xBE, 0xC4);
  const QColor mark = on ? mark_ : QColor(0xB8, 0xBE, 0xC4);
  if (isChecked()) {
    p.setPen(mark);
    p.setBrush(mark);
    p.drawRoundedRect(box, 2, 2);
    QPainterPath tick;
    // In a widget 19 high, the tick runs from (3.5, 9.5) down to (6, 12.5) and up to (10, 6.5).
    tick.moveTo(box.left() + 3, box.center().y());
    tick.lineTo(box.left() + 5.5, box.bottom() - 3);
    tick.lineTo(box.right() - 2.5, box.top() + 3);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(frame);
    p.setBrush(on ? (underMouse() ? QColor(0xEA, 0xF2, 0xFA) : QColor(Qt::white)) : QColor(0xF2, 0xF2, 0xF2));
    p.drawRoundedRect(box, 2, 2);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawCaption(p, this, text(), palette().color(QPalette::WindowText));
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {}

void TRadioButton::SetColors(const QColor& frame, const QColor& mark) {
  frame_ = frame;
  mark_ = mark;
  update();
}

QSize TRadioButton::sizeHint() const { return MarkSizeHint(this, text()); }

bool TRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TRadioButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(BoxRect(this)).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool on = isEnabled();
  p.setPen(on ? frame_ : QColor(0xB8, 0xBE, 0xC4));
  p.setBrush(on ? (underMouse() ? QColor(0xEA, 0xF2, 0xFA) : QColor(Qt::white)) : QColor(0xF2, 0xF2, 0xF2));
  p.drawEllipse(box);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? mark_ : QColor(0xB8, 0xBE, 0xC4));
    // The ring is drawn in either state and checking adds a dot 7 pixels wide, whereas the check
    // box fills its whole square.
    p.drawEllipse(box.center(), 3.5, 3.5);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawCaption(p, this, text(), palette().color(QPalette::WindowText));
}

}  // namespace vantrel::app::chrome
