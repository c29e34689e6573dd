/*
 * Builds a Debian package from a small app folder and reads the result back with dpkg-deb, so it
 * is judged as Debian's own tool sees it. The fixture writes a fresh app for each test; one test
 * packages it through the command line, the other calls the builder directly with bad version
 * strings. outputOf runs a tool and returns its text, lines splits that text, and contents turns a
 * package listing into sorted strings that can be compared whole. The tests need dpkg-deb on the
 * search path.
 */
#include "DebPackage.hpp"
#include "DistributionCommands.hpp"
#include "TemporaryAppPackage.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// What `command` writes to stdout; the test fails when it exits with another status than 0.
std::string outputOf(const std::vector<std::string>& command) {
    // The pointers in argv borrow the strings of `command`, which outlive the synchronous call.
    // g_spawn_sync takes a null-terminated array of non-const char pointers, hence the cast and
    // the final nullptr.
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* output = nullptr;
    char* errors = nullptr;
    int status = 0;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, &output, &errors, &status, nullptr);
    // When the program could not be started, output is still null, and a std::string must not be
    // built from a null pointer.
    std::string text = output ? output : "";
    // The status is a wait status, not a plain exit code: the check also fails for a program ended
    // by a signal. EXPECT does not return from the function, so both buffers are freed below even
    // on failure.
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << command[0] << errors;
    g_free(output);
    g_free(errors);
    return text;
}

// A final newline yields no extra empty line, and empty text yields an empty list. Leading spaces
// are kept, which the control file comparison needs for the continuation line " Shows things.".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// "mode path" for each entry of the package's file list (`dpkg-deb -c`), a link as
// "mode path -> target".
std::vector<std::string> contents(const std::filesystem::path& deb) {
    std::vector<std::string> entries;
    for (const auto& line : lines(outputOf({"dpkg-deb", "-c", deb.string()}))) {
        std::istringstream fields(line);
        // A listing line looks like "-rw-r--r-- root/root 12 2024-01-01 10:00 ./usr/x". The first
        // five fields are split at whitespace; the path is the rest of the line, so a path or a
        // "path -> target" with spaces stays whole. It still begins with the separating space,
        // which substr(1) drops.
        std::string mode, owner, size, date, time, path;
        fields >> mode >> owner >> size >> date >> time;
        std::getline(fields, path);
        // The files belong to whoever runs the test, but in the package they have to belong to
        // root.
        EXPECT_EQ(owner, "root/root") << line;
        entries.push_back(mode + " " + path.substr(1));
    }
    // Sorting makes the comparison independent of archive order. By byte value "-" comes before
    // "d", and "-rw-" before "-rwx", so plain files come first, then the launcher, then the
    // folders.
    std::sort(entries.begin(), entries.end());
    return entries;
}

class DebPackageTest : public ::testing::Test {
protected:
    // The values are chosen to need converting. The id org.example.Demo_App has capitals and an
    // underscore, which a Debian package name cannot hold, so the package is called
    // org.example.demo-app while the installed folder keeps the id. The description has a line
    // break that must come out as a single space.
    void SetUp() override {
        package.write("config.xml",
                      TemporaryAppPackage::configXml(
                          "<name>Demo App</name><description>Shows\n things.</description>"
                          "<author email=\"ada@example.org\">Ada</author>"
                          "<icon src=\"res/icon.svg\"/>"));
        package.write("Info.plist",
                      "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Demo_App"
                      "</string><key>CFBundleURLTypes</key><array><dict>"
                      "<key>CFBundleURLSchemes</key><array><string>demo</string></array></dict>"
                      "</array></dict></plist>");
        package.write("res/icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
        package.write("www/index.html", "<p>demo</p>");
        package.write("shared/module.js", "// module");
        // A page module linked from elsewhere, as the examples link js/: the package gets the
        // file itself. A file only its owner may read is still readable once installed.
        std::filesystem::create_symlink(package.root() / "shared/module.js",
                                        package.root() / "www/module.js");
        chmod((package.root() / "www/index.html").c_str(), 0600);
    }

    TemporaryAppPackage package;
    // Separate from the app folder, so that a built package is never among the files being
    // packaged and the folder can be checked for being empty.
    TemporaryFolder output;
};

TEST_F(DebPackageTest, TheAppBecomesAPackageThatDependsOnTevara) {
    // The file name is package name, version and architecture joined by underscores. Nothing here
    // creates the debs folder, so the command has to.
    const std::filesystem::path deb = output.path() / "debs" / "org.example.demo-app_1.0.0_all.deb";
    testing::internal::CaptureStdout();
    const auto status = runDistributionCommand({"package", package.root().string(), "--deb",
                                                "--output", (output.path() / "debs").string()});
    // The capture is ended before the ASSERT below, which leaves the test on failure and would
    // otherwise leave stdout captured.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrote " + deb.string() + "\n");
    ASSERT_EQ(status, 0);

    const auto control = outputOf({"dpkg-deb", "-f", deb.string()});
    // Installed-Size is in KiB, and each small file or folder counts as 1: nine files and nine
    // folders give 18. The listing below has ten folders, so "./" is not counted. Adding a file or
    // folder to SetUp changes this number.
    EXPECT_EQ(lines(control), (std::vector<std::string>{
                                  "Package: org.example.demo-app",
                                  "Version: 1.0.0",
                                  "Architecture: all",
                                  "Maintainer: Ada <ada@example.org>",
                                  "Installed-Size: 18", // nine small files and nine folders
                                  "Depends: tevara",
                                  "Section: misc",
                                  "Priority: optional",
                                  "Description: Demo App",
                                  " Shows things.",
                              }));
    const std::string app = "./usr/share/org.example.Demo_App/";
    // The icon is there twice: in the app's folder, where the app had it, and in pixmaps under the
    // app's id, where the desktop entry's Icon name finds it without a path.
    EXPECT_EQ(contents(deb), (std::vector<std::string>{
                                 "-rw-r--r-- ./usr/share/applications/org.example.Demo_App.desktop",
                                 "-rw-r--r-- " + app + "Info.plist",
                                 "-rw-r--r-- " + app + "config.xml",
                                 "-rw-r--r-- " + app + "res/icon.svg",
                                 "-rw-r--r-- " + app + "shared/module.js",
                                 "-rw-r--r-- " + app + "www/index.html",
                                 "-rw-r--r-- " + app + "www/module.js",
                                 "-rw-r--r-- ./usr/share/pixmaps/org.example.Demo_App.svg",
                                 "-rwxr-xr-x ./usr/bin/org.example.demo-app",
                                 "drwxr-xr-x ./",
                                 "drwxr-xr-x ./usr/",
                                 "drwxr-xr-x ./usr/bin/",
                                 "drwxr-xr-x ./usr/share/",
                                 "drwxr-xr-x ./usr/share/applications/",
                                 "drwxr-xr-x " + app,
                                 "drwxr-xr-x " + app + "res/",
                                 "drwxr-xr-x " + app + "shared/",
                                 "drwxr-xr-x " + app + "www/",
                                 "drwxr-xr-x ./usr/share/pixmaps/",
                             }));

    const TemporaryFolder unpacked;
    // Extracting with -x installs nothing, so it needs neither root nor the tevara dependency. The
    // output is ignored; outputOf still checks the exit status.
    outputOf({"dpkg-deb", "-x", deb.string(), unpacked.path().string()});
    std::ifstream launcher(unpacked.path() / "usr/bin/org.example.demo-app");
    std::stringstream script;
    script << launcher.rdbuf();
    EXPECT_EQ(script.str(),
              "#!/bin/sh\nexec /usr/bin/tevara run /usr/share/org.example.Demo_App \"$@\"\n");
    std::ifstream desktop(unpacked.path() / "usr/share/applications/org.example.Demo_App.desktop");
    std::stringstream entry;
    entry << desktop.rdbuf();
    EXPECT_EQ(entry.str(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Demo App\n"
                           "Comment=Shows things.\n"
                           "Exec=/usr/bin/org.example.demo-app --open-url %u\n"
                           "Icon=org.example.Demo_App\n"
                           "Terminal=false\n"
                           "MimeType=x-scheme-handler/demo;\n"
                           "X-Tevara-Package=/usr/share/org.example.Demo_App\n");
    // is_symlink is also false for a missing file; that the file exists is known from the listing
    // above.
    EXPECT_FALSE(std::filesystem::is_symlink(unpacked.path() /
                                             "usr/share/org.example.Demo_App/www/module.js"));
}

// The manifest reader accepts each of these versions, and it is the build that refuses them. An
// empty version has its own message; the others fail for a leading letter, a colon, a space or an
// underscore, the last being the separator in the package's file name.
TEST_F(DebPackageTest, VersionsThatDebianCannotTakeAreRefused) {
    for (const std::string version : {"", "v1.0", "1.0:beta", "1.0 beta", "1_0"}) {
        package.write("config.xml", "<widget version=\"" + version + "\"/>");
        std::string error;
        const auto app = AppManifest::read(package.root(), error);
        ASSERT_TRUE(app) << error;
        EXPECT_FALSE(DebPackage::build(*app, output.path(), error)) << version;
        EXPECT_NE(error.find(version.empty() ? "the widget has no version"
                                             : "cannot be a package version"),
                  std::string::npos)
            << error;
    }
    for (const std::string version : {"1", "1.0.0", "2.1~rc1+git-3"})
        EXPECT_TRUE(DebPackage::isValidVersion(version)) << version;
    // A refused build must leave no file behind, not even a partial one. The isValidVersion calls
    // only test strings and write nothing.
    EXPECT_TRUE(std::filesystem::is_empty(output.path()));
}

} // namespace
