/*
 * Records each load, script and snapshot request at once, while completions wait for a later turn
 * of the main loop. Code under test therefore cannot rely on an answer before its own call
 * returns.
 */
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
    // The responder runs inside this call, so it sees the test's state as of now, not as of the
    // delivery.
    ScriptAnswer answer = responder ? responder(script) : ScriptAnswer{};
    // The answer is computed now but delivered later, and without a reference to this view.
    Platform::MainLoop::post([completion = std::move(completion), answer = std::move(answer)] {
        if (completion)
            completion(answer.result, answer.error);
    });
}

void FakeWebView::saveSnapshot(const std::filesystem::path& file,
                               std::function<void(bool saved)> done) {
    snapshots.push_back(file);
    Platform::MainLoop::post([done = std::move(done)] {
        if (done)
            done(false);
    });
}

std::unique_ptr<Platform::WebView> FakeWebView::createRelatedWebView() {
    ++relatedWebViewsCreated;
    auto related = std::make_unique<FakeWebView>(size());
    // The responder is copied, so replacing it on this view later does not affect the related one.
    related->responder = responder;
    return related;
}
