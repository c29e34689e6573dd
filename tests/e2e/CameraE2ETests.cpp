#include "../support/PrivateFolders.hpp"
#include "AppRun.hpp"

#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace {

const std::filesystem::path packages = TEVARA_E2E_PACKAGES;

// A copy of the camera package whose mode.js says what the run offers the page. Each mode is an
// app of its own (its Info.plist's identifier): apps share a temporary folder by identifier, and
// each empties it as it ends.
std::filesystem::path cameraPackage(const TemporaryFolder& folder, const std::string& mode) {
    const auto package = folder.path() / "camera";
    std::filesystem::copy(packages / "camera", package, std::filesystem::copy_options::recursive);
    std::ofstream(package / "www/mode.js") << "const MODE = '" << mode << "';\n";
    std::ofstream(package / "Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>org.ostrel.tevara.e2e.camera.)"
        << mode << "</string></dict></plist>\n";
    return package;
}

TEST(CameraEndToEnd, PicturesFromTheTestCameraAndTheLibraryReachThePage) {
    const TemporaryFolder folder;
    const auto package = cameraPackage(folder, "test");
    // The library picture: 300x200.
    const auto photo = folder.path() / "library.jpg";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 300, 200);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, photo.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);

    // The user's Pictures folder is one of the test's, named in a private user-dirs.dirs (a
    // whole private home would have the fonts' caches built afresh, which takes long).
    const auto pictures = folder.path() / "Pictures";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(folder.path() / "config");
    std::ofstream(folder.path() / "config/user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"XDG_CONFIG_HOME", (folder.path() / "config").string()},
        {"TEVARA_E2E_CAMERA", "test"},
        {"TEVARA_E2E_PICK", photo.string() + "|" + photo.string() + "|cancel"}};

    const auto run = AppRun::start(package, {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 8u) << run.transcript();
    // The first picture was also saved to the user's Pictures, as a new file of the library.
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
        saved.push_back(entry.path().filename().string());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].starts_with("IMG_") && saved[0].ends_with(".jpg")) << saved[0];
}

TEST(CameraEndToEnd, WithoutACameraNothingIsAvailable) {
    const TemporaryFolder folder;
    const auto run = AppRun::start(cameraPackage(folder, "none"), {},
                                   {{"TEVARA_E2E_CAMERA", "none"}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    EXPECT_EQ(run.passes(), 1u) << run.transcript();
    EXPECT_TRUE(run.logged("Camera.getPicture: source type 1 not available.")) << run.transcript();
}

} // namespace
