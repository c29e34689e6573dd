#include "Platform/DesktopPortal.hpp"

#include "Platform/GtkActiveWindow.hpp"
#include "Platform/SessionBus.hpp"

#include <libportal-gtk4/portal-gtk4.h>
#include <libportal/portal.h>

namespace Platform {

void withDesktopPortal(std::function<void(XdpPortal*, XdpParent*)> ask) {
    withSessionBus([ask = std::move(ask)](GDBusConnection* bus) {
        if (!bus) {
            ask(nullptr, nullptr);
            return;
        }
        // One client for the process: it only holds the bus connection, which is ready now.
        static XdpPortal* portal = xdp_portal_new();
        GtkWindow* window = activeApplicationWindow();
        XdpParent* parent = window ? xdp_parent_new_gtk(window) : nullptr;
        // Each request keeps a copy of the parent it was given.
        ask(portal, parent);
        if (parent)
            xdp_parent_free(parent);
    });
}

bool portalCouldNotServe(const GError* error) {
    return error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

} // namespace Platform
