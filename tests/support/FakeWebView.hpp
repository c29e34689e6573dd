#pragma once

#include "Platform/HeadlessView.hpp"
#include "Platform/WebView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A web view without a web engine: it records what it is asked to load and evaluate, and answers
// scripts through a replaceable responder, later on the main loop, as a real web view does.
// Its view state is a HeadlessView's.
class FakeWebView : public Platform::HeadlessView, public Platform::WebView {
public:
    struct ScriptAnswer {
        std::optional<Platform::JsonValue> result;
        std::optional<std::string> error;
    };
    using Responder = std::function<ScriptAnswer(const std::string& script)>;

    struct LoadedHTML {
        std::string html;
        std::optional<Platform::URL> baseURL;
    };

    explicit FakeWebView(Platform::Size size = {});

    void setDelegate(Platform::WebViewDelegate* delegate) override { delegate_ = delegate; }
    // Loading a request makes its URL the current one.
    void loadRequest(const Platform::URLRequest& request) override;
    void loadHTML(const std::string& html, const std::optional<Platform::URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    std::optional<Platform::URL> url() const override { return currentURL; }
    std::optional<std::string> title() const override { return currentTitle; }
    void reload() override { ++reloadCount; }
    void setAllowsBackForwardNavigationGestures(bool allowed) override {
        allowsBackForwardNavigationGestures = allowed;
    }
    // A new FakeWebView of the same size with the same responder.
    std::unique_ptr<Platform::WebView> createRelatedWebView() override;
    // Records the file and answers that nothing was saved, later on the main loop.
    void saveSnapshot(const std::filesystem::path& file,
                      std::function<void(bool saved)> done) override;

    Platform::WebViewDelegate* delegate() const { return delegate_; }
    // Expires when this view is destroyed.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // Without a responder every script evaluates to no value and no error.
    Responder responder;
    std::optional<Platform::URL> currentURL;
    std::optional<std::string> currentTitle;
    std::vector<Platform::URLRequest> loadedRequests;
    std::vector<LoadedHTML> loadedHTML;
    std::vector<std::string> evaluatedScripts;
    int reloadCount = 0;
    bool allowsBackForwardNavigationGestures = false;
    int relatedWebViewsCreated = 0;
    std::vector<std::filesystem::path> snapshots;

private:
    Platform::WebViewDelegate* delegate_ = nullptr;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};
