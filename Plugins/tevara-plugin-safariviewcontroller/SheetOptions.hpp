#pragma once

#include "Platform/BrowserSheet.hpp"
#include "Platform/Json.hpp"

#include <string>
#include <variant>

// The "show" options of the browser sheet, as the page gives them.
struct SheetOptions {
    Platform::URL url;
    bool hidden = false;
    // Presenting and dismissing are the window manager's on the desktop: these are read and
    // kept, and change nothing there.
    bool animated = false;
    bool enterReaderModeIfAvailable = false;
    Platform::BrowserSheetStyle style;

    // The options, or the error text the page gets: "url can't be empty", "url must start with
    // http or https" (also for a URL that begins with "http" but is of another scheme), "bad url".
    static std::variant<SheetOptions, std::string> from(const Platform::JsonValue& options);
};
