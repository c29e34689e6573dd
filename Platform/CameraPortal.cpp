/*
 * Puts the camera question to the desktop portal and reduces the reply to one yes or no. The
 * portal is obtained first and then asked asynchronously, and the caller's callback travels along
 * until the answer is known. A missing portal counts as a yes, an error of another kind as a no.
 */
#include "Platform/CameraPortal.hpp"

#include "Platform/DesktopPortal.hpp"
#include "Platform/Log.hpp"

#include <libportal/portal.h>
#include <memory>

namespace Platform {

namespace {

// The bus said nobody offers the camera portal: there is no one to ask.
bool noCameraPortal(const GError* error) {
    // g_error_matches answers false for a null error, so callers need not check for one.
    for (const auto missing : {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                               G_DBUS_ERROR_UNKNOWN_METHOD, G_DBUS_ERROR_UNKNOWN_INTERFACE,
                               G_DBUS_ERROR_UNKNOWN_OBJECT})
        if (g_error_matches(error, G_DBUS_ERROR, missing))
            return true;
    return false;
}

} // namespace

void askCameraPortal(std::function<void(bool granted)> done) {
    withDesktopPortal([done = std::move(done)](XdpPortal* portal, XdpParent* parent) mutable {
        if (!portal) {
            done(true);
            return;
        }
        // The C callback takes only a bare pointer, so the function moves to the heap here; the
        // unique_ptr in the callback frees it after the call.
        auto* waiting = new std::function<void(bool)>(std::move(done));
        xdp_portal_access_camera(
            portal, parent, XDP_CAMERA_FLAG_NONE, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<std::function<void(bool)>> done(
                    static_cast<std::function<void(bool)>*>(data));
                GError* error = nullptr;
                const bool allowed =
                    xdp_portal_access_camera_finish(XDP_PORTAL(source), result, &error);
                const bool granted = allowed || noCameraPortal(error);
                if (!granted)
                    log(format("The camera portal did not allow the camera: %s",
                               error ? error->message : "no reason given"));
                g_clear_error(&error);
                (*done)(granted);
            },
            waiting);
    });
}

} // namespace Platform
