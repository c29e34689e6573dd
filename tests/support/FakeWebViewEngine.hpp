#pragma once

#include "Platform/HeadlessView.hpp"
#include "TEVPlugin.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <functional>
#include <string>
#include <vector>

// A web view engine without a web view: it records what the host loads and evaluates, answers
// scripts through a replaceable responder (asynchronously, on the main loop, like a real
// engine), and posts the page notifications when a test says the page finished loading.
class FakeWebViewEngine : public TEVPlugin, public TEVWebViewEngineProtocol {
public:
    using Responder = std::function<std::optional<Platform::JsonValue>(const std::string& script)>;

    explicit FakeWebViewEngine(Platform::Rect frame);

    void loadRequest(const Platform::URLRequest& request) override;
    void loadHTMLString(const std::string& html,
                        const std::optional<Platform::URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    std::optional<Platform::URL> URL() const override { return currentURL; }
    bool canLoadRequest(const Platform::URLRequest&) const override { return acceptsRequests; }
    void updateWithInfo(const Platform::JsonValue&) override {}
    Platform::View* engineWebView() const override { return webView_.get(); }

    // Posts the reset and page-loaded notifications, as a page that finished loading does.
    void finishLoad();

    bool acceptsRequests = true;
    Responder responder;
    std::optional<Platform::URL> currentURL;
    std::vector<Platform::URLRequest> loadedRequests;
    std::vector<std::string> loadedHTML;
    std::vector<std::string> evaluatedScripts;

private:
    std::unique_ptr<Platform::HeadlessView> webView_;
};

// An engine that refuses every request, so the host falls back to the default engine.
class RefusingWebViewEngine : public FakeWebViewEngine {
public:
    explicit RefusingWebViewEngine(Platform::Rect frame) : FakeWebViewEngine(frame) {
        acceptsRequests = false;
    }
};

// A plugin registered where an engine is expected; it is not one.
class NotAnEngine : public TEVPlugin {
public:
    explicit NotAnEngine(Platform::Rect) : TEVPlugin(nullptr) {}
};
