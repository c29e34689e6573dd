/*
 * Records loads and scripts, and answers each script through the responder on a later turn of the
 * main loop. Loading a request also changes the current URL, while loading HTML leaves it alone
 * and drops the base URL.
 */
#include "FakeWebViewEngine.hpp"

#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "TEVPluginNotifications.hpp"

FakeWebViewEngine::FakeWebViewEngine(Platform::Rect frame)
    : TEVPlugin(nullptr), webView_(std::make_unique<Platform::HeadlessView>(frame.size())) {}

void FakeWebViewEngine::loadRequest(const Platform::URLRequest& request) {
    loadedRequests.push_back(request);
    currentURL = request.url;
}

void FakeWebViewEngine::loadHTMLString(const std::string& html,
                                       const std::optional<Platform::URL>&) {
    loadedHTML.push_back(html);
}

void FakeWebViewEngine::evaluateJavaScript(const std::string& script,
                                           JavaScriptCompletion completion) {
    evaluatedScripts.push_back(script);
    std::optional<Platform::JsonValue> result = responder ? responder(script) : std::nullopt;
    Platform::MainLoop::post([completion = std::move(completion), result = std::move(result)] {
        if (completion)
            completion(result, std::nullopt);
    });
}

void FakeWebViewEngine::finishLoad() {
    auto& center = Platform::NotificationCenter::defaultCenter();
    // The reset goes out before the page-loaded notification, both with the view that
    // engineWebView() returns as their object, so observers can tell which engine they concern.
    center.post(TEVPluginResetNotification, webView_.get());
    center.post(TEVPageDidLoadNotification, webView_.get());
}
