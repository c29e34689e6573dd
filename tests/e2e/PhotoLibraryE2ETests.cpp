/*
 * Makes photos in a private Pictures folder, turns their names into assets-library URLs with a
 * media store of the test's own, and writes those URLs into a script of a copied package. The
 * package then runs as an app, and its results and the files left on disk are checked. The order
 * matters: the URLs are taken while the three photos are plain files, and two of them are removed
 * or replaced before the app starts.
 */
#include "AppRun.hpp"
#include "Platform/MediaStore.hpp"
#include "PrivateHome.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;

const fs::path packages = TEVARA_E2E_PACKAGES;

// A 1x1 PNG.
std::string dotPNG() {
    gsize length = 0;
    guchar* bytes =
        g_base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQ"
                        "DwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
                        &length);
    // The length is passed because the bytes hold zeros, at which a plain C string would end.
    std::string png(reinterpret_cast<char*>(bytes), length);
    g_free(bytes);
    return png;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A missing name records a failure and gives an empty string, so the test runs on.
std::string libraryURLOf(const Platform::MediaStore& store, const std::string& fileName) {
    for (const auto& item : store.items())
        if (item.fileName() == fileName)
            return "assets-library://asset/asset.PNG?id=" + item.id + "&ext=PNG";
    ADD_FAILURE() << fileName << " is not in the library";
    return {};
}

TEST(PhotoLibraryEndToEnd, APageReadsAPhotoOfTheUsersPicturesThroughTheFilePlugin) {
    const TemporaryFolder home;
    const auto environment = privateFolders(home);
    // The user's Pictures folder, named the XDG way.
    const fs::path pictures = home.path() / "home" / "My Photos";
    // The config folder exists by now because privateFolders made it; an ofstream makes no
    // folders.
    std::ofstream(home.path() / "config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/My Photos\"\n";
    fs::create_directories(pictures);
    const std::string png = dotPNG();
    for (const char* name : {"dot.png", "gone.png", "escape.png"})
        std::ofstream(pictures / name, std::ios::binary) << png;
    std::ofstream(home.path() / "secret.png", std::ios::binary) << png;

    // The ids the test's own store gives are the ones the app's store gives in its run.
    const Platform::MediaStore store({pictures, {}});
    const std::string photo = libraryURLOf(store, "dot.png");
    const std::string gone = libraryURLOf(store, "gone.png");
    const std::string escape = libraryURLOf(store, "escape.png");
    fs::remove(pictures / "gone.png");
    fs::remove(pictures / "escape.png");
    // The name still has an id in the library but now leads out of the Pictures folder.
    fs::create_symlink(home.path() / "secret.png", pictures / "escape.png");

    const auto package = home.path() / "package";
    fs::copy(packages / "photos", package, fs::copy_options::recursive);
    std::ofstream(package / "www/library.js")
        << "const PHOTO = '" << photo << "';\nconst PHOTO_SIZE = " << png.size()
        << ";\nconst GONE = '" << gone << "';\nconst ESCAPE = '" << escape << "';\n";

    const auto run = AppRun::start(package, {}, environment);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_TRUE(run.failures().empty()) << run.transcript();
    // The exact count also catches a check the page did not reach.
    EXPECT_EQ(run.passes(), 7u) << run.transcript();
    EXPECT_EQ(contentsOf(pictures / "dot.png"), png);
    EXPECT_EQ(contentsOf(home.path() / "data/org.ostrel.tevara.e2e.photos/Documents/copy.png"),
              png);
    // Three photos less gone.png leaves dot.png and the escape.png link, so 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 2)
        << "nothing was added to the library";
}

} // namespace
