#pragma once

#include <functional>
#include <gio/gio.h>
#include <string>

namespace Platform {

// The user's session bus, reached without waiting: `ready` runs on the main thread with the
// connection once the bus has answered, or with nullptr when there is none (logged once).
// Main thread only.
void withSessionBus(std::function<void(GDBusConnection*)> ready);

// The identifier desktop services know the app by: the package's bundle identifier, the
// same name the application registers on the bus and its .desktop file has.
std::string desktopApplicationId();

} // namespace Platform
