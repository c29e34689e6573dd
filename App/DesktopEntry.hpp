#pragma once

#include "AppManifest.hpp"

#include <string>
#include <string_view>
#include <vector>

// Desktop files (the freedesktop.org desktop entry format) for installed apps.
namespace DesktopEntry {

// A string value with the escapes desktop files define: backslash, newline, tab, carriage return,
// and a leading space.
std::string escapedValue(std::string_view value);

// One argument of an Exec line, before the line is escaped as a value: quoted when it holds a
// reserved character (with '"', '`', '$' and '\' escaped inside the quotes), every '%' doubled
// so that it is not taken for a field code.
std::string execArgument(std::string_view argument);

// The desktop file of `app`: its name, comment, icon (a name or an absolute path; none when
// empty), `command` followed by the URL field code (so a URL that opens the app is the last
// argument), a scheme handler for each of its URL schemes, and X-Tevara-Package naming
// `packagePath`, which marks the file as one tevara wrote.
std::string text(const AppManifest& app, const std::vector<std::string>& command,
                 std::string_view icon, std::string_view packagePath);

// The key that marks a desktop file as written by tevara.
inline constexpr std::string_view kPackageKey = "X-Tevara-Package";

} // namespace DesktopEntry
