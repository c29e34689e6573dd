/*
 * Writes, replaces and removes one desktop file per app id in a given applications folder.
 * install() and uninstall() derive the same path through desktopFile() and ask writtenByTevara()
 * before touching an existing file, so a file from elsewhere stays as it is. Neither refreshes the
 * desktop's cache: updateDesktopDatabase() is a separate step to run after a change.
 */
#include "UserInstall.hpp"

#include "DesktopEntry.hpp"
#include "HelperProgram.hpp"

#include <cerrno>
#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>

namespace UserInstall {

namespace {

std::filesystem::path desktopFile(const std::string& appId,
                                  const std::filesystem::path& applications) {
    return applications / (appId + ".desktop");
}

// Whether `file` is a desktop file that tevara wrote (it names the package it runs).
bool writtenByTevara(const std::filesystem::path& file) {
    // A file that cannot be loaded as a key file skips the key test and counts as foreign, so it
    // is neither overwritten nor removed.
    GKeyFile* entry = g_key_file_new();
    const bool ours = g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr) &&
                      g_key_file_has_key(entry, G_KEY_FILE_DESKTOP_GROUP,
                                         std::string(DesktopEntry::kPackageKey).c_str(), nullptr);
    g_key_file_free(entry);
    return ours;
}

} // namespace

std::filesystem::path applicationsFolder() {
    // GLib answers ~/.local/share when XDG_DATA_HOME is not set.
    return std::filesystem::path(g_get_user_data_dir()) / "applications";
}

std::optional<std::filesystem::path> install(const AppManifest& app,
                                             const std::filesystem::path& tevara,
                                             const std::filesystem::path& applications,
                                             std::string& error) {
    const auto file = desktopFile(app.id, applications);
    std::error_code ignored;
    // The ownership test comes before anything is created or written. A file that tevara wrote
    // earlier passes it and is replaced, so installing again updates the entry.
    if (std::filesystem::exists(file, ignored) && !writtenByTevara(file)) {
        error = file.string() + " exists and was not written by tevara: it is left as it is";
        return std::nullopt;
    }
    if (g_mkdir_with_parents(applications.c_str(), 0755) != 0) {
        error = "Cannot make " + applications.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // --open-url stays last, so that a launch without a URL leaves it as a trailing option, which
    // the run command accepts.
    const std::string text =
        DesktopEntry::text(app, {tevara.string(), "run", app.package.string(), "--open-url"},
                           app.icon ? app.icon->string() : "", app.package.string());
    GError* failure = nullptr;
    // The consistent mode writes a temporary file and renames it over the old one, so a reader
    // sees either the old entry or the new one, not half of it.
    if (!g_file_set_contents_full(file.c_str(), text.data(), gssize(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &failure)) {
        error = failure->message;
        g_error_free(failure);
        return std::nullopt;
    }
    return file;
}

bool uninstall(const std::string& appId, const std::filesystem::path& applications,
               std::string& error) {
    const auto file = desktopFile(appId, applications);
    std::error_code ignored;
    // Nothing to remove is not a failure: `error` is left untouched. Callers tell the two false
    // answers apart by it, so it should be empty on entry.
    if (!std::filesystem::exists(file, ignored))
        return false;
    if (!writtenByTevara(file)) {
        error = file.string() + " was not written by tevara: it is left as it is";
        return false;
    }
    if (g_remove(file.c_str()) != 0) {
        error = "Cannot remove " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string updateDesktopDatabase(const std::filesystem::path& applications) {
    // A system without the helper gives no complaint, the same answer as a successful run.
    if (!HelperProgram::isInstalled("update-desktop-database"))
        return {};
    return HelperProgram::run({"update-desktop-database", applications.string()}).complaint;
}

} // namespace UserInstall
