#include "TemporaryAppPackage.hpp"

#include <fstream>
#include <glib.h>
#include <stdexcept>

#include "Platform/AppPackage.hpp"

TemporaryAppPackage::TemporaryAppPackage() {
    gchar* folder = g_dir_make_tmp("tevara-package-XXXXXX", nullptr);
    if (!folder)
        throw std::runtime_error("cannot create a temporary folder");
    root_ = folder;
    g_free(folder);
}

TemporaryAppPackage::~TemporaryAppPackage() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TemporaryAppPackage::write(const std::filesystem::path& relativePath,
                                std::string_view contents) const {
    const auto path = root_ / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void TemporaryAppPackage::install() const {
    Platform::AppPackage::setMain(std::make_shared<Platform::AppPackage>(root_));
}

std::string TemporaryAppPackage::configXml(std::string_view elements) {
    return "<?xml version='1.0' encoding='utf-8'?>\n<widget id=\"org.example.test\" "
           "version=\"1.0.0\">\n" +
           std::string(elements) + "\n</widget>\n";
}
