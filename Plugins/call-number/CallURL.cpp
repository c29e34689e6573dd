/*
 * Builds a tel: URL in one pass over the bytes, refusing characters that would split it and
 * escaping those that cannot stand in it, then has the URL parser confirm the result.
 */
#include "CallURL.hpp"

#include "Platform/URL.hpp"

namespace {

constexpr std::string_view telPrefix = "tel:";

bool standsInURL(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

bool changesURL(char c) {
    return c == '?' || c == '#' || c == '/' || c == '\\';
}

} // namespace

std::optional<std::string> callURLFor(std::string_view number) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(number.size() + telPrefix.size());
    for (const char c : number) {
        if (changesURL(c))
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(c);
        if (standsInURL(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // The high four bits come first: a space, 0x20, becomes "%20".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    // ':' is never escaped, so a prefix in the input is still recognizable here.
    if (!encoded.starts_with(telPrefix))
        encoded.insert(0, telPrefix);
    if (encoded.size() == telPrefix.size() || !Platform::URL::parse(encoded))
        return std::nullopt;
    return encoded;
}
