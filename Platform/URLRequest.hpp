#pragma once

#include "Platform/URL.hpp"

#include <chrono>

namespace Platform {

struct URLRequest {
    URL url;
    std::chrono::milliseconds timeout{60'000};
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
