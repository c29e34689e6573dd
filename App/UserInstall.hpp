#pragma once

#include "AppManifest.hpp"

#include <filesystem>
#include <optional>
#include <string>

// `tevara install` and `tevara uninstall`: an app's desktop file in the user's applications
// folder, so that the desktop lists the app and hands it the URLs of its schemes.
namespace UserInstall {

// The user's applications folder: $XDG_DATA_HOME/applications.
std::filesystem::path applicationsFolder();

// The desktop file `<app id>.desktop` in `applications`, whose Exec runs `tevara run <package>
// --open-url %u` and whose icon is the package's own file (the desktop file refers to the
// package where it is, so the icon is not copied). Answers the file written; nullopt with
// `error` set when it could not be written, or a file of that name that tevara did not write
// is in the way.
std::optional<std::filesystem::path> install(const AppManifest& app,
                                             const std::filesystem::path& tevara,
                                             const std::filesystem::path& applications,
                                             std::string& error);

// Removes the desktop file that install() wrote for `appId`. A file of that name that tevara
// did not write is left alone. Answers whether a file was removed;
// false with `error` set on failure.
bool uninstall(const std::string& appId, const std::filesystem::path& applications,
               std::string& error);

// Runs update-desktop-database on `applications` when it is installed, so that programs that
// read the cache (xdg-open, xdg-mime) see the change; answers its complaint, empty when none.
std::string updateDesktopDatabase(const std::filesystem::path& applications);

} // namespace UserInstall
