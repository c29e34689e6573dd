#include "TEVJSONSerializing.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <glib.h>
#include <memory>
#include <mutex>
#include <simdjson.h>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

using Platform::JsonValue;

namespace {

constexpr std::size_t kMaxDepth = 512;
// The parser counts a value inside the innermost list or object as a level of its own, so it
// is let through one level further; the reading itself refuses more than kMaxDepth lists and
// objects.
constexpr std::size_t kParserDepth = kMaxDepth + 1;
constexpr std::size_t kExcerptCharacters = 1024;
// Bytes that surely hold more than kExcerptCharacters characters when there are more (at most
// 4 bytes each), with room for a sequence cut off at the end.
constexpr std::size_t kExcerptBytes = 4 * (kExcerptCharacters + 1) + 4;

// ---- string escaping ----

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t anyByteBelow(std::uint64_t word, std::uint8_t limit) {
    return (word - kOnes * limit) & ~word & kHighBits;
}
constexpr std::uint64_t anyByteEqual(std::uint64_t word, std::uint8_t byte) {
    return anyByteBelow(word ^ (kOnes * byte), 1);
}

// Bytes of well-formed text that are not copied as they stand: among the non-ASCII bytes only
// 0xE2 matters (it starts U+2028 and U+2029).
bool needsCare(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c == 0xE2;
}

const unsigned char* nextNeedingCare(const unsigned char* p, const unsigned char* end) {
    // Eight bytes at a time while none of them needs care.
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t flags = anyByteBelow(word, 0x20) | anyByteEqual(word, '"') |
                                    anyByteEqual(word, '\\') | anyByteEqual(word, 0xE2);
        if (flags != 0)
            break;
        p += 8;
    }
    while (p != end && !needsCare(*p))
        ++p;
    return p;
}

void appendControlEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out.append("\\\"");
        return;
    case '\\':
        out.append("\\\\");
        return;
    case '\b':
        out.append("\\b");
        return;
    case '\f':
        out.append("\\f");
        return;
    case '\n':
        out.append("\\n");
        return;
    case '\r':
        out.append("\\r");
        return;
    case '\t':
        out.append("\\t");
        return;
    default:
        static constexpr char hex[] = "0123456789abcdef";
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
}

// Handles the byte at p that needs care and returns the position after what it consumed.
const unsigned char* appendCareful(std::string& out, const unsigned char* p) {
    if (*p < 0x80) {
        appendControlEscape(out, *p);
        return p + 1;
    }
    // 0xE2 in well-formed text: a sequence of three bytes.
    if (p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
        out.append(p[2] == 0xA8 ? "\\u2028" : "\\u2029");
    else
        out.append(reinterpret_cast<const char*>(p), 3);
    return p + 3;
}

void appendQuotedValid(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    out.push_back('"');
    while (true) {
        const unsigned char* run = p;
        p = nextNeedingCare(p, end);
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        p = appendCareful(out, p);
    }
    out.push_back('"');
}

void appendQuoted(std::string& out, std::string_view text) {
    // One fast check up front lets the common case copy text in long runs; the rare text with
    // bad sequences is repaired first.
    if (simdjson::validate_utf8(text.data(), text.size()))
        appendQuotedValid(out, text);
    else
        appendQuotedValid(out, Platform::validUTF8(text));
}

// ---- writing ----

// Where the writer's text goes: into a string, or only counted for an estimate.
class StringSink {
public:
    explicit StringSink(std::string& out, std::size_t limit = SIZE_MAX)
        : out_(out), start_(out.size()), limit_(limit) {}

    void text(std::string_view text) { out_.append(text); }
    void character(char c) { out_.push_back(c); }
    void quoted(std::string_view text) { appendQuoted(out_, text.substr(0, remaining())); }
    void quotedBase64(std::span<const std::uint8_t> bytes) {
        out_.push_back('"');
        Platform::Base64::encodeAppend(out_, bytes.first(std::min(bytes.size(), remaining())));
        out_.push_back('"');
    }
    bool full() const { return remaining() == 0; }

private:
    std::size_t remaining() const {
        const std::size_t written = out_.size() - start_;
        return written >= limit_ ? 0 : limit_ - written;
    }

    std::string& out_;
    std::size_t start_;
    std::size_t limit_;
};

class LengthSink {
public:
    void text(std::string_view text) { length_ += text.size(); }
    void character(char) { ++length_; }
    void quoted(std::string_view text) { length_ += text.size() + 2; }
    void quotedBase64(std::span<const std::uint8_t> bytes) {
        length_ += Platform::Base64::encodedLength(bytes.size()) + 2;
    }
    bool full() const { return false; }
    std::size_t length() const { return length_; }

private:
    std::size_t length_ = 0;
};

// Writes without recursion, so a value nested however deeply cannot exhaust the stack.
template <typename Sink> class JsonWriter {
public:
    // indent 0 writes compact text; otherwise one member per line, like nlohmann's dump.
    JsonWriter(Sink& sink, int indent) : sink_(sink), indent_(indent) {}

    void write(const JsonValue& root) {
        value(root);
        while (!stack_.empty() && !sink_.full()) {
            Frame& frame = stack_.back();
            const JsonValue& container = *frame.container;
            if (frame.next == container.size()) {
                lineBreak(stack_.size() - 1);
                sink_.character(container.is_array() ? ']' : '}');
                stack_.pop_back();
                continue;
            }
            const std::size_t index = frame.next++;
            if (index > 0)
                sink_.character(',');
            lineBreak(stack_.size());
            if (container.is_array()) {
                value(container.get_ref<const JsonValue::array_t&>()[index]);
            } else {
                const auto& member = *(container.get_ref<const JsonValue::object_t&>().begin() +
                                       static_cast<std::ptrdiff_t>(index));
                key(member.first);
                value(member.second);
            }
        }
    }

private:
    struct Frame {
        const JsonValue* container;
        std::size_t next;
    };

    void lineBreak(std::size_t depth) {
        if (indent_ == 0)
            return;
        sink_.character('\n');
        for (std::size_t i = 0; i < depth * static_cast<std::size_t>(indent_); ++i)
            sink_.character(' ');
    }

    void key(std::string_view name) {
        sink_.quoted(name);
        sink_.text(indent_ == 0 ? ":" : ": ");
    }

    template <typename Number> void number(Number number) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        sink_.text(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }

    // Bytes have no JSON form of their own; the page script knows this marker object.
    void arrayBufferMarker(std::span<const std::uint8_t> bytes) {
        const std::size_t depth = stack_.size();
        sink_.character('{');
        lineBreak(depth + 1);
        key("TEVType");
        sink_.text("\"ArrayBuffer\",");
        lineBreak(depth + 1);
        key("data");
        sink_.quotedBase64(bytes);
        lineBreak(depth);
        sink_.character('}');
    }

    // Writes a scalar, or opens a container whose members the loop in write() goes through.
    void value(const JsonValue& v) {
        switch (v.type()) {
        case JsonValue::value_t::boolean:
            sink_.text(v.get<bool>() ? "true" : "false");
            return;
        case JsonValue::value_t::number_integer:
            number(v.get<std::int64_t>());
            return;
        case JsonValue::value_t::number_unsigned:
            number(v.get<std::uint64_t>());
            return;
        case JsonValue::value_t::number_float: {
            const double d = v.get<double>();
            if (std::isfinite(d))
                number(d);
            else
                sink_.text("null");
            return;
        }
        case JsonValue::value_t::string:
            sink_.quoted(v.get_ref<const JsonValue::string_t&>());
            return;
        case JsonValue::value_t::binary:
            arrayBufferMarker(v.get_binary());
            return;
        case JsonValue::value_t::array:
        case JsonValue::value_t::object:
            if (v.empty()) {
                sink_.text(v.is_array() ? "[]" : "{}");
                return;
            }
            sink_.character(v.is_array() ? '[' : '{');
            stack_.push_back({&v, 0});
            return;
        case JsonValue::value_t::null:
        case JsonValue::value_t::discarded:
            sink_.text("null");
            return;
        }
    }

    Sink& sink_;
    int indent_;
    std::vector<Frame> stack_;
};

void writeJSON(std::string& out, const JsonValue& value, int indent) {
    StringSink sink(out);
    JsonWriter<StringSink>(sink, indent).write(value);
}

// ---- reading ----

namespace dom = simdjson::dom;

// Objects with more members than this look keys up by hash while they are filled, so a
// huge object with repeated keys cannot turn decoding quadratic.
constexpr std::size_t kLinearKeyLookup = 32;

// Builds the value without recursion, so a deep document needs no deep native stack; nullopt
// for a document of more than kMaxDepth lists and objects.
class DomConverter {
public:
    std::optional<JsonValue> convert(dom::element root) {
        JsonValue result;
        open(root, result);
        while (!stack_.empty()) {
            if (stack_.size() > kMaxDepth)
                return std::nullopt;
            Frame& frame = stack_.back();
            if (auto* array = std::get_if<ArrayCursor>(&frame.cursor)) {
                if (array->at == array->end) {
                    stack_.pop_back();
                    continue;
                }
                const dom::element element = *array->at;
                ++array->at;
                auto& elements = frame.target->get_ref<JsonValue::array_t&>();
                elements.emplace_back();
                open(element, elements.back()); // may grow stack_: frame is not used after
            } else {
                auto& object = std::get<ObjectCursor>(frame.cursor);
                if (object.at == object.end) {
                    stack_.pop_back();
                    continue;
                }
                const std::string_view key = object.at.key();
                const dom::element element = object.at.value();
                ++object.at;
                open(element, memberSlot(frame, key));
            }
        }
        return result;
    }

private:
    struct ArrayCursor {
        dom::array::iterator at, end;
    };
    struct ObjectCursor {
        dom::object::iterator at, end;
    };
    using KeyIndex = std::unordered_map<std::string_view, std::size_t>;
    struct Frame {
        JsonValue* target;
        std::variant<ArrayCursor, ObjectCursor> cursor;
        std::unique_ptr<KeyIndex> keys; // only for large objects
    };

    // A repeated key keeps its first place and takes the last value, as in a page's
    // JSON.parse.
    static JsonValue& memberSlot(Frame& frame, std::string_view key) {
        // The underlying list, since the searches here replace ordered_map's own.
        auto& members = static_cast<JsonValue::object_t::Container&>(
            frame.target->get_ref<JsonValue::object_t&>());
        if (!frame.keys) {
            for (auto& member : members)
                if (member.first == key)
                    return member.second;
        } else if (const auto [found, added] = frame.keys->try_emplace(key, members.size());
                   !added) {
            return members[found->second].second;
        }
        members.emplace_back(std::string(key), nullptr);
        return members.back().second;
    }

    void open(dom::element element, JsonValue& slot) {
        switch (element.type()) {
        case dom::element_type::ARRAY: {
            const dom::array array = element.get_array().value_unsafe();
            slot = JsonValue::array();
            slot.get_ref<JsonValue::array_t&>().reserve(array.size());
            stack_.push_back({&slot, ArrayCursor{array.begin(), array.end()}, nullptr});
            return;
        }
        case dom::element_type::OBJECT: {
            const dom::object object = element.get_object().value_unsafe();
            slot = JsonValue::object();
            const std::size_t size = object.size();
            auto keys = size > kLinearKeyLookup ? std::make_unique<KeyIndex>(size) : nullptr;
            stack_.push_back({&slot, ObjectCursor{object.begin(), object.end()}, std::move(keys)});
            return;
        }
        case dom::element_type::INT64:
            slot = element.get_int64().value_unsafe();
            return;
        case dom::element_type::UINT64:
            slot = element.get_uint64().value_unsafe();
            return;
        case dom::element_type::DOUBLE:
            slot = element.get_double().value_unsafe();
            return;
        case dom::element_type::STRING:
            slot = std::string(element.get_string().value_unsafe());
            return;
        case dom::element_type::BOOL:
            slot = element.get_bool().value_unsafe();
            return;
        case dom::element_type::NULL_VALUE:
            slot = nullptr;
            return;
        }
    }

    std::vector<Frame> stack_;
};

struct Decoded {
    std::optional<JsonValue> value;
    std::string error;
};

constexpr std::string_view kNotContainerError = "JSON text did not start with array or object";

// simdjson refuses integers beyond 64 bits, which a page's JSON.stringify writes for numbers
// from 2^64 up to 1e21. Such documents go through nlohmann's reader, which reads them as
// doubles; its depth is bounded by the same limit. That reader takes a NUL byte for the end of
// the text, so "[18446744073709551616]\0]" would pass; JSON admits no raw NUL anywhere, so such
// text is refused here, as simdjson refuses it in every other document.
Decoded decodeWithWideNumbers(std::string_view text, bool containerOnly) {
    if (text.find('\0') != std::string_view::npos)
        return {std::nullopt, simdjson::error_message(simdjson::TAPE_ERROR)};
    struct TooDeep {};
    const auto limitDepth = [](int depth, JsonValue::parse_event_t event, JsonValue&) {
        if ((event == JsonValue::parse_event_t::array_start ||
             event == JsonValue::parse_event_t::object_start) &&
            depth >= static_cast<int>(kMaxDepth))
            throw TooDeep{};
        return true;
    };
    try {
        JsonValue value = JsonValue::parse(text, limitDepth);
        if (containerOnly && !value.is_array() && !value.is_object())
            return {std::nullopt, std::string(kNotContainerError)};
        return {std::move(value), {}};
    } catch (const TooDeep&) {
        return {std::nullopt, simdjson::error_message(simdjson::DEPTH_ERROR)};
    } catch (const JsonValue::exception& error) {
        return {std::nullopt, error.what()};
    }
}

Decoded decodeWith(dom::parser& parser, std::string_view text, bool containerOnly) {
    if (parser.max_depth() != kParserDepth || parser.capacity() < text.size()) {
        if (const auto error = parser.allocate(text.size(), kParserDepth))
            return {std::nullopt, simdjson::error_message(error)};
    }
    dom::element root;
    if (const auto error = parser.parse(text.data(), text.size()).get(root)) {
        if (error == simdjson::NUMBER_ERROR)
            return decodeWithWideNumbers(text, containerOnly);
        return {std::nullopt, simdjson::error_message(error)};
    }
    if (containerOnly && !root.is_array() && !root.is_object())
        return {std::nullopt, std::string(kNotContainerError)};
    auto value = DomConverter().convert(root);
    if (!value)
        return {std::nullopt, simdjson::error_message(simdjson::DEPTH_ERROR)};
    return {std::move(value), {}};
}

// One parser is kept for the next document with its buffers. A fresh parser's buffers are
// new memory, and mapping it in costs far more than the parse itself (for a 16 MiB
// ArrayBuffer command, over 150 ms against 5). A document that arrives while the kept
// parser is busy on another thread, or one too large to keep the memory for, gets a parser
// of its own whose memory goes with it.
constexpr std::size_t kKeptParserCapacity = std::size_t{32} << 20;

struct KeptParser {
    std::mutex mutex;
    dom::parser parser;
};

Decoded decode(std::string_view text, bool containerOnly) {
    if (text.size() <= kKeptParserCapacity) {
        static auto* const kept = new KeptParser; // never destroyed: usable until exit
        std::unique_lock lock(kept->mutex, std::try_to_lock);
        if (lock.owns_lock())
            return decodeWith(kept->parser, text, containerOnly);
    }
    dom::parser parser;
    return decodeWith(parser, text, containerOnly);
}

} // namespace

std::optional<std::string> tev_JSONString(const JsonValue& arrayOrObject) {
    if (!arrayOrObject.is_array() && !arrayOrObject.is_object()) {
        Platform::log("NSArray JSONString error: the value is neither an array nor an object");
        return std::nullopt;
    }
    std::string text;
    if (arrayOrObject.is_array()) {
        text.reserve(tev_JSONLengthEstimate(arrayOrObject));
        writeJSON(text, arrayOrObject, 0);
    } else {
        writeJSON(text, arrayOrObject, 4);
    }
    return text;
}

std::optional<JsonValue> tev_JSONObject(std::string_view text) {
    Decoded decoded = decode(text, true);
    if (!decoded.value)
        Platform::log(Platform::format("NSString JSONObject error: %s, Malformed Data: %s",
                                       decoded.error.c_str(), tev_excerptForLog(text).c_str()));
    return std::move(decoded.value);
}

std::optional<JsonValue> tev_JSONFragment(std::string_view text) {
    Decoded decoded = decode(text, false);
    if (!decoded.value)
        Platform::log(Platform::format("NSString JSONObject error: %s", decoded.error.c_str()));
    return std::move(decoded.value);
}

void tev_appendJSON(std::string& out, const JsonValue& value) {
    writeJSON(out, value, 0);
}

std::size_t tev_JSONLengthEstimate(const JsonValue& value) {
    LengthSink sink;
    JsonWriter<LengthSink>(sink, 0).write(value);
    return sink.length();
}

std::string tev_wellFormedUTF8(const std::string& text) {
    return simdjson::validate_utf8(text.data(), text.size()) ? text : Platform::validUTF8(text);
}

std::string tev_excerptForLog(std::string_view text) {
    // The first kExcerptBytes bytes hold more characters than the excerpt shows, if there are.
    std::string excerpt = Platform::validUTF8(text.substr(0, kExcerptBytes));
    const char* p = excerpt.data();
    const char* const end = p + excerpt.size();
    for (std::size_t characters = 0; characters < kExcerptCharacters && p != end; ++characters)
        p = g_utf8_next_char(p);
    if (p != end) {
        excerpt.resize(static_cast<std::size_t>(p - excerpt.data()));
        excerpt.append("[...]");
    }
    return excerpt;
}

std::string tev_JSONExcerptForLog(const JsonValue& value) {
    std::string text;
    StringSink sink(text, kExcerptBytes);
    JsonWriter<StringSink>(sink, 0).write(value);
    return tev_excerptForLog(text);
}
