#pragma once

#include "Platform/Json.hpp"

#include <cstdint>

// The badge number a page's value stands for, read as a text's integer value is read: leading
// white space, an optional sign, then digits up to the first other character ("5", " 7px",
// "-2"); numbers are cut to their whole part, true is 1; anything else is 0. Values out of
// range stop at the nearest end of the 64-bit range.
std::int64_t badgeNumberFrom(const Platform::JsonValue& value);
