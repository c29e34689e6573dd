#pragma once

#include "PrivateFolders.hpp"

#include <filesystem>
#include <string_view>

// An app package in a private temporary folder, removed with everything in it when the fixture
// goes. install() makes it the running app's package.
class TemporaryAppPackage {
public:
    const std::filesystem::path& root() const { return folder_.path(); }
    // Writes a file below the package root, creating its folders.
    void write(const std::filesystem::path& relativePath, std::string_view contents) const;
    void install() const;

    // A config.xml whose <widget> holds the given elements.
    static std::string configXml(std::string_view elements);

private:
    TemporaryFolder folder_;
};
