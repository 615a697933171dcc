/*
 * Implements a set of small widgets placed by pixel coordinates: label, check box, radio group,
 * panel, picture, spin edit, progress bar and menu action, with helpers to move and size them.
 * Most setters store a value and call update(), leaving the drawing to paintEvent(). Two controls
 * hold more state: the radio group keeps index_ and copies it to its buttons, and the spin edit
 * keeps its value only as the text of its line edit. Both report changes by user and program
 * through the same signal.
 */
#include "app/controls.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace vantrel::app {

void SetLeft(QWidget* w, int v) { w->move(v, w->y()); }
void SetTop(QWidget* w, int v) { w->move(w->x(), v); }
// Negative sizes, which a computed layout can yield, become 0.
void SetWidthPx(QWidget* w, int v) { w->resize(std::max(0, v), w->height()); }
void SetHeightPx(QWidget* w, int v) { w->resize(w->width(), std::max(0, v)); }

void Place(QWidget* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(left, top, width, height);
}

QColor ColorFromBGR(unsigned value) {
  // Red is in the lowest byte: 0xA1794A gives red 0x4A, green 0x79 and blue 0xA1.
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// ---- TLabel ----

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void TLabel::SetCaption(const QString& s) {
  setText(s);
  if (autoSize_) adjustSize();
}

void TLabel::SetTextColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  // The call above sets the colour for all palette groups, so the disabled shade has to follow it
  // or it would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::WindowText, c.darker(130));
  setPalette(p);
}

void TLabel::mousePressEvent(QMouseEvent* e) {
  pressedInside_ = e->button() == Qt::LeftButton;
  // Handlers get the event itself and may use it only during the signal, as Qt owns it.
  emit pressed(e);
  QLabel::mousePressEvent(e);
}

void TLabel::mouseReleaseEvent(QMouseEvent* e) {
  // A click needs a left press on the label and a left release still inside it; dragging off
  // before letting go cancels it.
  const bool click = pressedInside_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressedInside_ = false;
  QLabel::mouseReleaseEvent(e);
  // Emitted last, when the flag is reset and the base class is done with the event, so a handler
  // finds the label in a settled state.
  if (click) emit clicked();
}

void TLabel::changeEvent(QEvent* e) {
  // A new font changes the space the text needs. An empty label keeps its size instead of
  // shrinking to nothing.
  if (e->type() == QEvent::FontChange && autoSize_ && !text().isEmpty()) adjustSize();
  QLabel::changeEvent(e);
}

// ---- TCheckBox / TRadioButton ----

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) { setFocusPolicy(Qt::TabFocus); }

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(QWidget* parent) : QFrame(parent) {}

void TRadioGroup::SetCaption(const QString& s) {
  caption_ = s;
  Relayout();
  update();
}

QStringList TRadioGroup::Items() const {
  QStringList out;
  for (auto* b : buttons_) out << b->text();
  return out;
}

void TRadioGroup::SetItems(const QStringList& items) {
  while (buttons_.size() > items.size()) delete buttons_.takeLast();
  for (int i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      auto* b = new TRadioButton(this);
      // Qt's own exclusion would keep one button checked, but index -1 means none. Without it a
      // click can uncheck the current item, which is why the handler checks it again.
      b->setAutoExclusive(false);
      b->setFocusPolicy(Qt::TabFocus);
      // Capturing i by value works because buttons are added and removed only at the end, so a
      // button's position stays the same for its whole life. Inserting or reordering would break
      // this.
      connect(b, &QRadioButton::clicked, this, [this, i] {
        // A click on the checked item keeps it checked and changes nothing.
        if (index_ == i) {
          buttons_[i]->setChecked(true);
          return;
        }
        SetItemIndex(i);
      });
      // A child created after its parent is already visible stays hidden until it is shown.
      b->show();
      buttons_.append(b);
    }
    buttons_[i]->setText(items[i]);
  }
  if (index_ >= buttons_.size()) index_ = -1;
  for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(i == index_);
  Relayout();
}

void TRadioGroup::SetItem(int i, const QString& text) {
  // Changes existing items only; an index outside the list is ignored and does not extend it.
  if (i >= 0 && i < buttons_.size()) buttons_[i]->setText(text);
}

void TRadioGroup::SetItemIndex(int i) {
  if (i < -1 || i >= buttons_.size()) i = -1;
  const bool changed = i != index_;
  // Stored before the signal, so a handler that reads the index sees the new one. Setting the same
  // index again refreshes the buttons but emits nothing.
  index_ = i;
  for (int k = 0; k < buttons_.size(); ++k) buttons_[k]->setChecked(k == index_);
  if (changed) emit clicked();
}

void TRadioGroup::SetColumns(int n) {
  columns_ = std::max(1, n);
  Relayout();
}

void TRadioGroup::SetFrameColors(const QColor& flat, const QColor& itemFrame) {
  flatColor_ = flat;
  itemFrameColor_ = itemFrame;
  update();
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Relayout();
}

void TRadioGroup::Relayout() {
  if (buttons_.isEmpty()) return;
  const int top = caption_.isEmpty() ? 2 : fontMetrics().height() / 2 + 2;
  // Rounds up: 7 buttons in 3 columns take (7 + 2) / 3 = 3 rows, and button 5 lands in column 2,
  // row 1, counted from 0.
  const int rows = (int(buttons_.size()) + columns_ - 1) / columns_;
  const int cellW = std::max(1, (width() - 8) / columns_);
  const int cellH = std::max(1, (height() - top - 2) / std::max(1, rows));
  for (int i = 0; i < buttons_.size(); ++i) {
    const int c = i % columns_, r = i / columns_;
    buttons_[i]->setGeometry(4 + c * cellW, top + r * cellH, cellW, cellH);
  }
}

void TRadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(isEnabled() ? flatColor_ : QColor(0xA0, 0xA0, 0xA0));
  const int top = caption_.isEmpty() ? 0 : fontMetrics().height() / 2;
  p.drawRect(0, top, width() - 1, height() - 1 - top);
  if (!caption_.isEmpty()) {
    const QRect tr(8, 0, fontMetrics().horizontalAdvance(caption_) + 6, fontMetrics().height());
    // Painted after the frame, to cover the piece of the top line behind the caption with the
    // window colour.
    p.fillRect(tr, palette().window());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(tr, Qt::AlignCenter, caption_);
  }
}

// ---- TPanel ----

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An invalid colour means no fill, and likewise no border below, so a panel with neither paints
  // nothing of its own.
  if (color_.isValid()) p.fillRect(rect(), color_);
  if (border_.isValid()) {
    p.setPen(border_);
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
}

// ---- TImageControl ----

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {}

void TImageControl::SetPicture(const QPixmap& p, bool autoSize) {
  picture_ = p;
  // A null picture keeps the present size, so a failed load does not collapse the control to zero.
  if (autoSize && !p.isNull()) resize(p.size());
  update();
}

void TImageControl::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  if (stretch_)
    p.drawPixmap(rect(), picture_);
  else
    p.drawPixmap(0, 0, picture_);
}

// ---- TSpinEdit ----

TSpinEdit::TSpinEdit(QWidget* parent) : QWidget(parent) {
  edit_ = new QLineEdit(this);
  edit_->setFrame(false);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  for (auto* b : {up_, down_}) {
    b->setAutoRaise(true);
    // Using the arrows leaves the focus in the text field. Auto-repeat below makes a held arrow
    // emit clicked() again and again, each time one step.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  // textChanged covers typing and setText() alike, so SetText() and SetValue() need no emit of
  // their own. Text equal to the present one raises no signal.
  connect(edit_, &QLineEdit::textChanged, this, [this] { emit changed(); });
  setFocusProxy(edit_);
  // Comes after the buttons are created, because it sets the palette of both.
  SetColors(frame_, buttons_);
}

QString TSpinEdit::Text() const { return edit_->text(); }

void TSpinEdit::SetText(const QString& s) { edit_->setText(s); }

int TSpinEdit::ReadValue(const QString& text, int min) {
  const QString t = text.trimmed();
  // Blank text reads as 1 whatever the minimum is, while text that is no number reads as the
  // minimum.
  if (t.isEmpty()) return 1;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return min;
  // Beyond what an int holds is no number these edits can show.
  if (v > 2147483647.0 || v < -2147483648.0) return min;
  // So 2.5 reads as 2 and 3.5 as 4. The range test above must come first, as converting a double
  // too large for an int is undefined.
  return int(std::nearbyint(v));  // default rounding mode: halves to even
}

int TSpinEdit::Value() const { return ReadValue(edit_->text(), min_); }

void TSpinEdit::SetValue(int v) {
  // std::clamp requires min_ to be no greater than max_.
  v = std::clamp(v, min_, max_);
  const QString s = QString::number(v);
  if (edit_->text() == s) return;  // no change event when nothing changes
  edit_->setText(s);
}

void TSpinEdit::Step(int direction) {
  // Widened before adding, so a step from the largest int cannot overflow; the result is limited
  // before it is narrowed again.
  const long long v = (long long)Value() + (long long)direction * step_;
  SetValue(int(std::clamp<long long>(v, min_, max_)));
}

void TSpinEdit::SetColors(const QColor& frame, const QColor& buttons) {
  frame_ = frame;
  buttons_ = buttons;
  for (auto* b : {up_, down_}) {
    QPalette p = b->palette();
    p.setColor(QPalette::Button, buttons_);
    b->setPalette(p);
    // Auto-raise buttons draw no face of their own at rest, so the colour shows only when the
    // background is filled.
    b->setAutoFillBackground(true);
  }
  update();
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
  const int bw = 15;
  const int h = height() - 2;
  // The field starts at x = 2 and ends where the buttons begin, at width - 16, as long as the
  // control is wide enough.
  edit_->setGeometry(2, 1, std::max(1, width() - bw - 3), h);
  up_->setGeometry(width() - bw - 1, 1, bw, h / 2);
  // Takes what the halving leaves over: at height 21 the inner 19 pixels split into 9 for up and
  // 10 for down.
  down_->setGeometry(width() - bw - 1, 1 + h / 2, bw, h - h / 2);
}

void TSpinEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), isEnabled() ? Qt::white : QColor(0xF0, 0xF0, 0xF0));
  p.setPen(isEnabled() ? frame_ : QColor(0xB0, 0xB0, 0xB0));
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void TSpinEdit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(QWidget* parent) : QWidget(parent) {}

void TProgressBar::SetColors(const QColor& background, const QColor& bar) {
  background_ = background;
  bar_ = bar;
  update();
}

void TProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setPen(bar_.darker(115));
  p.drawRect(0, 0, width() - 1, height() - 1);
  if (total_ > 0 && done_ > 0) {
    // Divided as doubles, since integer division would give 0 until the end. With 3 of 8 done and
    // a width of 102, the bar is 100 * 0.375 = 37 pixels; a count beyond the total stops at full
    // width.
    const double f = std::min(1.0, double(done_) / double(total_));
    const int w = int((width() - 2) * f);
    p.fillRect(1, 1, w, height() - 2, bar_);
  }
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(const char* name, const QString& caption, QObject* parent) : QAction(caption, parent) {
  // The object name lets the action be found with findChild() separately from its visible caption.
  setObjectName(QString::fromLatin1(name));
}

}  // namespace vantrel::app
