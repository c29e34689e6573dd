// Request heads as the app's loopback servers (the media server and the sign-in redirect
// listener) read them from any local process, and the query of a redirect's target.
//
// Input: what a client sends; like the servers, the target reads it up to the first blank line.
//
// Properties: a head is taken exactly when each of its lines splits one way only (a request
// line of three words between single spaces, fields with a name before the colon), and then it
// holds exactly those words and fields, values without their blanks, with lookups finding the
// last field of a name in any case; the decoded query holds no NUL and encodes back to itself.

#include "FuzzSupport.hpp"
#include "Platform/HttpRequestHead.hpp"
#include "Platform/LoopbackRedirectListener.hpp"

#include <algorithm>
#include <glib.h>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    parts.push_back(text);
    return parts;
}

bool hasControl(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        return c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == '\x7f');
    });
}

bool isWord(std::string_view text) {
    return !text.empty() && !hasControl(text) && text.find_first_of(" \t") == std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The head as a reader that takes only the plain form would split it; none when it would not.
std::optional<Platform::HttpRequestHead> plainReading(std::string_view head) {
    const auto lines = split(head, "\r\n");
    const auto words = split(lines[0], " ");
    if (words.size() != 3 || !std::ranges::all_of(words, isWord))
        return std::nullopt;
    Platform::HttpRequestHead reading{std::string(words[0]), std::string(words[1]), {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos || !isWord(lines[i].substr(0, colon)) ||
            hasControl(lines[i].substr(colon + 1)))
            return std::nullopt;
        reading.fields.emplace_back(lines[i].substr(0, colon), trimmed(lines[i].substr(colon + 1)));
    }
    return reading;
}

// Each lookup reads every field, so a few names are enough.
constexpr std::size_t kLookups = 8;

void checkLookups(const Platform::HttpRequestHead& head, std::string_view text) {
    for (std::size_t i = 0; i < std::min(kLookups, head.fields.size()); ++i) {
        const std::string& name = head.fields[i].first;
        std::optional<std::string> last;
        for (const auto& [other, value] : head.fields)
            if (g_ascii_strcasecmp(other.c_str(), name.c_str()) == 0)
                last = value;
        std::string shouted = name;
        std::ranges::transform(shouted, shouted.begin(), g_ascii_toupper);
        FuzzSupport::check(head.field(name) == last && head.field(shouted) == last,
                           "a field lookup does not find the last field of its name", text);
    }
}

std::string escaped(const std::string& text) {
    char* escapedText = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

void checkQuery(const std::string& query) {
    using Platform::LoopbackRedirectListener;
    const auto parameters = LoopbackRedirectListener::parseQuery(query);
    std::string encoded;
    for (const auto& [name, value] : parameters) {
        FuzzSupport::check(name.find('\0') == std::string::npos &&
                               value.find('\0') == std::string::npos,
                           "a decoded query parameter holds a NUL", query);
        encoded += (encoded.empty() ? "" : "&") + escaped(name) + "=" + escaped(value);
    }
    FuzzSupport::check(LoopbackRedirectListener::parseQuery(encoded) == parameters,
                       "a query's parameters do not encode back to themselves", query);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    const std::string_view sent(reinterpret_cast<const char*>(data), size);
    const std::string_view text = sent.substr(0, sent.find("\r\n\r\n"));
    const auto head = Platform::parseRequestHead(text);
    const auto expected = plainReading(text);
    FuzzSupport::check(head.has_value() == expected.has_value(),
                       head ? "a head that splits more than one way was taken"
                            : "a plain head was refused",
                       text);
    if (!head)
        return 0;
    FuzzSupport::check(head->method == expected->method && head->target == expected->target &&
                           head->fields == expected->fields,
                       "a head was read otherwise than it splits", text);
    checkLookups(*head, text);
    if (const auto question = head->target.find('?'); question != std::string::npos)
        checkQuery(head->target.substr(question + 1));
    return 0;
}
