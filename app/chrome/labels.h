// Labels: the plain text label, the strip that moves a borderless window, and the web link.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QString>

#include "app/chrome/design_properties.h"

namespace vantrel::app::chrome {

// A text label, transparent over its parent. AutoSize (the default) fits it to its text; giving
// it a Width or Height turns that off. clicked() comes with a left press and release inside it.
class TLabel : public QLabel, public TDesignProperties<TLabel> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TLabel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetAutoSize(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetTextColor(const QColor& c);

 signals:
  void clicked();
  void pressed(QMouseEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Fit();

  bool autoSize_ = true;
  bool pressedInside_ = false;
};

// The strip at the top of a borderless window (LabelMove): a press with any button moves the
// window with the mouse, by the system where it can, else by following the mouse itself.
class TMoveLabel : public TLabel {
  Q_OBJECT
 public:
  explicit TMoveLabel(QWidget* parent = nullptr);
  // The window moved (its top-level window unless set).
  void SetWindow(QWidget* window) { window_ = window; }

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QWidget* Target() const;

  QWidget* window_ = nullptr;
  bool following_ = false;
  QPoint grab_;  // press point relative to the window's top left
};

// A web link: hand cursor, and a click opens its address with OpenWebPage.
class TURLLabel : public TLabel {
  Q_OBJECT
 public:
  explicit TURLLabel(QWidget* parent = nullptr);
  void SetAddress(const QString& address) { address_ = address; }
  const QString& Address() const { return address_; }

 private:
  QString address_;
};

}  // namespace vantrel::app::chrome
