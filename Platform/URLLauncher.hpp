#pragma once

#include "Platform/URL.hpp"

#include <functional>

namespace Platform {

// Hands URLs to other applications (tel:, mailto:, store pages ...). Safe from any thread.
class URLLauncher {
public:
    using Opener = std::function<void(const URL&)>;

    // Asks the system's default handler for the URL's scheme to open it and does not wait for
    // the outcome; a failure is logged.
    static void open(const URL& url);

    // Replaces the system's handler process-wide (tests record the URLs instead); an empty
    // opener restores it.
    static void setOpener(Opener opener);
};

} // namespace Platform
