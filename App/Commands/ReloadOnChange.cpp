/*
 * Ties a folder watch to the web view of the running application: once changes have settled, the
 * watch's callback looks up the current web view, reloads it and logs which files changed. Nothing
 * about the view is stored between changes, so the watch can be set up before a web view exists.
 * The caller owns the returned watch.
 */
#include "ReloadOnChange.hpp"

#include "Platform/Application.hpp"
#include "Platform/Log.hpp"
#include "Platform/WebView.hpp"
#include "TEVAppDelegate.hpp"
#include "TEVViewController.hpp"

namespace {

constexpr std::chrono::milliseconds kQuietPeriod{100};

// Walks from the application's delegate to its host and the host's view. A missing link, or a view
// that is no Platform::WebView, as in a run without a display, gives nullptr.
Platform::WebView* runningWebView() {
    auto* delegate = dynamic_cast<TEVAppDelegate*>(Platform::Application::shared().delegate());
    TEVViewController* host = delegate ? delegate->viewController() : nullptr;
    return host ? dynamic_cast<Platform::WebView*>(host->webView()) : nullptr;
}

} // namespace

// `changed` must not be empty, since front() is read unchecked. Three paths starting with
// index.html give "Reloaded after changes to www/index.html and 2 other files"; two give "and 1
// other file".
std::string reloadLine(const std::vector<std::filesystem::path>& changed) {
    const std::string first = (std::filesystem::path("www") / changed.front()).string();
    if (changed.size() == 1)
        return "Reloaded after a change to " + first;
    const size_t others = changed.size() - 1;
    return "Reloaded after changes to " + first + " and " + std::to_string(others) + " other " +
           (others == 1 ? "file" : "files");
}

std::unique_ptr<Platform::FolderWatch> reloadOnChange(const std::filesystem::path& www) {
    Platform::log("Watching " + www.string() + ": the page reloads when a file in it changes");
    return std::make_unique<Platform::FolderWatch>(
        www, kQuietPeriod, [](const std::vector<std::filesystem::path>& changed) {
            Platform::WebView* webView = runningWebView();
            // Without a web view there is nothing to reload, and no line is logged that would
            // claim otherwise.
            if (!webView)
                return;
            webView->reload();
            Platform::log(reloadLine(changed));
        });
}
