/*
 * Builds an app package on disk file by file and can make it the process's main package.
 * configXml() inserts its elements unescaped, so callers pass finished XML.
 */
#include "TemporaryAppPackage.hpp"

#include "Platform/AppPackage.hpp"

#include <fstream>

void TemporaryAppPackage::write(const std::filesystem::path& relativePath,
                                std::string_view contents) const {
    const auto path = root() / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // An existing file is replaced. The stream is a temporary, so it is closed before write()
    // returns.
    std::ofstream(path, std::ios::binary) << contents;
}

void TemporaryAppPackage::install() const {
    Platform::AppPackage::setMain(std::make_shared<Platform::AppPackage>(root()));
}

std::string TemporaryAppPackage::configXml(std::string_view elements) {
    return "<?xml version='1.0' encoding='utf-8'?>\n<widget id=\"org.example.test\" "
           "version=\"1.0.0\">\n" +
           std::string(elements) + "\n</widget>\n";
}
