#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Full Unicode lower-casing (configuration keys, service names, timer names are compared
// without regard to letter case). Text that is not valid UTF-8 is lower-cased byte by byte.
std::string lowercased(std::string_view text);

bool contains(std::string_view text, std::string_view part);

} // namespace Platform
