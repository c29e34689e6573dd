/*
 * Creates fake views for whoever asks, keeping a plain pointer and a weak lifetime token so that a
 * test can tell whether a view still exists.
 */
#include "FakeWebViewFactory.hpp"

#include <gtest/gtest.h>

std::unique_ptr<Platform::WebView>
FakeWebViewFactory::createWebView(Platform::Rect frame,
                                  const Platform::WebViewConfiguration& configuration) {
    auto webView = std::make_unique<FakeWebView>(frame.size());
    creations_.push_back({frame, configuration, webView.get(), webView->lifetime()});
    return webView;
}

InstalledFakeWebViewFactory::InstalledFakeWebViewFactory() {
    EXPECT_EQ(Platform::WebViewFactory::current(), nullptr)
        << "another web view factory was installed and would be lost";
    Platform::WebViewFactory::setCurrent(factory_);
}

InstalledFakeWebViewFactory::~InstalledFakeWebViewFactory() {
    // Clears the factory only if it is still this one, so one installed in the meantime stays.
    if (Platform::WebViewFactory::current() == factory_.get())
        Platform::WebViewFactory::setCurrent(nullptr);
}
