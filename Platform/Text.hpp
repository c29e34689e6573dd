#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Platform {

// Full Unicode lower-casing (configuration keys, service names, timer names are compared
// without regard to letter case). Text that is not valid UTF-8 is lower-cased byte by byte.
std::string lowercased(std::string_view text);

bool contains(std::string_view text, std::string_view part);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
// NUL bytes are characters like any other and stay.
std::string validUTF8(std::string_view text);

} // namespace Platform

namespace Platform {

// Hash for unordered maps keyed by std::string that are searched with string views.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace Platform

namespace Platform {

// Percent-encodes every character that may not stand in a URL path as it is.
std::string percentEncodedForPath(std::string_view text);

// Escapes &, <, >, ' and " so the text shows as written inside HTML.
std::string escapedForHTML(std::string_view text);

} // namespace Platform

namespace Platform {

// Percent-encodes the text for the value of a query parameter: what may not stand in a query,
// and '&', '+', '=' and '#', which would end or change the value.
std::string percentEncodedForQueryValue(std::string_view text);

} // namespace Platform
