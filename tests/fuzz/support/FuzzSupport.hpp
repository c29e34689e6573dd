#pragma once

#include "Platform/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// What the fuzz targets share: reading structure out of the fuzzer's bytes, checks that stop the
// run with a message, and a temporary folder that goes when the process exits.
namespace FuzzSupport {

// Called first for every input; sets the process up once. The app's log lines of refused input
// would bury the fuzzer's own output and slow every run, so they go nowhere. A GLib critical
// says GLib was called in a way it refuses (the call does nothing and answers a default): it
// stops the run as a finding.
void prepare();

// A property of the parser did not hold: prints what and where, then aborts, which the fuzzer
// (or the replay main) reports as a finding with the input that caused it.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds)
        fail(what, detail);
}

// Takes structure from the front of the input; every read succeeds, with zeros once the
// input is used up.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ == size_; }
    std::uint8_t byte();
    // The next byte without taking it; none at the end.
    std::optional<std::uint8_t> peek() const;
    // A value in [0, bound], bound at most 255.
    std::size_t small(std::size_t bound);
    template <typename T> T raw() {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A length byte, then that many bytes.
    std::string text();
    // Everything up to the next '\n' (not included) or the end.
    std::string line();
    std::string rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// Any bridge value, bytes and every number included (NaN, infinities, -0), with text that may
// not be UTF-8. Read as: 'n' null, 't'/'f' booleans, 'i'/'u'/'d' followed by 8 bytes of a
// signed, unsigned or floating number, 's' and 'b' followed by a length byte and that many bytes
// of text or binary, '[' and '{' open an array or object (members: a key as 's' reads it, then
// a value) and ']' or '}' close it; any other byte is that small number. Containers left open
// are closed at the end; nesting stops at kMaxValueDepth.
constexpr std::size_t kMaxValueDepth = 64;
Platform::JsonValue arbitraryValue(FuzzInput& input);

// The value the page's JSON.parse gets from the bridge's text of `value`: bytes as the
// ArrayBuffer marker, non-finite numbers as null, bad UTF-8 replaced.
Platform::JsonValue asWritten(const Platform::JsonValue& value);

// Whether every string and member name in `value` is UTF-8 (NUL counting as a character, as in a
// page's strings).
bool allTextIsUTF8(const Platform::JsonValue& value);

// Why the script text could be unsafe to hand to a JavaScript engine, or none: bad UTF-8, raw
// control characters or U+2028/U+2029 (line terminators that end a literal in older engines),
// a string literal left open, or brackets that do not pair up outside literals.
std::optional<std::string> scriptProblem(std::string_view script);

// The value of the JavaScript string literal at the start of `text` ('…' or "…" with the escapes
// JSON writes), and its length in bytes; none when it is not one.
std::optional<std::pair<std::string, std::size_t>> stringLiteralAt(std::string_view text);

// A fresh private folder, removed with everything in it when the process exits normally.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace FuzzSupport
