// The skinned button: drawn from bitmap faces (up, hot while the mouse is over it, disabled),
// whose olive pixels are transparent so the window shows through. It takes no keyboard focus.
// A caption, when it has one, is drawn into its caption area (by default the whole button).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "app/chrome/design_properties.h"

namespace vantrel::app::chrome {

class TBmpButton : public QAbstractButton, public TDesignProperties<TBmpButton> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  enum class TFace { Up, Hot, Disabled };

  explicit TBmpButton(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& s);

  // Faces as loaded by LoadSkinFace (olive already transparent). A null face falls back: hot to
  // up, disabled to up; with no up face the button draws a plain flat look.
  void SetFaces(const QPixmap& up, const QPixmap& hot, const QPixmap& disabled);
  const QPixmap& UpFace() const { return up_; }
  const QPixmap& HotFace() const { return hot_; }
  const QPixmap& DisabledFace() const { return disabled_; }
  void SetUpFace(const QPixmap& p);
  void SetHotFace(const QPixmap& p);
  void SetDisabledFace(const QPixmap& p);
  // Exchanges the up and hot faces with the two given (the play and stop faces of BtnPlay).
  void SwapFaces(QPixmap& otherUp, QPixmap& otherHot);

  void SetCaptionRect(const QRect& r);  // empty: the whole button
  void SetTextColor(const QColor& c);
  void SetDisabledTextColor(const QColor& c);

  // The face painted now.
  TFace CurrentFace() const;
  bool Hot() const { return hot_state_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QPixmap up_, hot_, disabled_;
  QRect captionRect_;
  QColor textColor_{Qt::black};
  QColor disabledTextColor_{0x8C, 0x96, 0xA0};
  bool hot_state_ = false;
};

}  // namespace vantrel::app::chrome
