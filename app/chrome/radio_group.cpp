/*
 * Keeps a list of radio buttons, a checked index and a caption, and lays out and paints them as a
 * framed group. The buttons hold the item texts themselves, so Items() reads them back, while
 * index_ is the authority on which one is checked and is copied to the buttons after a change.
 * User clicks and program calls meet in SetItemIndex(), which emits clicked(). Changes to the
 * caption, items, columns, size or font end in Relayout(), which places the buttons by hand.
 */
#include "app/chrome/radio_group.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "app/chrome/check_box.h"

namespace vantrel::app::chrome {

TRadioGroup::TRadioGroup(QWidget* parent) : QFrame(parent) {}

void TRadioGroup::SetCaption(const QString& s) {
  caption_ = s;
  Relayout();
  update();
}

QStringList TRadioGroup::Items() const {
  QStringList out;
  for (const TRadioButton* b : buttons_) out << b->text();
  return out;
}

void TRadioGroup::SetItems(const QStringList& items) {
  while (buttons_.size() > items.size()) delete buttons_.takeLast();
  for (int i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      auto* b = new TRadioButton(this);
      // With auto-exclusion on, Qt would not let the checked button be unchecked by itself, and
      // index -1 needs all of them clear. The group therefore does the exclusion through index_.
      b->setAutoExclusive(false);
      b->setFocusPolicy(Qt::TabFocus);
      b->SetColors(itemFrame_, QColor(0x4A, 0x79, 0xA1));
      connect(b, &QAbstractButton::clicked, this, [this, b] {
        const int at = int(buttons_.indexOf(b));
        // A click on the checked item keeps it checked and changes nothing.
        if (at == index_) {
          b->setChecked(true);
          return;
        }
        SetItemIndex(at);
      });
      buttons_.append(b);
      b->show();
    }
    buttons_[i]->setText(items[i]);
  }
  // An index lost by shortening the list drops to -1 without clicked(), since only SetItemIndex()
  // emits it.
  if (index_ >= buttons_.size()) index_ = -1;
  for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(i == index_);
  Relayout();
}

void TRadioGroup::SetItem(int i, const QString& text) {
  if (i < 0) return;
  // With two items, setting item 4 adds blank items 2 and 3 and puts the text in item 4.
  QStringList items = Items();
  while (items.size() <= i) items << QString();
  items[i] = text;
  SetItems(items);
}

void TRadioGroup::SetItemIndex(int i) {
  if (i < 0 || i >= buttons_.size()) i = -1;
  const bool changed = i != index_;
  // The index and the buttons are updated before the signal, so a handler already reads the new
  // state. setChecked() does not emit the buttons' clicked(), so this does not come back here.
  index_ = i;
  for (int k = 0; k < buttons_.size(); ++k) buttons_[k]->setChecked(k == index_);
  if (changed) emit clicked();
}

void TRadioGroup::SetColumns(int n) {
  columns_ = qMax(1, n);
  Relayout();
}

void TRadioGroup::SetFrameColors(const QColor& flat, const QColor& itemFrame) {
  flat_ = flat;
  itemFrame_ = itemFrame;
  for (TRadioButton* b : buttons_) b->SetColors(itemFrame_, QColor(0x4A, 0x79, 0xA1));
  update();
}

int TRadioGroup::CaptionHeight() const { return caption_.isEmpty() ? 0 : QFontMetrics(font()).height(); }

void TRadioGroup::Relayout() {
  if (buttons_.isEmpty()) return;
  const int top = CaptionHeight() + 4;
  // Rounds up: 5 buttons in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
  const int rows = int((buttons_.size() + columns_ - 1) / columns_);
  const int innerW = qMax(0, width() - 8);
  const int innerH = qMax(0, height() - top - 4);
  const int colW = innerW / columns_;
  const int rowH = rows > 0 ? innerH / rows : innerH;
  for (int i = 0; i < buttons_.size(); ++i) {
    const int col = i % columns_;
    const int row = i / columns_;
    buttons_[i]->setGeometry(4 + col * colW, top + row * rowH, colW, qMax(rowH, 15));
  }
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Relayout();
}

void TRadioGroup::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::FontChange) Relayout();
}

void TRadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = CaptionHeight() / 2;
  const QRect box(0, top, width() - 1, height() - 1 - top);
  p.setPen(isEnabled() ? flat_ : QColor(0xB8, 0xBE, 0xC4));
  if (caption_.isEmpty()) {
    p.drawRect(box);
    return;
  }
  // The caption sits in a gap of the top line, so whatever is behind the group shows through.
  const QFontMetrics fm(font());
  const QRect text(10, 0, fm.horizontalAdvance(caption_) + 6, fm.height());
  p.drawLine(box.topLeft(), QPoint(text.left() - 1, box.top()));
  p.drawLine(QPoint(text.right() + 1, box.top()), box.topRight());
  p.drawLine(box.topRight(), box.bottomRight());
  p.drawLine(box.bottomRight(), box.bottomLeft());
  p.drawLine(box.bottomLeft(), box.topLeft());
  p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor(0x9A, 0xA2, 0xAA));
  p.drawText(text, Qt::AlignCenter, caption_);
}

}  // namespace vantrel::app::chrome
