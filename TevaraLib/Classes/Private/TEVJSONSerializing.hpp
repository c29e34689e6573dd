#pragma once

#include "Platform/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The JSON text of the bridge. Every function is safe from any thread and never throws.
//
// Writing: bytes are written as the ArrayBuffer marker {"TEVType":"ArrayBuffer","data":"<Base64>"},
// the form the page script turns back into an ArrayBuffer, wherever they sit in the value.
// Text that is not valid UTF-8 has each byte of a bad sequence replaced by U+FFFD, U+2028 and
// U+2029 are escaped (so the text is also a valid script literal in any engine), and non-finite
// numbers are written as null: whatever a plugin answers, the page gets a script that runs.
//
// Reading: integers become int64 or uint64 (larger ones double), other numbers double.
// Nesting deeper than 512 arrays and objects is refused.

// Compact text of an array, pretty-printed text (4 spaces) of an object. Any other value
// logs "NSArray JSONString error: %@" and gives nullopt.
std::optional<std::string> tev_JSONString(const Platform::JsonValue& arrayOrObject);

// Decodes text whose top level is an array or object. On failure logs
// "NSString JSONObject error: %@, Malformed Data: %@" with the input cut for the log line.
std::optional<Platform::JsonValue> tev_JSONObject(std::string_view text);

// Decodes any JSON value. On failure logs "NSString JSONObject error: %@".
std::optional<Platform::JsonValue> tev_JSONFragment(std::string_view text);

// Appends the compact text of any value (a bare string, number or null included). It does
// not reserve: callers building a large text reserve tev_JSONLengthEstimate first.
void tev_appendJSON(std::string& out, const Platform::JsonValue& value);

// The length of the compact text, counting strings as if nothing needed escaping.
std::size_t tev_JSONLengthEstimate(const Platform::JsonValue& value);

// The text itself when it is well-formed UTF-8 (checked fast), else with each byte of a bad
// sequence replaced by U+FFFD.
std::string tev_wellFormedUTF8(const std::string& text);

// Log lines quote page input through these: the first 1024 characters, then "[...]" when
// there was more, with bad UTF-8 replaced. The value form writes no more of a huge value
// than the excerpt shows.
std::string tev_excerptForLog(std::string_view text);
std::string tev_JSONExcerptForLog(const Platform::JsonValue& value);
