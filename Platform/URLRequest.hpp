#pragma once

#include "Platform/URL.hpp"

#include <chrono>
#include <optional>

namespace Platform {

struct URLRequest {
    URL url;
    std::chrono::milliseconds timeout{60'000};
    // The URL of the top document of the window the request loads into, when it is known. A
    // request the top document makes of itself carries its own URL here.
    std::optional<URL> mainDocumentURL{};
};

// Why the web view wants to navigate; the web view maps its own kinds one to one.
enum class NavigationType {
    LinkActivated,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other
};

// One request of the page to the app scheme, answered by the scheme handler or a plugin.
class SchemeTask;

} // namespace Platform
