// A flat group of radio buttons in columns, filled row by row. Items is the list of their
// captions; ItemIndex the checked one (-1: none). Changing the index, by a click or from the
// program, emits clicked(); a click on the checked item changes nothing.
#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/chrome/design_properties.h"

namespace vantrel::app::chrome {

class TRadioButton;

class TRadioGroup : public QFrame, public TDesignProperties<TRadioGroup> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& s);
  QStringList Items() const;
  // Keeps the item index when it is still in range, else -1.
  void SetItems(const QStringList& items);
  // Sets the caption of item i, adding items up to i when needed.
  void SetItem(int i, const QString& text);
  int ItemIndex() const { return index_; }
  // Out-of-range values select nothing (-1).
  void SetItemIndex(int i);
  int Columns() const { return columns_; }
  void SetColumns(int n);

  // Flat colour (the group's frame) and item frame colour (the round boxes).
  void SetFrameColors(const QColor& flat, const QColor& itemFrame);
  TRadioButton* Button(int i) const { return buttons_.value(i); }

 signals:
  void clicked();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Relayout();
  int CaptionHeight() const;

  QString caption_;
  QList<TRadioButton*> buttons_;
  int index_ = -1;
  int columns_ = 1;
  QColor flat_{0x30, 0x81, 0xD0};
  QColor itemFrame_{0x65, 0xA0, 0xDC};
};

}  // namespace vantrel::app::chrome
