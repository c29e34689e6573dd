#pragma once

#include "Platform/Geometry.hpp"

#include <optional>
#include <string>

namespace Platform {

struct GtkRunOptions {
    std::string applicationId;
    Size windowSize{1024, 768};
    // Handed to the running instance (this one, or the first one already running).
    std::optional<std::string> openURL;
    // The camera shows a test pattern instead of a device's picture.
    bool testCamera = false;
};

// Runs Application::shared() as a GtkApplication until it quits: launches its delegate on
// activation, delivers URLs given to "open", and reports the window's and the system's changes
// as the application's life-cycle notifications (focus: resign/active; minimizing:
// background/foreground; quit and SIGTERM: terminate; GMemoryMonitor: memory warning). Installs
// the GTK view and WebKitGTK web view factories. A launch that throws ends the run with its
// message and status 1. Answers the exit status.
int runGtkApplication(const GtkRunOptions& options);

} // namespace Platform
