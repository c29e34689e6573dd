#pragma once

#include "Platform/Json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The two kinds of call an OAuth client makes to its server, over the process's HTTP engine.
namespace OAuthHttp {

using Form = std::vector<std::pair<std::string, std::string>>;

// What came back: the status and the body read as JSON (null when it is not JSON), or, when no
// answer came at all, the transport's failure.
struct Answer {
    long status = 0;
    Platform::JsonValue body;
    std::optional<std::string> failure;
};

// POSTs the fields as application/x-www-form-urlencoded; `done` runs on the main thread.
void postForm(const std::string& url, const Form& fields, std::function<void(Answer)> done);

// "a=1&b=x%20y": every byte outside the unreserved set escaped.
std::string encodeForm(const Form& fields);

// An endpoint the client may send tokens and codes to: https, or http to this machine only
// (127.0.0.1, ::1, localhost), as loopback servers under test are.
bool isAcceptableEndpoint(const std::string& url);

} // namespace OAuthHttp
