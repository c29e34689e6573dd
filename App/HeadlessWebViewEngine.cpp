/*
 * Stands in for a browser engine by recording the URL, logging the load and announcing it as done.
 * The announcements and script results are posted to the main loop, so a caller gets them after
 * its own call has returned, as it would from an engine that works asynchronously.
 */
#include "HeadlessWebViewEngine.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "TEVPluginNotifications.hpp"

HeadlessWebViewEngine::HeadlessWebViewEngine(Platform::Rect frame)
    : TEVPlugin(nullptr), webView_(std::make_unique<Platform::HeadlessView>(frame.size())) {}

void HeadlessWebViewEngine::loadRequest(const Platform::URLRequest& request) {
    url_ = request.url;
    Platform::log("Loading " + request.url.absoluteString());
    reportLoaded();
}

void HeadlessWebViewEngine::loadHTMLString(const std::string& html,
                                           const std::optional<Platform::URL>& baseURL) {
    // HTML loaded without a base URL leaves URL() empty, even if an earlier request had set one.
    url_ = baseURL;
    Platform::log("Loading HTML: " + html);
    reportLoaded();
}

void HeadlessWebViewEngine::evaluateJavaScript(const std::string&,
                                               JavaScriptCompletion completion) {
    Platform::MainLoop::post([completion = std::move(completion)] {
        // Callers may pass no completion. Others get no value and an error text, so code waiting
        // for a script's answer is not left hanging.
        if (completion)
            completion(std::nullopt, "scripts do not run without a display");
    });
}

void HeadlessWebViewEngine::reportLoaded() {
    Platform::View* webView = webView_.get();
    Platform::MainLoop::post([webView] {
        auto& center = Platform::NotificationCenter::defaultCenter();
        // The reset goes out before the load notification, so observers drop the old page's state
        // before they handle the new page. Both name the headless view as the sender.
        center.post(TEVPluginResetNotification, webView);
        center.post(TEVPageDidLoadNotification, webView);
    });
}
