#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// tevara create <folder> [--id org.example.app] [--name "My App"]: a new app package that runs
// as it is.
struct CreateCommand {
    std::filesystem::path folder;
    // Derived from the folder's name when not given.
    std::string appId;
    std::string name;

    // The arguments after "create"; nullopt with `error` set when they make no sense (an id
    // that is not reverse-DNS, a name that cannot be written).
    static std::optional<CreateCommand> parse(const std::vector<std::string>& arguments,
                                              std::string& error);

    // Writes the package, copying tevara.js and the page modules from `pageModules`; answers
    // an empty text, or why nothing (or not everything) could be written. A folder that exists
    // and is not empty is left alone.
    std::string write(const std::filesystem::path& pageModules) const;
};

// An app id derived from a folder name: "My App" gives "org.example.my_app".
std::string appIdForFolderName(const std::string& folderName);

// main() of tevara create: answers 0 once the package is written, 1 when it could not be, 2 for
// arguments that make no sense.
int runCreateCommand(const std::vector<std::string>& arguments);
