/*
 * Splits the head of an HTTP request into method, target and header fields, refusing whatever does
 * not fit instead of repairing it. The request line is checked first, then the field lines are
 * walked one CRLF at a time, and the first bad line ends the parse with no result. The strings are
 * copied out of the input, so later lookups by name do not depend on the caller's buffer.
 */
#include "Platform/HttpRequestHead.hpp"

#include "Platform/Text.hpp"

#include <algorithm>

namespace Platform {

namespace {

bool isControl(char c) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20 and
    // count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// A method, target, version or field name: some text, no blank, no control character.
bool isWord(std::string_view text) {
    return !text.empty() && std::ranges::none_of(text, [](char c) {
        return c == ' ' || c == '\t' || isControl(c);
    });
}

std::string_view withoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<std::string> HttpRequestHead::field(std::string_view name) const {
    const std::string wanted = lowercased(name);
    // Walked backwards so that the last of several equal names wins.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (lowercased(it->first) == wanted)
            return it->second;
    return std::nullopt;
}

std::optional<HttpRequestHead> parseRequestHead(std::string_view head) {
    // Lines end at CRLF only; a lone CR or LF is a control character inside a line.
    const auto lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    // A missing first space is passed on as npos, since npos + 1 would wrap to 0 and search from
    // the start.
    const auto secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos)
        return std::nullopt;
    HttpRequestHead parsed{std::string(line.substr(0, firstSpace)),
                           std::string(line.substr(firstSpace + 1, secondSpace - firstSpace - 1)),
                           {}};
    // The version is checked but not stored. A third space lands in it and a double space leaves
    // the target empty, so both are refused here.
    if (!isWord(parsed.method) || !isWord(parsed.target) || !isWord(line.substr(secondSpace + 1)))
        return std::nullopt;
    for (auto start = lineEnd; start != std::string_view::npos;) {
        start += 2;
        const auto end = head.find("\r\n", start);
        // On the last line `end` is npos, and substr clips the oversized count to what is left. A
        // head that still ends in CRLF gives an empty line here, which has no colon and is
        // refused.
        const std::string_view fieldLine = head.substr(start, end - std::min(end, start));
        const auto colon = fieldLine.find(':');
        if (colon == std::string_view::npos || !isWord(fieldLine.substr(0, colon)))
            return std::nullopt;
        const std::string_view value = fieldLine.substr(colon + 1);
        if (std::ranges::any_of(value, isControl))
            return std::nullopt;
        parsed.fields.emplace_back(fieldLine.substr(0, colon), withoutBlanks(value));
        start = end;
    }
    return parsed;
}

} // namespace Platform
