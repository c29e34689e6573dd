/*
 * Builds the text of a desktop file from an app's manifest and a command line. An Exec line passes
 * through two layers: execArgument quotes each argument, then text escapes the joined line with
 * escapedValue like other string values. The order matters, because a reader of the file undoes
 * the value escapes first and the quoting second.
 */
#include "DesktopEntry.hpp"

namespace DesktopEntry {

std::string escapedValue(std::string_view value) {
    std::string escaped;
    for (size_t i = 0; i < value.size(); ++i) {
        switch (const char c = value[i]) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case ' ':
            // Spaces around a value are ignored when the file is read, so the first one is written
            // as \s; later spaces stay as they are.
            escaped += i == 0 ? "\\s" : " ";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string execArgument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted too, as "", or it would vanish from the command line.
    const bool quoted =
        argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string result = quoted ? "\"" : "";
    for (const char c : argument) {
        // These four keep a special meaning inside double quotes. The argument a$b becomes "a\$b"
        // here, and escapedValue later doubles the backslash, giving "a\\$b" in the file.
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            result += '\\';
        result += c;
        // Applies with or without quotes: 50% has no reserved character and becomes 50%% unquoted.
        if (c == '%')
            result += '%';
    }
    return quoted ? result + "\"" : result;
}

std::string text(const AppManifest& app, const std::vector<std::string>& command,
                 std::string_view icon, std::string_view packagePath) {
    std::string exec;
    for (const auto& argument : command)
        exec += execArgument(argument) + " ";
    // Added after the arguments were treated, since execArgument would turn it into %%u, a literal
    // text instead of the URL.
    exec += "%u";
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + escapedValue(app.name) + "\n";
    if (!app.description.empty())
        entry += "Comment=" + escapedValue(app.description) + "\n";
    entry += "Exec=" + escapedValue(exec) + "\n";
    if (!icon.empty())
        entry += "Icon=" + escapedValue(icon) + "\n";
    entry += "Terminal=false\n";
    if (!app.urlSchemes.empty()) {
        entry += "MimeType=";
        // Each scheme ends with a semicolon, the last included: foo and bar give
        // x-scheme-handler/foo;x-scheme-handler/bar; on one line.
        for (const auto& scheme : app.urlSchemes)
            entry += "x-scheme-handler/" + scheme + ";";
        entry += "\n";
    }
    entry += std::string(kPackageKey) + "=" + escapedValue(packagePath) + "\n";
    return entry;
}

} // namespace DesktopEntry
