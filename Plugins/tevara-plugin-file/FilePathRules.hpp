#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The string rules that file-system paths and URLs follow. Pure functions, safe from any thread.
namespace FilePathRules {

// The text before the first '?', or all of it.
std::string_view stripQuery(std::string_view path);

// Split at '/', empty components dropped; a path that begins with '/' has "/" as its first
// component.
std::vector<std::string> pathComponents(std::string_view path);

// The text after the last '/' once trailing '/' are ignored; "/" for "/" and "" for "".
std::string lastPathComponent(std::string_view path);

// Joined with exactly one '/'; "" + x gives x.
std::string appendPathComponent(std::string_view path, std::string_view component);

// True when a component of the path is "." or "..": such a path could name something outside
// the folder it is taken in.
bool hasDotComponent(std::string_view path);

// Percent-escapes the characters that may not stand in a URL (controls, space, '"', '%', '<',
// '>', '[', ']', '\', '^', '`', '{', '|', '}' and non-ASCII); reserved characters stay.
std::string legacyEscaped(std::string_view text);

// Percent-decoded as UTF-8 text; nullopt for bad escapes, NUL bytes or text that is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// Whether the text can stand as a URL as it is: none of the characters legacyEscaped() escapes,
// other than '%' starting a valid escape, and brackets only in the authority.
bool isURLText(std::string_view text);

// "file://" and the path escaped as a URL path, with '/' appended when the path names an
// existing directory.
std::string fileURLStringForDevicePath(std::string_view devicePath);

// The path with one trailing '/' removed, unless it is "/" itself.
std::string withoutTrailingSlash(std::string path);

} // namespace FilePathRules
