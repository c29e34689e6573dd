/*
 * Parses the install, uninstall and package commands and carries them out through UserInstall and
 * DebPackage. runDistributionCommand picks the command and returns its exit status; each command
 * reads the manifest first where it has a package, then does its work and reports the outcome.
 * Results go to standard output, complaints and warnings to standard error. Usage errors end
 * through usage() with 2, other failures through failed() with 1.
 */
#include "DistributionCommands.hpp"

#include "AppManifest.hpp"
#include "DebPackage.hpp"
#include "TevaraResources.hpp"
#include "UserInstall.hpp"

#include <cstdio>
#include <gio/gio.h>

namespace {

constexpr char kUsage[] = "usage: tevara install <app-package>\n"
                          "       tevara uninstall <app-package | app-id>\n"
                          "       tevara package <app-package> --deb [--output DIR]";

int usage() {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

int failed(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}

// A database that could not be refreshed is only a warning: the desktop file is already written or
// removed by then, so the command still answers 0.
void warnIfDatabaseStale(const std::filesystem::path& applications) {
    const std::string complaint = UserInstall::updateDesktopDatabase(applications);
    if (!complaint.empty())
        std::fprintf(stderr, "The desktop database was not updated: %s\n", complaint.c_str());
}

int install(const std::string& package) {
    std::string error;
    const auto app = AppManifest::read(package, error);
    if (!app)
        return failed(error);
    const auto applications = UserInstall::applicationsFolder();
    // The path of the running tevara is passed along with the app, in contrast to a Debian
    // package, whose launcher names a fixed /usr/bin/tevara.
    const auto file =
        UserInstall::install(*app, TevaraResources::executable(), applications, error);
    if (!file)
        return failed(error);
    std::printf("Installed %s\n", file->c_str());
    for (const auto& scheme : app->urlSchemes)
        std::printf("Opens %s: URLs\n", scheme.c_str());
    warnIfDatabaseStale(applications);
    return 0;
}

// The package's app id; an argument that is no folder is taken for the id itself, so an app
// whose package is gone can still be uninstalled.
int uninstall(const std::string& packageOrId) {
    std::string error;
    std::string id = packageOrId;
    std::error_code ignored;
    // A folder wins over an id of the same spelling. The error_code makes a path that cannot be
    // examined count as no folder instead of throwing.
    if (std::filesystem::is_directory(packageOrId, ignored)) {
        const auto app = AppManifest::read(packageOrId, error);
        if (!app)
            return failed(error);
        // The text becomes a file name below, so it has to be a valid application id; one with a
        // slash in it is turned away here.
        id = app->id;
    } else if (!g_application_id_is_valid(id.c_str())) {
        return failed("No app package or app id " + packageOrId);
    }
    const auto applications = UserInstall::applicationsFolder();
    // uninstall can answer false with `error` left empty, which is read as the app not being
    // installed; a filled `error` is reported as it is.
    if (!UserInstall::uninstall(id, applications, error))
        return failed(!error.empty() ? error
                                     : id + " is not installed: no " + id + ".desktop in " +
                                           applications.string());
    std::printf("Removed %s\n", (applications / (id + ".desktop")).c_str());
    warnIfDatabaseStale(applications);
    return 0;
}

int package(const std::vector<std::string>& arguments) {
    std::optional<std::string> package;
    std::filesystem::path output = ".";
    bool deb = false;
    // Starts at 1 because arguments[0] is the command itself. Options and the package may come in
    // any order, and a repeated --output keeps the last folder.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--deb")
            deb = true;
        else if (arguments[i] == "--output" && i + 1 < arguments.size())
            output = arguments[++i];
        else if (!arguments[i].starts_with("--") && !package)
            package = arguments[i];
        else
            return usage();
    }
    // Debian's is the one kind of package made so far; the option keeps room for others.
    if (!package || !deb)
        return usage();
    std::string error;
    const auto app = AppManifest::read(*package, error);
    if (!app)
        return failed(error);
    const auto file = DebPackage::build(*app, output, error);
    if (!file)
        return failed(error);
    std::printf("Wrote %s\n", file->c_str());
    // The package is already built at this point, without a Maintainer field, so this is a warning
    // and the status stays 0.
    if (app->author.empty())
        std::fprintf(stderr, "config.xml has no <author>: the package names no maintainer\n");
    return 0;
}

} // namespace

std::optional<int> runDistributionCommand(const std::vector<std::string>& arguments) {
    // nullopt means the command is not one of these, which leaves the caller free to try others;
    // it is not a failure.
    if (arguments.empty())
        return std::nullopt;
    const std::string& command = arguments[0];
    // Receives the whole list since it parses its own options; install and uninstall take exactly
    // one operand, checked below.
    if (command == "package")
        return package(arguments);
    if (command != "install" && command != "uninstall")
        return std::nullopt;
    if (arguments.size() != 2 || arguments[1].starts_with("--"))
        return usage();
    return command == "install" ? install(arguments[1]) : uninstall(arguments[1]);
}
