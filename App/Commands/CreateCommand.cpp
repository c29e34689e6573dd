/*
 * Implements `tevara create`: turns the arguments into a checked CreateCommand, then writes the
 * package folder from the AppTemplate texts and the installed page modules. parse does all the
 * checks on the id and the name, and write depends on them, because the templates insert the id
 * unescaped. Both report problems as text, which runCreateCommand prints to stderr and turns into
 * an exit code.
 */
#include "CreateCommand.hpp"

#include "AppTemplate.hpp"
#include "TevaraResources.hpp"

#include <cstdio>
#include <fstream>
#include <gio/gio.h>

namespace {

constexpr const char* kUsage = "usage: tevara create <folder> [--id org.example.app] [--name NAME]";

// Every text the name is written into (XML, the information list, HTML) takes any UTF-8 text
// once escaped, except control characters, which XML cannot carry at all.
bool isWritableName(const std::string& name) {
    // Validation must come first, as the loop below steps by UTF-8 lead bytes and is only defined
    // for valid text. Given an explicit length, it also rejects embedded NUL bytes, so the loop
    // does not stop short of the end.
    if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return false;
    for (const char* c = name.c_str(); *c; c = g_utf8_next_char(c))
        if (g_unichar_iscntrl(g_utf8_get_char(c)))
            return false;
    return true;
}

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a disk that fills up at the last moment still shows in the
    // stream state tested next.
    out.close();
    return static_cast<bool>(out);
}

// "apps/demo/", "apps/demo" and "." (in apps/demo) all name the folder "demo".
std::string folderNameOf(const std::filesystem::path& folder) {
    // Works on the text of the path alone, so the folder need not exist yet. Normalizing
    // "apps/demo/" keeps the trailing slash, which makes filename() empty; the parent path is then
    // the folder itself.
    auto path = std::filesystem::absolute(folder).lexically_normal();
    if (path.filename().empty())
        path = path.parent_path();
    return path.filename().string();
}

bool isPageModule(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.ends_with(".js") || name.ends_with(".d.ts");
}

} // namespace

std::string appIdForFolderName(const std::string& folderName) {
    std::string element;
    for (const char c : folderName) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        // Letters and digits are kept in lower case and each run of other bytes becomes one
        // underscore, except at the start. "2048 Game!" becomes "2048_game_", is trimmed to
        // "2048_game", and gets a prefix for its leading digit: "org.example.app_2048_game".
        if (g_ascii_isalnum(lower))
            element += lower;
        else if (!element.empty() && element.back() != '_')
            element += '_';
    }
    while (!element.empty() && element.back() == '_')
        element.pop_back();
    if (element.empty())
        element = "app";
    // An element of an application id may not begin with a digit.
    if (g_ascii_isdigit(element.front()))
        element.insert(0, "app_");
    return "org.example." + element;
}

std::optional<CreateCommand> CreateCommand::parse(const std::vector<std::string>& arguments,
                                                  std::string& error) {
    CreateCommand command;
    std::optional<std::string> appId;
    std::optional<std::string> name;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option takes the next argument whatever it looks like, and a repeated option keeps
        // its last value. A second folder falls through to the usage error.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--id" && hasValue)
            appId = arguments[++i];
        else if (argument == "--name" && hasValue)
            name = arguments[++i];
        else if (!argument.starts_with("--") && command.folder.empty())
            command.folder = argument;
        else {
            error =
                argument.starts_with("--") ? "unknown option " + argument + "\n" + kUsage : kUsage;
            return std::nullopt;
        }
    }
    if (command.folder.empty()) {
        error = kUsage;
        return std::nullopt;
    }
    // Fills in whatever was not given. The checks below cover derived values too: for the folder
    // "/" the name comes out empty and is refused unless --name is given.
    const std::string folderName = folderNameOf(command.folder);
    command.appId = appId.value_or(appIdForFolderName(folderName));
    command.name = name.value_or(folderName);
    // The id names the application on the session bus and the app's folders: the bus's rules
    // for application ids are the rules for it.
    if (!g_application_id_is_valid(command.appId.c_str())) {
        error = "--id takes a reverse-DNS name such as org.example.app (letters, digits, '_' and "
                "'-', at least two parts separated by dots, no part beginning with a digit): " +
                command.appId;
        return std::nullopt;
    }
    if (!isWritableName(command.name)) {
        error = "--name takes a non-empty UTF-8 text without control characters";
        return std::nullopt;
    }
    return command;
}

std::string CreateCommand::write(const std::filesystem::path& pageModules) const {
    std::error_code error;
    // An existing empty folder is accepted.
    if (std::filesystem::exists(folder, error) && (!std::filesystem::is_directory(folder, error) ||
                                                   !std::filesystem::is_empty(folder, error)))
        return folder.string() + " exists and is not an empty folder; choose a new folder";
    // Looked for before any folder is made, so an incomplete installation leaves nothing behind.
    if (!std::filesystem::is_regular_file(pageModules / "tevara.js", error))
        return "tevara.js is not in " + pageModules.string() + "; is tevara installed whole?";
    const auto www = folder / "www";
    // Also makes the package folder itself, as the parent of www, so the files below have a place
    // to go.
    std::filesystem::create_directories(www, error);
    if (error)
        return "cannot make " + www.string() + ": " + error.message();
    if (!writeFile(folder / "config.xml", AppTemplate::configXml(appId, name)) ||
        !writeFile(folder / "Info.plist", AppTemplate::infoPlist(appId, name)) ||
        !writeFile(www / "index.html", AppTemplate::indexHtml(name)))
        return "cannot write the package's files in " + folder.string();
    // If the folder cannot be opened, the iterator starts at its end and the loop is skipped; the
    // test after the loop then reports the error.
    for (const auto& entry : std::filesystem::directory_iterator(pageModules, error)) {
        if (!isPageModule(entry.path()))
            continue;
        // Without an overwrite option, copy_file fails on a target that already exists instead of
        // replacing it.
        std::filesystem::copy_file(entry.path(), www / entry.path().filename(), error);
        if (error)
            return "cannot copy " + entry.path().string() + ": " + error.message();
    }
    if (error)
        return "cannot read " + pageModules.string() + ": " + error.message();
    return {};
}

int runCreateCommand(const std::vector<std::string>& arguments) {
    std::string error;
    const auto command = CreateCommand::parse(arguments, error);
    if (!command) {
        // Errors go to stderr and the success message to stdout, so a script can tell them apart.
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (const std::string failure = command->write(TevaraResources::dataFolder() / "js");
        !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::printf("Created %s (%s) in %s\nRun it with: tevara run %s --watch\n",
                command->name.c_str(), command->appId.c_str(), command->folder.c_str(),
                command->folder.c_str());
    return 0;
}
