#pragma once

#include "AppManifest.hpp"

#include <filesystem>
#include <optional>
#include <string>

// `tevara package --deb`: a Debian package of one app, to be installed beside the tevara
// package it depends on. It holds the app package under /usr/share/<app id>/, a launcher
// /usr/bin/<package name> that runs it with tevara, the desktop file
// /usr/share/applications/<app id>.desktop (with the app's URL schemes) and the icon in
// /usr/share/pixmaps. Built with dpkg-deb, without the network.
namespace DebPackage {

// The Debian package name of an app id: lower-cased, with '_' as '-'.
std::string packageName(const std::string& appId);

// Whether `version` can be a Debian version as written in config.xml (no epoch): a digit first,
// then letters, digits and ".+~-".
bool isValidVersion(std::string_view version);

// Writes <package name>_<version>_all.deb into `outputFolder` (made when missing) and answers
// its path; nullopt with `error` set when the app cannot be packaged as it is, or dpkg-deb
// failed.
std::optional<std::filesystem::path>
build(const AppManifest& app, const std::filesystem::path& outputFolder, std::string& error);

} // namespace DebPackage
