#pragma once

#include "Platform/URL.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace Platform {

// Hands URLs to other applications (tel:, mailto:, store pages ...). Safe from any thread.
class URLLauncher {
public:
    using Opener = std::function<void(const URL&)>;
    using HandlerQuery = std::function<bool(std::string_view scheme)>;
    // Hears, on the main thread, whether the handler took the URL.
    using Completion = std::function<void(bool opened)>;

    // Asks the system's default handler for the URL's scheme to open it and does not wait for
    // the outcome; a failure is logged.
    static void open(const URL& url);
    // The same, telling `done` whether the handler started.
    static void open(const URL& url, Completion done);

    // Whether an application is installed as the default handler of `scheme` (compared without
    // regard to case).
    static bool hasHandlerForScheme(std::string_view scheme);

    // Replaces the system's handler process-wide (tests record the URLs instead, and a replaced
    // handler always takes them); an empty opener restores it.
    static void setOpener(Opener opener);
    // Replaces the look-up of installed handlers; an empty query restores it.
    static void setHandlerQuery(HandlerQuery query);
};

} // namespace Platform
