#include "ResponseText.hpp"

#include <algorithm>
#include <array>
#include <glib.h>

namespace ResponseText {

namespace {

// The candidates as iconv names them, in the order they are tried.
constexpr std::array<const char*, 6> candidates{"UTF-8",      "WINDOWS-1252", "ISO-8859-1",
                                                "ISO-8859-2", "ASCII",        "UTF-16"};

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_toupper(c)); });
    return result;
}

// The candidate an IANA charset name stands for; "" when the system knows the name but it is
// none of the candidates; none when the system does not know it.
std::optional<std::string> candidateFor(const std::string& charset) {
    const std::string name = upper(charset);
    if (name == "UTF8" || name == "UTF-8")
        return "UTF-8";
    if (name == "CP1252" || name == "WINDOWS-1252" || name == "X-CP1252")
        return "WINDOWS-1252";
    if (name == "LATIN1" || name == "ISO-8859-1" || name == "ISO8859-1" || name == "ISO_8859-1" ||
        name == "L1")
        return "ISO-8859-1";
    if (name == "LATIN2" || name == "ISO-8859-2" || name == "ISO8859-2" || name == "ISO_8859-2" ||
        name == "L2")
        return "ISO-8859-2";
    if (name == "US-ASCII" || name == "ASCII" || name == "ANSI_X3.4-1968")
        return "ASCII";
    if (name == "UTF-16" || name == "UTF16")
        return "UTF-16";
    // Known to iconv but none of ours.
    GIConv probe = g_iconv_open("UTF-8", name.c_str());
    if (probe == reinterpret_cast<GIConv>(-1))
        return std::nullopt;
    g_iconv_close(probe);
    return "";
}

std::optional<std::string> decodeWith(const Platform::Bytes& body, const std::string& candidate) {
    if (body.empty()) // no bytes to convert, and no pointer GLib would take for them
        return std::string();
    const auto* data = reinterpret_cast<const gchar*>(body.data());
    gssize length = static_cast<gssize>(body.size());
    if (candidate == "UTF-8") {
        if (!g_utf8_validate(data, length, nullptr))
            return std::nullopt;
        return std::string(data, body.size());
    }
    std::string from = candidate;
    if (candidate == "UTF-16") {
        // A mark says the order and is no text; without one, the network's order, big-endian.
        const bool little = body.size() >= 2 && body[0] == 0xFF && body[1] == 0xFE;
        const bool big = body.size() >= 2 && body[0] == 0xFE && body[1] == 0xFF;
        from = little ? "UTF-16LE" : "UTF-16BE";
        if (little || big) {
            data += 2;
            length -= 2;
        }
    }
    gsize written = 0;
    gchar* text = g_convert(data, length, "UTF-8", from.c_str(), nullptr, &written, nullptr);
    if (!text)
        return std::nullopt;
    std::string result(text, written);
    g_free(text);
    return result;
}

} // namespace

std::optional<std::string> charsetOf(std::string_view contentType) {
    const std::string lower = [&] {
        std::string text(contentType);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        return text;
    }();
    const size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return std::nullopt;
    std::string value(contentType.substr(at + 8));
    value = value.substr(0, value.find(';'));
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (value.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> decode(const Platform::Bytes& body,
                                  const std::optional<std::string>& charset) {
    if (charset)
        if (const auto candidate = candidateFor(*charset)) {
            if (candidate->empty())
                return std::nullopt;
            return decodeWith(body, *candidate);
        }
    for (const char* candidate : candidates)
        if (auto text = decodeWith(body, candidate))
            return text;
    return std::nullopt;
}

} // namespace ResponseText
