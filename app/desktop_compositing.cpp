/*
 * Finds out whether translucent windows get blended, which on X11 means asking the server whether
 * anyone owns the selection a compositing manager holds. Another platform or a missing X11
 * connection answers true, while a failed reply answers false.
 */
#include "app/desktop_compositing.h"

#include <QGuiApplication>
#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace vantrel::app {

namespace {

bool X11SelectionOwned(xcb_connection_t* connection, int screen) {
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
  // The 0 lets the server create an unknown atom, so without a manager the selection simply has no
  // owner.
  const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
  if (!atom) return false;
  const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(connection, atom->atom);
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
  return owner && owner->owner != XCB_NONE;
}

}  // namespace

bool DesktopComposites() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return true;
  return X11SelectionOwned(x11->connection(), 0);
}

}  // namespace vantrel::app
