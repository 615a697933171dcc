/*
 * Creates a menu action with its caption, owner and object name.
 */
#include "app/chrome/menu_item.h"

namespace vantrel::app::chrome {

TMenuItem::TMenuItem(const char* name, const QString& caption, QObject* parent) : QAction(caption, parent) {
  setObjectName(QString::fromLatin1(name));
}

}  // namespace vantrel::app::chrome
