/*
 * Keeps the process's one factory in a function-local static; replacing it drops this slot's share
 * of the old one, and current() returns a pointer that does not extend its life.
 */
#include "WebView.hpp"

namespace Platform {

namespace {
std::shared_ptr<WebViewFactory>& installedFactory() {
    static std::shared_ptr<WebViewFactory> factory;
    return factory;
}
} // namespace

WebViewFactory* WebViewFactory::current() {
    return installedFactory().get();
}

void WebViewFactory::setCurrent(std::shared_ptr<WebViewFactory> factory) {
    installedFactory() = std::move(factory);
}

} // namespace Platform
