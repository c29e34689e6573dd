#pragma once

#include <functional>

namespace Platform {

// Asks the desktop's camera portal whether the app may use the camera; the portal asks the user
// where the desktop wants that (a sandboxed app sees no camera otherwise). `done` runs once on
// the main thread: granted when the portal allowed it, and also where there is no portal to ask
// (no session bus, or no camera portal on it), since then the camera is the app's like any
// device; declined when the user or the portal said no. Main thread only.
void askCameraPortal(std::function<void(bool granted)> done);

} // namespace Platform
