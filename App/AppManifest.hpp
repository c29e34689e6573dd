#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the desktop needs to know of an app to install or package it, read from its package
// (config.xml and Info.plist) and checked before anything is written: a package that would give
// a broken desktop file or Debian package is refused with the reason.
struct AppManifest {
    std::filesystem::path package; // absolute
    // Info.plist's CFBundleIdentifier: the id the app runs under, so its desktop file is named
    // after it. A valid application id (which also makes it a safe file name).
    std::string id;
    // config.xml's <name>, else Info.plist's display name; one line.
    std::string name;
    // config.xml's widget "version", as written; may be empty.
    std::string version;
    // config.xml's <description> and <author> (with " <email>" when given), each on one line;
    // may be empty.
    std::string description;
    std::string author;
    // The widest of config.xml's <icon src="..."> (a PNG, SVG or XPM file inside the package).
    std::optional<std::filesystem::path> icon;
    // The schemes of Info.plist's CFBundleURLTypes (each entry's CFBundleURLSchemes), in file
    // order, lower-cased, each once.
    std::vector<std::string> urlSchemes;

    // nullopt with `error` set when the package cannot be installed as it is.
    static std::optional<AppManifest> read(const std::filesystem::path& package,
                                           std::string& error);
};

// Whether `scheme` is a URL scheme: a letter, then letters, digits, '+', '-' or '.'.
bool isValidURLScheme(std::string_view scheme);
