#pragma once

#include "Platform/Json.hpp"

#include <string_view>

namespace Platform {

// A text read as a yes or no the way Apple's frameworks read it: true when, after blanks and
// leading zeros, it begins with y, t (either case) or a digit 1 to 9.
bool boolValueOfText(std::string_view text);
// A value read as a yes or no: a boolean as it is, a number when it is not 0, a text by
// boolValueOfText; anything else is false.
bool boolValue(const JsonValue& value);

} // namespace Platform
