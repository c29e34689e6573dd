#include "Platform/URLLauncher.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"

#include <gio/gio.h>
#include <mutex>

namespace Platform {

namespace {

std::mutex openerMutex;
URLLauncher::Opener replacementOpener;

void launchFinished(GObject*, GAsyncResult* result, gpointer data) {
    char* uri = static_cast<char*>(data);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        log(format("Could not open %s: %s", uri, error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    g_free(uri);
}

// Asked on the main thread, whose context delivers the outcome.
void openWithDefaultHandler(const URL& url) {
    if (!MainLoop::isMainThread()) {
        MainLoop::post([url] { openWithDefaultHandler(url); });
        return;
    }
    const std::string text = url.absoluteString();
    g_app_info_launch_default_for_uri_async(text.c_str(), nullptr, nullptr, launchFinished,
                                            g_strdup(text.c_str()));
}

} // namespace

void URLLauncher::open(const URL& url) {
    Opener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = replacementOpener;
    }
    if (opener)
        opener(url);
    else
        openWithDefaultHandler(url);
}

void URLLauncher::setOpener(Opener opener) {
    std::lock_guard lock(openerMutex);
    replacementOpener = std::move(opener);
}

} // namespace Platform
