#pragma once

#include "Platform/Json.hpp"

#include <jsc/jsc.h>
#include <optional>
#include <string>

namespace Platform {

// The value a page posted, as JSON.parse(JSON.stringify(value)) would give it: integral numbers
// become integers, non-finite ones null, undefined members are left out (null in a list).
// Reading it this way spares the engine the JSON text of a value that holds long strings.
// nullopt, with `error` saying why, for a value nested deeper than 512 lists and objects,
// holding more than 16777216 list elements and object members in all, or holding a text or member
// name with a lone surrogate (it has no UTF-8 form; the bridge's JSON reader refuses those too).
// JavaScriptCore hands member names over as C strings: a value with a member whose name holds a
// NUL character is refused too, since that member cannot be told apart.
std::optional<JsonValue> jsonFromJavaScript(JSCValue* value, std::string* error = nullptr);

// A script string made from UTF-8 bytes, which must be well formed: for ASCII text this is one
// copy, where the NUL-terminated form widens the text to UTF-16 first. Large answers count.
JSCValue* newJavaScriptString(JSCContext* context, std::string text);

} // namespace Platform
