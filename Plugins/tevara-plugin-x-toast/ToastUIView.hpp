#pragma once

#include "Platform/Json.hpp"
#include "Platform/View.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class TEVCommandDelegate;

// Shows toasts over a host view and tells the page when one went away ("hide") or was tapped
// ("touch"). One set of state for the whole process, replaced by every toast: the toast shown
// last, and where its events go with which message and data. At most one toast is current:
// showing one fades the one before out. Main thread only.
namespace ToastUIView {

struct Request {
    std::string message;
    std::chrono::milliseconds duration{0};
    std::string position; // "top", "center" or "bottom", any letter case
    double addPixelsY = 0;
    std::optional<Platform::JsonValue> data;
    Platform::JsonValue styling;
    std::weak_ptr<TEVCommandDelegate> commandDelegate;
    std::optional<std::string> callbackId;
};

// Builds the toast for the request, measured and laid out for `host` (whose size places it),
// adds it to `container` and shows it: a fade-in, then the display time, then a fade-out.
void makeToast(Platform::View& host, Platform::View& container, Request request);
// Fades the current toast out; its display timer runs on.
void hideToast();
// Takes the current toast off the screen at once and sends no more events: its host is going.
void forgetHost();

} // namespace ToastUIView
