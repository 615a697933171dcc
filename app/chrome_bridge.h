// The window dressing the windows use: skin pictures, backgrounds, skinned buttons, moving a
// borderless window and its shadow, behind a few calls.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class QWidget;

namespace vantrel::app {

// sup/<file> beside the executable, as a pixmap (null when missing or unreadable).
QPixmap LoadSkinPicture(const QString& appDir, const char* file);

// The main window's background (Face.dat) or a dialog's (Face2.dat) drawn at the given size.
QPixmap DrawMainBackground(const QString& appDir, int width, int height);
QPixmap DrawDialogBackground(const QString& appDir, int width, int height);

// Cuts the corners of a borderless window round.
void ApplyWindowRegion(QWidget* window);

// Lets the system move the window with the mouse (press on its top strip).
void StartWindowMove(QWidget* window);

// Gives the window its drop shadow; the shadow lives as long as the window.
void AttachShadow(QWidget* window);

// A button drawn from bitmap faces (up, hot, disabled); olive is transparent. Without faces it
// draws a plain flat button. The caption is drawn above the glyph when it has one.
class TSkinButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int Left READ Left WRITE SetLeftProp)
  Q_PROPERTY(int Top READ Top WRITE SetTopProp)
  Q_PROPERTY(int Width READ Width WRITE SetWidthProp)
  Q_PROPERTY(int Height READ Height WRITE SetHeightProp)
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)
 public:
  explicit TSkinButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& s) {
    setText(s);
    update();
  }
  QString Hint() const { return toolTip(); }
  void SetHint(const QString& s) { setToolTip(s); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeftProp(int v) { move(v, y()); }
  void SetTopProp(int v) { move(x(), v); }
  void SetWidthProp(int v) { resize(v, height()); }
  void SetHeightProp(int v) { resize(width(), v); }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

  void SetFaces(const QPixmap& up, const QPixmap& hot, const QPixmap& disabled);
  QPixmap UpFace() const { return up_; }
  QPixmap HotFace() const { return hot_; }
  void SetUpFace(const QPixmap& p) { up_ = p; update(); }
  void SetHotFace(const QPixmap& p) { hot_ = p; update(); }
  void SetTextColor(const QColor& c) { textColor_ = c; update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QPixmap up_, hot_, disabled_;
  QColor textColor_{Qt::black};
  bool hot_state_ = false;
  int tag_ = 0;
};

}  // namespace vantrel::app
