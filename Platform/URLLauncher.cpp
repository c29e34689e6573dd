/*
 * Passes URLs to GIO's default handler or to a process-wide replacement. Both replacements are
 * guarded by one mutex and copied out before use, so they run without the lock and may themselves
 * call the setters. The GIO path moves to the main thread first, then carries its state through
 * the asynchronous call in a heap-allocated Launch.
 */
#include "Platform/URLLauncher.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Text.hpp"

#include <gio/gio.h>
#include <mutex>

namespace Platform {

namespace {

std::mutex replacementMutex;
URLLauncher::Opener replacementOpener;
URLLauncher::HandlerQuery replacementQuery;

// Created with new for one launch; launchFinished takes ownership and deletes it on return.
struct Launch {
    std::string uri;
    URLLauncher::Completion done;
};

void launchFinished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri_finish(result, &error);
    if (!opened) {
        log(format("Could not open %s: %s", launch->uri.c_str(),
                   error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    if (launch->done)
        launch->done(opened);
}

// Asked on the main thread, whose context delivers the outcome.
void openWithDefaultHandler(const URL& url, URLLauncher::Completion done) {
    // From another thread the function posts itself with its own copy of `url`, as the caller's
    // may be gone when it runs.
    if (!MainLoop::isMainThread()) {
        MainLoop::post([url, done = std::move(done)]() mutable {
            openWithDefaultHandler(url, std::move(done));
        });
        return;
    }
    auto* launch = new Launch{url.absoluteString(), std::move(done)};
    g_app_info_launch_default_for_uri_async(launch->uri.c_str(), nullptr, nullptr, launchFinished,
                                            launch);
}

} // namespace

void URLLauncher::open(const URL& url) {
    open(url, nullptr);
}

void URLLauncher::open(const URL& url, Completion done) {
    Opener opener;
    {
        std::lock_guard lock(replacementMutex);
        opener = replacementOpener;
    }
    if (!opener) {
        openWithDefaultHandler(url, std::move(done));
        return;
    }
    opener(url);
    // An opener reports no outcome, so the URL counts as taken; `done` goes through the main loop
    // because open() may run on another thread.
    if (done)
        MainLoop::post([done = std::move(done)] { done(true); });
}

bool URLLauncher::hasHandlerForScheme(std::string_view scheme) {
    HandlerQuery query;
    {
        std::lock_guard lock(replacementMutex);
        query = replacementQuery;
    }
    // An empty scheme has no handler even under a replacement query, which therefore never sees
    // one.
    if (scheme.empty())
        return false;
    const std::string name = lowercased(scheme);
    if (query)
        return query(name);
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(name.c_str());
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

void URLLauncher::setOpener(Opener opener) {
    std::lock_guard lock(replacementMutex);
    replacementOpener = std::move(opener);
}

void URLLauncher::setHandlerQuery(HandlerQuery query) {
    std::lock_guard lock(replacementMutex);
    replacementQuery = std::move(query);
}

} // namespace Platform
