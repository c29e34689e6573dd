/*
 * Turns raw fuzzer bytes into typed values and supplies the yardsticks that results are held
 * against. A FuzzInput keeps one offset that its reads only move forward, so the order of calls
 * decides which bytes become what; arbitraryValue recurses over that same cursor to build nested
 * values. asWritten then predicts how such a value looks once written as JSON and parsed again.
 * For script text, scriptProblem scans the whole for its shape while stringLiteralAt decodes a
 * single literal, so the two complement each other. A property that does not hold ends in fail,
 * which aborts.
 */
#include "FuzzSupport.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <vector>

namespace FuzzSupport {

void prepare() {
    // The initialiser of a function-local static runs on the first call only, so later inputs pay
    // just for the check.
    static const bool prepared = [] {
        Platform::Logger::setSink([](std::string_view) {});
        // This call replaces the whole mask, so GLib's own fatal levels are passed again beside
        // the criticals.
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
        return true;
    }();
    (void)prepared;
}

void fail(std::string_view what, std::string_view detail) {
    // The cut at 2000 bytes can split a character; cleaning after the cut replaces the broken tail
    // as well.
    const std::string shown = Platform::validUTF8(detail.substr(0, 2000));
    std::fprintf(stderr, "\nPROPERTY FAILED: %.*s\n%s%s\n", static_cast<int>(what.size()),
                 what.data(), shown.c_str(), detail.size() > 2000 ? " [...]" : "");
    std::abort();
}

// ---- FuzzInput ----

std::uint8_t FuzzInput::byte() {
    return offset_ < size_ ? data_[offset_++] : 0;
}

std::optional<std::uint8_t> FuzzInput::peek() const {
    if (offset_ == size_)
        return std::nullopt;
    return data_[offset_];
}

// A bound of 0 takes no byte from the input; otherwise one is taken, and with bound 9 the byte 25
// gives 25 % 10 = 5.
std::size_t FuzzInput::small(std::size_t bound) {
    return bound == 0 ? 0 : byte() % (bound + 1);
}

std::string FuzzInput::text() {
    // The length byte is taken before what is left is measured: as two arguments of one call
    // their order would be the compiler's choice.
    const std::size_t wanted = byte();
    // A length byte of 200 with 5 bytes left gives those 5, so the offset never passes the size.
    const std::size_t length = std::min(wanted, size_ - offset_);
    std::string result(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return result;
}

std::string FuzzInput::line() {
    const std::uint8_t* start = data_ + offset_;
    const auto* newline =
        static_cast<const std::uint8_t*>(std::memchr(start, '\n', size_ - offset_));
    const std::size_t length =
        newline ? static_cast<std::size_t>(newline - start) : size_ - offset_;
    // The newline is consumed though not returned: "ab\ncd" gives "ab" and moves on 3 bytes, so
    // the next read starts at "cd".
    offset_ += length + (newline ? 1 : 0);
    return std::string(reinterpret_cast<const char*>(start), length);
}

std::string FuzzInput::rest() {
    std::string result(reinterpret_cast<const char*>(data_ + offset_), size_ - offset_);
    offset_ = size_;
    return result;
}

// ---- values ----

namespace {

Platform::JsonValue valueAt(FuzzInput& input, std::size_t depth) {
    using Platform::JsonValue;
    const std::uint8_t kind = input.byte();
    switch (kind) {
    case 'n':
        return nullptr;
    case 't':
        return true;
    case 'f':
        return false;
    case 'i':
        return input.raw<std::int64_t>();
    case 'u':
        return input.raw<std::uint64_t>();
    case 'd':
        return input.raw<double>();
    case 's':
        return input.text();
    case 'b': {
        const std::string bytes = input.text();
        return Platform::bytesValue(Platform::Bytes(bytes.begin(), bytes.end()));
    }
    case '[': {
        JsonValue array = JsonValue::array();
        // Each round takes at least one byte and peek gives none at the end, so the loop finishes
        // on any input. The depth test bounds the recursion: at the limit a container is still
        // made, but stays empty.
        while (depth < kMaxValueDepth && input.peek() && *input.peek() != ']')
            array.push_back(valueAt(input, depth + 1));
        input.byte(); // the ']'
        return array;
    }
    case '{': {
        JsonValue object = JsonValue::object();
        while (depth < kMaxValueDepth && input.peek() && *input.peek() != '}') {
            // The key needs its own statement: in an assignment the right side is evaluated first,
            // so reading the key inside the brackets would take the value's bytes before the
            // key's. A repeated key overwrites the earlier member.
            std::string key = input.text();
            object[key] = valueAt(input, depth + 1);
        }
        input.byte(); // the '}'
        return object;
    }
    default:
        return kind;
    }
}

} // namespace

Platform::JsonValue arbitraryValue(FuzzInput& input) {
    return valueAt(input, 0);
}

Platform::JsonValue asWritten(const Platform::JsonValue& value) {
    using Platform::JsonValue;
    switch (value.type()) {
    case JsonValue::value_t::binary:
        return JsonValue{{"TEVType", "ArrayBuffer"},
                         {"data", Platform::Base64::encode(value.get_binary())}};
    case JsonValue::value_t::number_float:
        // JSON has no spelling for NaN or the infinities; a default-made value is null.
        return std::isfinite(value.get<double>()) ? value : JsonValue();
    case JsonValue::value_t::string:
        return Platform::validUTF8(value.get_ref<const std::string&>());
    case JsonValue::value_t::array: {
        JsonValue array = JsonValue::array();
        for (const auto& element : value)
            array.push_back(asWritten(element));
        return array;
    }
    case JsonValue::value_t::object: {
        // Keys that differ only in bad bytes become one key, as JSON.parse would read them.
        JsonValue object = JsonValue::object();
        for (const auto& [key, member] : value.items())
            object[Platform::validUTF8(key)] = asWritten(member);
        return object;
    }
    default:
        return value;
    }
}

bool allTextIsUTF8(const Platform::JsonValue& value) {
    // Text is UTF-8 exactly when replacing bad bytes changes nothing.
    const auto isUTF8 = [](const std::string& text) { return Platform::validUTF8(text) == text; };
    if (value.is_string())
        return isUTF8(value.get_ref<const std::string&>());
    if (value.is_object())
        for (const auto& [key, member] : value.items())
            if (!isUTF8(key) || !allTextIsUTF8(member))
                return false;
    if (value.is_array())
        for (const auto& element : value)
            if (!allTextIsUTF8(element))
                return false;
    return true;
}

// ---- script text ----

std::optional<std::string> scriptProblem(std::string_view script) {
    // This must come before the byte scan: in valid UTF-8 the bytes of a longer character are all
    // 0x80 or above, so none can pass for a quote or bracket below.
    if (!g_utf8_validate_len(script.data(), script.size(), nullptr))
        return "not UTF-8 (or a raw NUL)";
    std::vector<char> open;
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const auto c = static_cast<unsigned char>(script[i]);
        if (c < 0x20)
            return "a raw control character at byte " + std::to_string(i);
        // The two characters are E2 80 A8 and E2 80 A9; masking with 0xFE drops the last bit, so
        // both compare equal to 0xA8.
        if (c == 0xE2 && i + 2 < script.size() &&
            static_cast<unsigned char>(script[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(script[i + 2]) & 0xFE) == 0xA8)
            return "a raw U+2028 or U+2029 at byte " + std::to_string(i);
        if (quote) {
            if (c == '\\')
                ++i; // whatever follows is escaped; \u's digits are plain characters
            else if (c == static_cast<unsigned char>(quote))
                quote = 0;
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            quote = static_cast<char>(c);
            break;
        case '(':
        case '[':
        case '{':
            open.push_back(static_cast<char>(c));
            break;
        case ')':
        case ']':
        case '}': {
            const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
            // Only the innermost open bracket may close: "([)]" is refused at byte 2, where '[' is
            // on top of the stack.
            if (open.empty() || open.back() != opener)
                return "an unpaired '" + std::string(1, static_cast<char>(c)) + "' at byte " +
                       std::to_string(i);
            open.pop_back();
            break;
        }
        default:
            break;
        }
    }
    if (quote)
        return "a string literal left open";
    if (!open.empty())
        return "brackets left open";
    return std::nullopt;
}

namespace {

// Reads the first four characters and ignores what follows: "00e9" gives 14 * 16 + 9 = 233.
std::optional<unsigned> hexDigits(std::string_view text) {
    if (text.size() < 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text.substr(0, 4)) {
        const int digit = g_ascii_xdigit_value(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

void appendCodePoint(std::string& out, gunichar c) {
    // GLib asks for room for six bytes and writes no terminator, so the returned length decides
    // what is appended.
    char buffer[6];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

} // namespace

std::optional<std::pair<std::string, std::size_t>> stringLiteralAt(std::string_view text) {
    if (text.empty() || (text[0] != '"' && text[0] != '\''))
        return std::nullopt;
    const char quote = text[0];
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // The length counts both quotes: for 'ab') the value is ab and the length 4. Comparing it
        // with the size of the text tells a caller whether anything follows the literal.
        if (c == quote)
            return std::pair{std::move(value), i + 1};
        if (c != '\\') {
            value.push_back(c);
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '"':
        case '\'':
        case '\\':
        case '/':
            value.push_back(text[i]);
            break;
        case 'b':
            value.push_back('\b');
            break;
        case 'f':
            value.push_back('\f');
            break;
        case 'n':
            value.push_back('\n');
            break;
        case 'r':
            value.push_back('\r');
            break;
        case 't':
            value.push_back('\t');
            break;
        case 'u': {
            const auto unit = hexDigits(text.substr(i + 1));
            if (!unit)
                return std::nullopt;
            // Stops on the last digit, since the loop's own step moves past it.
            i += 4;
            gunichar c = *unit;
            // A low surrogate is only valid as the second half of a pair, which is consumed below.
            if (c >= 0xDC00 && c <= 0xDFFF)
                return std::nullopt;
            if (c >= 0xD800 && c <= 0xDBFF) {
                const auto low = text.substr(i + 1).starts_with("\\u")
                                     ? hexDigits(text.substr(i + 3))
                                     : std::nullopt;
                if (!low || *low < 0xDC00 || *low > 0xDFFF)
                    return std::nullopt;
                c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                // Skips the second escape: a backslash, the u and four digits.
                i += 6;
            }
            appendCodePoint(value, c);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---- folders ----

TemporaryFolder::TemporaryFolder() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("tevara-fuzz-XXXXXX", &error);
    // fail does not return, so the path below is never built from null.
    if (!made)
        fail("could not make a temporary folder", error ? error->message : "");
    path_ = made;
    g_free(made);
}

TemporaryFolder::~TemporaryFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor. Symbolic
    // links are removed themselves, not followed, so what they point to outside the folder stays.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

} // namespace FuzzSupport
