#pragma once

#include <functional>
#include <gio/gio.h>

typedef struct _XdpPortal XdpPortal;
typedef struct _XdpParent XdpParent;

namespace Platform {

// Asks the desktop's portal (xdg-desktop-portal) on the session bus, with the app's active
// window as the parent of what the portal shows. `ask` runs on the main thread with the portal
// and that parent (nullptr without a window), or with a null portal when there is no session
// bus. Main thread only.
void withDesktopPortal(std::function<void(XdpPortal* portal, XdpParent* parent)> ask);

// Whether a portal request failed because the desktop could not serve it (no portal, or no
// backend for the request), so the caller asks the desktop another way; false when the user
// declined.
bool portalCouldNotServe(const GError* error);

} // namespace Platform
