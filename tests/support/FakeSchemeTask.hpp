#pragma once

#include "Platform/SchemeTask.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

// A scheme task for one URL that records its answer instead of sending it.
class FakeSchemeTask : public Platform::SchemeTask {
public:
    static std::shared_ptr<FakeSchemeTask> make(std::string url, std::string method = "GET");

    std::optional<Platform::URL> requestURL() const override;
    std::string method() const override { return method_; }
    std::optional<std::string> requestHeader(std::string_view name) const override;
    const Platform::View* webView() const override { return requestingView; }

    // The value of a header of the recorded response (names compared without letter case).
    std::optional<std::string> responseHeader(std::string_view name) const;
    // The recorded body as text, read from disk for a file body.
    std::string bodyText() const;

    std::map<std::string, std::string> requestHeaders; // lower-case names
    const Platform::View* requestingView = nullptr;
    std::optional<Platform::SchemeResponse> response;
    std::optional<std::string> failure;

protected:
    FakeSchemeTask(std::string url, std::string method)
        : url_(std::move(url)), method_(std::move(method)) {}

    void answer(Platform::SchemeResponse&& answered) override { response = std::move(answered); }
    void answerFailure(std::string_view message) override { failure = std::string(message); }

private:
    std::string url_;
    std::string method_;
};
