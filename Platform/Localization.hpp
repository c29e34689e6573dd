#pragma once

#include "Platform/AppPackage.hpp"

#include <string>
#include <string_view>

namespace Platform {

// The translation of `key` from the table "Localizable.strings" in the "<language>.lproj"
// folders below `directory` of the package, for the user's languages (most preferred first),
// then "Base.lproj"; the key itself when no table has it.
std::string localizedString(const AppPackage& package, std::string_view key,
                            std::string_view directory = {});

} // namespace Platform
