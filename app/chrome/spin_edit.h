// The spin edit: a free-text number field with flat up/down buttons.
//
// Reading: the text read as a number and rounded to the nearest integer (halves to even); blank
// text reads as 1 and text that is not a number as the minimum, neither limited further (so a
// typed 5000 reads as 5000 in a 1..2000 edit, and a blank 10..1000000 edit reads as 1).
// Storing (SetValue, the buttons, the Up/Down keys): the value is limited to the range.
// Every change of the text, typed or stored, emits changed(); the program marks its own writes
// with Tag -1 so that its handlers can tell them apart.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/chrome/design_properties.h"

class QLineEdit;

namespace vantrel::app::chrome {

class TSpinEdit : public QWidget, public TDesignProperties<TSpinEdit> {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  // The hint goes to the text field too.
  void SetHint(const QString& s);

  QString Text() const;
  void SetText(const QString& s);
  // The value by the reading rules.
  int Value() const;
  // Stores v limited to the range.
  void SetValue(int v);
  void SetRange(int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetIncrement(int step) { step_ = step > 0 ? step : 1; }
  int Increment() const { return step_; }
  // Typed values are kept inside the range too: above it at once, below it when the field loses
  // the focus or Enter is pressed.
  void SetHoldRange(bool v) { holdRange_ = v; }
  // One step up (+1) or down (-1) from the current value, limited to the range.
  void Step(int direction);

  void SetColors(const QColor& frame, const QColor& buttons);
  QLineEdit* Editor() const { return edit_; }

  // The reading rules on their own.
  static int ReadValue(const QString& text, int min);

 signals:
  void changed();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QRect UpRect() const;
  QRect DownRect() const;
  void AutoRepeat();

  QLineEdit* edit_;
  int min_ = 0;
  int max_ = 100;
  int step_ = 1;
  bool holdRange_ = false;
  int pressed_ = 0;  // +1 up button held, -1 down button held
  class QTimer* repeat_;
  QColor frame_{0x65, 0xA0, 0xDC};
  QColor buttons_{0x8D, 0xD2, 0xF3};
};

}  // namespace vantrel::app::chrome
