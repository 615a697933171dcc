// Check box and radio button with the language files' properties. Drawn flat: a square (or
// round) box in the frame colour, filled in the theme blue when ticked.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QRadioButton>
#include <QString>

#include "app/chrome/design_properties.h"

namespace vantrel::app::chrome {

// Keeps QCheckBox's behaviour and replaces its look, size hint and click area. Apart from Caption,
// the properties reach their accessors through TDesignProperties.
class TCheckBox : public QCheckBox, public TDesignProperties<TCheckBox> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TCheckBox(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  // Qt makes the letter after a single "&" the shortcut key, and setText requests the repaint
  // itself.
  void SetCaption(const QString& s) { setText(s); }
  // These colours show only while the box is enabled. The frame colour is used when unticked, the
  // mark colour for both outline and fill when ticked.
  void SetColors(const QColor& frame, const QColor& mark);
  void SetTextColor(const QColor& c);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QColor frame_{0x65, 0xA0, 0xDC};
  QColor mark_{0x4A, 0x79, 0xA1};
};

// Qt makes radio buttons with the same parent exclude one another, so choices that belong together
// need one parent and independent groups need separate ones.
class TRadioButton : public QRadioButton, public TDesignProperties<TRadioButton> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TRadioButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) { setText(s); }
  // The frame colour draws the ring whether checked or not; the mark colour draws only the dot.
  void SetColors(const QColor& frame, const QColor& mark);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QColor frame_{0x65, 0xA0, 0xDC};
  QColor mark_{0x4A, 0x79, 0xA1};
};

}  // namespace vantrel::app::chrome
