#pragma once

#include "Platform/SchemeTask.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// What the app's small loopback servers read of a request from another local process: the
// request line and the header fields.
struct HttpRequestHead {
    std::string method;
    std::string target;
    // Names as written, values without the blanks around them, in order.
    HTTPHeaders fields;

    // The value of the last field of that name, compared without regard to case.
    std::optional<std::string> field(std::string_view name) const;
};

// A head up to its closing blank line (left out). None when the request line is not a method,
// a target and a version between single spaces, when a field line has no name before its colon
// or blanks in its name, or when a control character other than a tab appears anywhere: a head
// another reader could split differently is refused rather than guessed at.
std::optional<HttpRequestHead> parseRequestHead(std::string_view head);

} // namespace Platform
