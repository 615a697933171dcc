// Whether the desktop composites translucent windows.
#pragma once

namespace vantrel::app {

// On X11: a compositing manager owns the _NET_WM_CM_S<screen> selection. Other platforms
// (Wayland, offscreen) always composite.
bool DesktopComposites();

}  // namespace vantrel::app
