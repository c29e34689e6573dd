#pragma once

// The end-to-end tests' web browser (TEVARA_E2E_BROWSER=follow): http URLs the app opens are
// fetched as a browser would, following redirects, so a sign-in's consent page on a loopback
// server sends its answer back to the app. What the last page answered is logged (not the URLs:
// a consent answer holds a code).
#include "Platform/HttpEngine.hpp"
#include "Platform/Log.hpp"
#include "Platform/URL.hpp"

inline void e2eBrowserOpen(const Platform::URL& url) {
    Platform::HttpRequest request;
    request.url = url.absoluteString();
    request.onComplete = [](Platform::HttpResult result) {
        Platform::log(result.response ? Platform::format("E2E browser page %ld",
                                                         result.response->status)
                                      : "E2E browser failed: " + result.errorText);
    };
    Platform::HttpEngine::shared().start(std::move(request));
}
