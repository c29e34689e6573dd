/*
 * Checks request header fields before they are sent, looks up response fields, and supplies sink
 * steps that report no failure, so a sink has to implement only `write`.
 */
#include "Platform/HttpRequest.hpp"

#include <strings.h>

namespace Platform {

std::optional<std::string> invalidHeaderReason(std::string_view name, std::string_view value) {
    const auto breaks = [](std::string_view text) {
        // The explicit length keeps the NUL in the set; a plain literal would end before it.
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (name.empty())
        return "A header needs a name";
    // Comes before the messages that quote the name whole; here "A\r\nB" is quoted as "A".
    if (breaks(name))
        return "The header name \"" + std::string(name.substr(0, name.find_first_of("\r\n"))) +
               "\" holds a line break or NUL";
    if (name.find_first_of(": \t") != std::string_view::npos)
        return "The header name \"" + std::string(name) + "\" holds a colon or a space";
    if (breaks(value))
        // The value itself stays out of the text: it may be a secret.
        return "The value of the header \"" + std::string(name) + "\" holds a line break or NUL";
    return std::nullopt;
}

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    // Without the size check, looking up "Content" would match "Content-Type", as only the name's
    // length is compared.
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

std::optional<HttpSinkFailure> HttpBodySink::begin(const HttpResponseHead&) {
    return std::nullopt;
}

std::optional<HttpSinkFailure> HttpBodySink::finish() {
    return std::nullopt;
}

} // namespace Platform
