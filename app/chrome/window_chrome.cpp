/*
 * Supplies the shape, movement and title buttons of a borderless window, and opens web pages. The
 * functions keep no state. The mask is computed from the window's size at the time of the call, so
 * it has to be applied again after a resize. The connect functions tie a button to a window once,
 * and null arguments leave them without effect.
 */
#include "app/chrome/window_chrome.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cmath>

#ifndef VANTREL_WEB_ADDRESS
#define VANTREL_WEB_ADDRESS ""
#endif
#ifndef VANTREL_WEB_CAPTION
#define VANTREL_WEB_CAPTION ""
#endif

namespace vantrel::app::chrome {

QRegion RoundWindowRegion(const QSize& size) {
  // The rectangle (1, 1)..(w, h) with 9 x 9 corner ellipses: every pixel whose centre lies
  // inside the rounded shape belongs to the region.
  const int left = 1, top = 1, right = size.width(), bottom = size.height();
  if (right - left <= 0 || bottom - top <= 0) return QRegion();
  const double r = 4.5;
  QRegion region;
  const int h = bottom - top;
  for (int row = 0; row < h; ++row) {
    const double cy = row + 0.5;
    double inset = 0;
    const double fromEdge = std::min(cy, h - cy);  // distance of the pixel centre from the nearer edge
    if (fromEdge < r) {
      const double dy = r - fromEdge;
      inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    }
    // For the top row the centre is 0.5 from the edge, so dy = 4, inset is about 2.44 and 2 pixels
    // go at each end. The next row loses 1 and the third none; the bottom rows mirror this through
    // fromEdge.
    const int in = int(std::ceil(inset - 0.5));  // pixels whose centre lies outside the ellipse
    const int x0 = left + in, x1 = right - in;
    if (x1 > x0) region += QRect(x0, top + row, x1 - x0, 1);
  }
  return region;
}

void ApplyWindowRegion(QWidget* window) {
  if (window) window->setMask(RoundWindowRegion(window->size()));
}

bool StartWindowMove(QWidget* window) {
  if (!window) return false;
  // The handle belongs to the top-level window and is null until the native window exists; the
  // result is then false.
  QWindow* handle = window->window()->windowHandle();
  return handle && handle->startSystemMove();
}

void ConnectMinimize(QAbstractButton* button, QWidget* window) {
  if (!button || !window) return;
  QObject::connect(button, &QAbstractButton::clicked, window, [window] { window->showMinimized(); });
}

void ConnectClose(QAbstractButton* button, QWidget* window) {
  if (!button || !window) return;
  // With the window as context, Qt drops the connection when the window is destroyed, so the
  // captured pointer is not used after that.
  QObject::connect(button, &QAbstractButton::clicked, window, [window] {
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
    else
      window->close();
  });
}

QString ProductWebAddress() { return QString::fromUtf8(VANTREL_WEB_ADDRESS); }
QString ProductLinkCaption() {
  const QString caption = QString::fromUtf8(VANTREL_WEB_CAPTION);
  return caption.isEmpty() ? ProductWebAddress() : caption;
}

bool OpenWebPage(const QString& address) {
  const QString a = address.trimmed();
  if (a.isEmpty()) return false;
  // fromUserInput() also accepts an address typed without a scheme and supplies one.
  const QUrl url = QUrl::fromUserInput(a);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace vantrel::app::chrome
