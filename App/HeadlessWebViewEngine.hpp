#pragma once

#include "Platform/HeadlessView.hpp"
#include "TEVPlugin.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <memory>

// The engine of a run without a display: it logs each page it is asked to load and reports the
// load as finished, so the host goes through its whole start-up. It runs no script.
class HeadlessWebViewEngine : public TEVPlugin, public TEVWebViewEngineProtocol {
public:
    explicit HeadlessWebViewEngine(Platform::Rect frame);

    void loadRequest(const Platform::URLRequest& request) override;
    void loadHTMLString(const std::string& html,
                        const std::optional<Platform::URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    std::optional<Platform::URL> URL() const override { return url_; }
    bool canLoadRequest(const Platform::URLRequest&) const override { return true; }
    void updateWithInfo(const Platform::JsonValue&) override {}
    Platform::View* engineWebView() const override { return webView_.get(); }

private:
    void reportLoaded();

    std::unique_ptr<Platform::HeadlessView> webView_;
    std::optional<Platform::URL> url_;
};
