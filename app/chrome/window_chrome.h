// What a borderless window needs around its controls: the rounded window region, moving by the
// top strip, the minimise and close buttons, and the product web page.
#pragma once

#include <QRegion>
#include <QSize>
#include <QString>

class QAbstractButton;
class QWidget;

namespace vantrel::app::chrome {

// The region of a window of that size: the rectangle from (1, 1) to the bottom-right corner with
// corners rounded by 9 x 9 ellipses (the top row and the left column are cut off).
QRegion RoundWindowRegion(const QSize& size);
// Gives the window that region (again after a size change).
void ApplyWindowRegion(QWidget* window);

// Hands the window to the system to move with the mouse. False where the platform cannot
// (TMoveLabel then follows the mouse itself).
bool StartWindowMove(QWidget* window);

// The title buttons: minimise the window; close it (a dialog is rejected, i.e. cancelled).
void ConnectMinimize(QAbstractButton* button, QWidget* window);
void ConnectClose(QAbstractButton* button, QWidget* window);

// The product web page and the caption of the link to it (settings of the build:
// VANTREL_WEB_PAGE, VANTREL_WEB_PAGE_CAPTION); both empty when the build names no page.
QString ProductWebAddress();
QString ProductLinkCaption();

// Opens the address with the desktop's handler. An address that is blank after trimming opens
// nothing. True when the desktop accepted it.
bool OpenWebPage(const QString& address);

}  // namespace vantrel::app::chrome
