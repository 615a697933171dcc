/*
 * Names and places widgets and unpacks colours whose red is in the low byte: 0xA1794A becomes red
 * 74, green 121, blue 161.
 */
#include "app/form_util.h"

namespace vantrel::app {

void Place(QWidget* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(left, top, width, height);
}

QColor ColorFromBGR(unsigned value) {
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace vantrel::app
