// Panels, the gradient separator line, the flat progress bar and the picture control.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/chrome/design_properties.h"

namespace vantrel::app::chrome {

// A flat panel: optional fill colour, optional one-pixel border, caption centred.
class TPanel : public QFrame, public TDesignProperties<TPanel> {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& s);
  // An invalid colour leaves the panel transparent / without border.
  void SetColor(const QColor& c);
  void SetBorderColor(const QColor& c);
  QColor Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString caption_;
  QColor color_;
  QColor border_;
};

// A horizontal one-pixel line fading from the start colour to the end colour.
class TSeparator : public QWidget, public TDesignProperties<TSeparator> {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  explicit TSeparator(QWidget* parent = nullptr);
  void SetColors(const QColor& start, const QColor& end);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor start_{0x02, 0x7F, 0xBA};
  QColor end_{0x02, 0x7F, 0xBA, 0};
};

// Parts complete out of total parts, drawn flat with a one-pixel border, without a percentage.
class TProgressBar : public QWidget, public TDesignProperties<TProgressBar> {
  Q_OBJECT
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  explicit TProgressBar(QWidget* parent = nullptr);
  int TotalParts() const { return total_; }
  int PartsComplete() const { return done_; }
  void SetTotalParts(int n);
  void SetPartsComplete(int n);
  // Width of the filled part in pixels inside the border.
  int FilledWidth() const;
  void SetColors(const QColor& background, const QColor& bar, const QColor& border = QColor());

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int total_ = 100;
  int done_ = 0;
  QColor background_{0xF7, 0xF5, 0xF8};
  QColor bar_{0x3C, 0xA8, 0xD2};
  QColor border_{0xA0, 0xB4, 0xC8};
};

// A picture: drawn at its size from the top left, or stretched over the control. AutoSize makes
// the control take the picture's size.
class TImage : public QWidget, public TDesignProperties<TImage> {
  Q_OBJECT
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TImage(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& p);
  const QPixmap& Picture() const { return picture_; }
  void SetAutoSize(bool v);
  void SetStretch(bool v);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap picture_;
  bool autoSize_ = false;
  bool stretch_ = false;
};

}  // namespace vantrel::app::chrome
