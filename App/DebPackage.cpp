/*
 * Lays out an app's files in a temporary tree that mirrors the installed system, then has dpkg-deb
 * pack that tree. build checks the version and the tool before it touches the disk, fills the
 * tree, settles the file modes while measuring the size, and writes the control file last because
 * it needs that size. Layout failures arrive as filesystem_error and are turned into `error` in
 * one place. The temporary tree goes away on every return from build, after dpkg-deb has finished
 * with it.
 */
#include "DebPackage.hpp"

#include "DesktopEntry.hpp"
#include "HelperProgram.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <fstream>
#include <glib.h>

namespace fs = std::filesystem;

namespace DebPackage {

namespace {

// Where the tevara package puts the command.
constexpr std::string_view kTevara = "/usr/bin/tevara";

// A folder of its own for laying out the package's files, removed with them.
class StagingFolder {
public:
    // A failed g_dir_make_tmp leaves the path empty instead of throwing; build tests for that
    // before using it.
    StagingFolder() {
        char* made = g_dir_make_tmp("tevara-deb-XXXXXX", nullptr);
        path_ = made ? made : "";
        g_free(made);
    }
    ~StagingFolder() {
        // The error_code keeps remove_all from throwing out of the destructor; what cannot be
        // removed stays behind.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& file, std::string_view contents) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
    // Closing flushes the buffer, so a full disk shows up in the stream state tested next. The
    // exception has the type that build catches for its other file operations.
    out.close();
    if (!out)
        throw fs::filesystem_error("cannot write", file, std::make_error_code(std::errc::io_error));
}

// 0644 for plain files and 0755 for folders and the launcher, where the execute bit is what lets
// others enter a folder.
constexpr auto kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr auto kProgram =
    kReadable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Everyone may read what the package installs, whatever the modes in the app's folder were (or
// the umask); the launcher alone is a program. Answers the Installed-Size in KiB, counted as
// dpkg-gencontrol counts it: each file's size rounded up, and one for each folder.
std::uintmax_t settleModes(const fs::path& root, const fs::path& launcher) {
    std::uintmax_t kibibytes = 0;
    // The iterator below yields what is inside root but not root itself, so root's mode is set
    // here; it is not counted in the size.
    fs::permissions(root, kProgram);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) {
            fs::permissions(entry.path(), kProgram);
            kibibytes += 1;
        } else {
            fs::permissions(entry.path(), entry.path() == launcher ? kProgram : kReadable);
            // Adding 1023 rounds up: a file of 1 or 1024 bytes counts as 1 KiB, one of 1025 bytes
            // as 2, and an empty one as 0.
            kibibytes += (entry.file_size() + 1023) / 1024;
        }
    }
    return kibibytes;
}

// The fields are joined as they come, so the version must have passed isValidVersion. The
// Maintainer field is left out when config.xml names no author. "Architecture: all" matches the
// _all in the file name that build chooses.
std::string controlFile(const AppManifest& app, const std::string& name,
                        std::uintmax_t installedSize) {
    std::string control =
        "Package: " + name + "\nVersion: " + app.version + "\nArchitecture: all\n";
    if (!app.author.empty())
        control += "Maintainer: " + app.author + "\n";
    control += "Installed-Size: " + std::to_string(installedSize) + "\n";
    control += "Depends: tevara\nSection: misc\nPriority: optional\n";
    control += "Description: " + app.name + "\n";
    // In a control file the longer description continues on lines that begin with a space.
    if (!app.description.empty())
        control += " " + app.description + "\n";
    return control;
}

} // namespace

// Debian package names allow neither capitals nor underscores: org.example.My_App becomes
// org.example.my-app.
std::string packageName(const std::string& appId) {
    std::string name = Platform::lowercased(appId);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

bool isValidVersion(std::string_view version) {
    // "1.0.0" and "2.1~beta-1" pass; "v1.0" fails on its first character and "1:2.0" on the colon.
    // The same text goes into the .deb's file name, so the characters let through here must also
    // suit a path, which a slash would not.
    if (version.empty() || version[0] < '0' || version[0] > '9')
        return false;
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == '+' || c == '~' || c == '-';
    });
}

std::optional<fs::path> build(const AppManifest& app, const fs::path& outputFolder,
                              std::string& error) {
    if (!isValidVersion(app.version)) {
        error = app.version.empty()
                    ? "config.xml: the widget has no version, which the package needs (for "
                      "example version=\"1.0.0\")"
                    : "config.xml: the version \"" + app.version +
                          "\" cannot be a package version: it starts with a digit and holds "
                          "letters, digits and \".+~-\" only";
        return std::nullopt;
    }
    if (!HelperProgram::isInstalled("dpkg-deb")) {
        error = "dpkg-deb is not installed: it comes with the Debian package dpkg";
        return std::nullopt;
    }
    // Declared in build's own scope so that the tree outlives the dpkg-deb run below.
    const StagingFolder staging;
    if (staging.path().empty()) {
        error = "Cannot make a temporary folder for the package's files";
        return std::nullopt;
    }
    // The app id is a valid application id, so it is safe as a file name and in the launcher's
    // shell text as it is.
    const std::string name = packageName(app.id);
    const fs::path root = staging.path() / "root";
    const fs::path appFolder = "/usr/share/" + app.id;
    const fs::path launcher = "/usr/bin/" + name;
    const fs::path deb = outputFolder / (name + "_" + app.version + "_all.deb");
    try {
        // Links in the app's folder are followed: the package holds what they lead to.
        fs::create_directories(root / appFolder.relative_path().parent_path());
        fs::copy(app.package, root / appFolder.relative_path(), fs::copy_options::recursive);
        // exec replaces the shell with tevara, so signals and the exit status pass straight
        // through, and "$@" hands on the launcher's arguments with their spaces intact.
        writeFile(root / launcher.relative_path(), "#!/bin/sh\nexec " + std::string(kTevara) +
                                                       " run " + appFolder.string() + " \"$@\"\n");
        std::string icon;
        if (app.icon) {
            icon = app.id;
            // The desktop entry names the icon by app id without a folder or extension, and
            // desktops look such names up in pixmaps. The extension is lower-cased because that
            // lookup expects .png, not .PNG.
            const fs::path pixmap = root / "usr/share/pixmaps" /
                                    (app.id + Platform::lowercased(app.icon->extension().string()));
            fs::create_directories(pixmap.parent_path());
            fs::copy_file(*app.icon, pixmap);
        }
        writeFile(
            root / "usr/share/applications" / (app.id + ".desktop"),
            DesktopEntry::text(app, {launcher.string(), "--open-url"}, icon, appFolder.string()));
        // Must run after the app's files, launcher, icon and desktop entry are in place, or they
        // would miss their modes and the count, and before DEBIAN exists, since control data is
        // not part of the installed size.
        const auto installedSize = settleModes(root, root / launcher.relative_path());
        writeFile(root / "DEBIAN/control", controlFile(app, name, installedSize));
        // settleModes has already run, so the control file and its folder get their modes
        // separately.
        fs::permissions(root / "DEBIAN/control", kReadable);
        fs::permissions(root / "DEBIAN", kProgram);
        fs::create_directories(outputFolder);
    } catch (const fs::filesystem_error& failure) {
        error = "Cannot lay out the package's files: " + std::string(failure.what());
        return std::nullopt;
    }
    // --root-owner-group records root as the owner of the packed files, so an ordinary user can
    // build the package without fakeroot.
    const auto dpkg = HelperProgram::run(
        {"dpkg-deb", "--root-owner-group", "--build", root.string(), deb.string()});
    if (!dpkg.ran) {
        error = dpkg.complaint;
        return std::nullopt;
    }
    return deb;
}

} // namespace DebPackage
