#include "FakeWebView.hpp"

#include "Platform/MainLoop.hpp"

FakeWebView::FakeWebView(Platform::Size size) : HeadlessView(size) {}

void FakeWebView::loadRequest(const Platform::URLRequest& request) {
    loadedRequests.push_back(request);
    currentURL = request.url;
}

void FakeWebView::loadHTML(const std::string& html, const std::optional<Platform::URL>& baseURL) {
    loadedHTML.push_back({html, baseURL});
}

void FakeWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    evaluatedScripts.push_back(script);
    ScriptAnswer answer = responder ? responder(script) : ScriptAnswer{};
    // The answer is computed now but delivered later, and without a reference to this view.
    Platform::MainLoop::post([completion = std::move(completion), answer = std::move(answer)] {
        if (completion)
            completion(answer.result, answer.error);
    });
}

std::unique_ptr<Platform::WebView> FakeWebView::createRelatedWebView() {
    ++relatedWebViewsCreated;
    auto related = std::make_unique<FakeWebView>(size());
    related->responder = responder;
    return related;
}
