#pragma once

#include "Platform/Json.hpp"

#include <string>

// A value as application/x-www-form-urlencoded text: an object's keys in ascending order, a
// nested key written "outer[inner]", an array's elements each under "key[]", any other value
// one pair "key=value" (a null value gives the key alone). Both sides are percent-escaped:
// everything outside the URL query's characters, and each of ":#[]@!$&'()*+,;=". Pairs are
// joined with "&". Safe from any thread.
std::string formURLEncoded(const Platform::JsonValue& parameters);
