#pragma once

#include "FakeWebView.hpp"
#include "Platform/WebView.hpp"

#include <memory>
#include <vector>

// Hands out FakeWebViews and records the frame and configuration each was asked for.
class FakeWebViewFactory : public Platform::WebViewFactory {
public:
    struct Creation {
        Platform::Rect frame;
        Platform::WebViewConfiguration configuration;
        // Owned by whoever asked for it; valid until `lifetime` expires.
        FakeWebView* webView = nullptr;
        std::weak_ptr<const void> lifetime;
    };

    std::unique_ptr<Platform::WebView>
    createWebView(Platform::Rect frame,
                  const Platform::WebViewConfiguration& configuration) override;

    const std::vector<Creation>& creations() const { return creations_; }

private:
    std::vector<Creation> creations_;
};

// Makes a new FakeWebViewFactory the current factory while it lives. A replaced factory cannot
// be handed back through the platform's interface, so it expects none installed (as in unit
// tests) and leaves none behind.
class InstalledFakeWebViewFactory {
public:
    InstalledFakeWebViewFactory();
    ~InstalledFakeWebViewFactory();
    InstalledFakeWebViewFactory(const InstalledFakeWebViewFactory&) = delete;
    InstalledFakeWebViewFactory& operator=(const InstalledFakeWebViewFactory&) = delete;

    FakeWebViewFactory& operator*() const { return *factory_; }
    FakeWebViewFactory* operator->() const { return factory_.get(); }

private:
    std::shared_ptr<FakeWebViewFactory> factory_ = std::make_shared<FakeWebViewFactory>();
};
