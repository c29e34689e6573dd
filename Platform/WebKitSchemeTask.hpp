#pragma once

#include "Platform/SchemeTask.hpp"

#include <memory>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace Platform {

// A scheme task over a WebKitGTK URI scheme request. It holds its own reference to the
// request. A task dropped without an answer fails the request, so the page's load never hangs.
// Make it with std::make_shared (see SchemeTask). Main thread only.
class WebKitSchemeTask final : public SchemeTask {
public:
    explicit WebKitSchemeTask(WebKitURISchemeRequest* request);
    ~WebKitSchemeTask() override;

    std::optional<URL> requestURL() const override;
    std::string method() const override;
    std::optional<std::string> requestHeader(std::string_view name) const override;
    const View* webView() const override;

protected:
    void answer(SchemeResponse&& response) override;
    void answerFailure(std::string_view message) override;

private:
    struct Unref {
        void operator()(WebKitURISchemeRequest* request) const;
    };
    std::unique_ptr<WebKitURISchemeRequest, Unref> request_;
};

} // namespace Platform
