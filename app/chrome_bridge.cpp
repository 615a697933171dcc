/*
 * Loads skin bitmaps, paints plain window backgrounds, shapes and moves borderless windows, and
 * implements a button that shows a picture for its state. A picture that fails to load stays a
 * null pixmap, and the button treats a null face as absent: it falls back to the up face, then to
 * a drawn rounded box. Setting faces or crossing the button with the mouse only records state and
 * asks for a repaint; paintEvent() makes the choice.
 */
#include "app/chrome_bridge.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

namespace vantrel::app {

QPixmap LoadSkinPicture(const QString& appDir, const char* file) {
  // The directory must end with a slash, since "sup/" is appended directly. Naming the format
  // makes the reader independent of the file's extension.
  QPixmap p(appDir + QStringLiteral("sup/") + QString::fromLatin1(file), "BMP");
  if (!p.isNull()) {
    // Olive marks the transparent parts of the faces.
    const QBitmap mask = p.createMaskFromColor(QColor(0x80, 0x80, 0x00), Qt::MaskInColor);
    p.setMask(mask);
  }
  return p;
}

static QPixmap PlainBackground(int width, int height, int headerHeight) {
  QPixmap out(width, height);
  QPainter p(&out);
  QLinearGradient header(0, 0, 0, headerHeight);
  header.setColorAt(0, QColor(0x4A, 0x79, 0xA1));
  header.setColorAt(1, QColor(0x2E, 0x5C, 0x8A));
  p.fillRect(0, 0, width, headerHeight, header);
  // The header and this body together cover the whole pixmap, which starts out uninitialised.
  p.fillRect(0, headerHeight, width, height - headerHeight, QColor(0xDB, 0xE4, 0xED));
  p.setPen(QColor(0x2E, 0x5C, 0x8A));
  p.drawRect(0, 0, width - 1, height - 1);
  return out;
}

QPixmap DrawMainBackground(const QString&, int width, int height) { return PlainBackground(width, height, 112); }

QPixmap DrawDialogBackground(const QString&, int width, int height) { return PlainBackground(width, height, 32); }

void ApplyWindowRegion(QWidget* window) {
  // The mask fits the present size only, so a resized window needs another call.
  QPainterPath path;
  path.addRoundedRect(QRectF(1, 1, window->width() - 1, window->height() - 1), 4.5, 4.5);
  window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void StartWindowMove(QWidget* window) {
  // There is no handle before the native window is created; the call then does nothing.
  if (auto* h = window->windowHandle()) h->startSystemMove();
}

void AttachShadow(QWidget*) {}

TSkinButton::TSkinButton(QWidget* parent) : QAbstractButton(parent) {
  // Clicking the button leaves the keyboard focus in the field that has it.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void TSkinButton::SetFaces(const QPixmap& up, const QPixmap& hot, const QPixmap& disabled) {
  up_ = up;
  hot_ = hot;
  disabled_ = disabled;
  update();
}

void TSkinButton::enterEvent(QEnterEvent* e) {
  hot_state_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void TSkinButton::leaveEvent(QEvent* e) {
  hot_state_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void TSkinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A disabled button without its own face shows the up face, and so does a hovered one without a
  // hot face.
  const QPixmap& face = !isEnabled() ? (disabled_.isNull() ? up_ : disabled_) : (hot_state_ && !hot_.isNull() ? hot_ : up_);
  if (!face.isNull()) {
    p.drawPixmap(0, 0, face);
  } else {
    QColor fill = isEnabled() ? (hot_state_ ? QColor(0xE8, 0xF1, 0xFA) : QColor(0xF4, 0xF7, 0xFB)) : QColor(0xE6, 0xE6, 0xE6);
    if (isDown()) fill = fill.darker(110);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x4A, 0x79, 0xA1));
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // sides sharp under antialiasing.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  if (!text().isEmpty()) {
    p.setPen(isEnabled() ? textColor_ : QColor(0x90, 0x90, 0x90));
    p.setFont(font());
    p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
  }
}

}  // namespace vantrel::app
