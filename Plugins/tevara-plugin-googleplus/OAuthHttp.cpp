/*
 * Encodes form fields, posts them through the shared HTTP engine and hands the outcome to a
 * callback as one Answer; a separate check decides which endpoint URLs are acceptable. postForm
 * does not run that check itself, so a caller that needs it must make it first.
 */
#include "OAuthHttp.hpp"

#include "Platform/HttpBodies.hpp"
#include "Platform/HttpEngine.hpp"
#include "Platform/URL.hpp"

#include <glib.h>

namespace OAuthHttp {

namespace {

// Token answers are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kAnswerLimit = 1 << 20;

// GLib allocates the escaped text, so it is copied into a std::string before being freed with
// g_free.
std::string escaped(const std::string& text) {
    char* escapedText = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

} // namespace

std::string encodeForm(const Form& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        // Separators inside a name or value are escaped, so they cannot split a field: {"a",
        // "1&2"} becomes "a=1%262". Fields keep their order, and repeated names are all sent.
        body += escaped(name) + '=' + escaped(value);
    }
    return body;
}

void postForm(const std::string& url, const Form& fields, std::function<void(Answer)> done) {
    const std::string body = encodeForm(fields);
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json"}};
    request.body = std::make_unique<Platform::BytesBodySource>(Platform::Bytes(body.begin(), body.end()));
    auto sink = std::make_unique<Platform::MemoryBodySink>(kAnswerLimit);
    // Taken before the sink is moved into the request, because the completion callback reads the
    // received body through it.
    auto bytes = sink->bytes();
    request.sink = std::move(sink);
    // A code or a token must not follow a redirect to wherever it points.
    request.followRedirects = false;
    request.onComplete = [bytes, done = std::move(done)](Platform::HttpResult result) {
        Answer answer;
        // Either branch calls done once. An HTTP error status with a response is still an answer,
        // so callers must look at status as well as failure.
        if (!result.ok() || !result.response) {
            answer.failure = result.errorText.empty() ? std::string("no answer") : result.errorText;
            done(std::move(answer));
            return;
        }
        answer.status = result.response->status;
        answer.body = Platform::JsonValue::parse(bytes->begin(), bytes->end(), nullptr, false);
        // A discarded value is a parser marker, not JSON, so it is replaced by null before callers
        // see it.
        if (answer.body.is_discarded())
            answer.body = nullptr;
        done(std::move(answer));
    };
    Platform::HttpEngine::shared().start(std::move(request));
}

bool isAcceptableEndpoint(const std::string& url) {
    const auto parsed = Platform::URL::parse(url);
    if (!parsed || parsed->isRelative() || parsed->host().empty())
        return false;
    if (parsed->scheme() == "https")
        return true;
    const auto host = parsed->host();
    return parsed->scheme() == "http" && (host == "127.0.0.1" || host == "::1" || host == "localhost");
}

} // namespace OAuthHttp
