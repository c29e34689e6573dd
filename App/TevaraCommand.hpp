#pragma once

#include "Platform/Geometry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line: tevara run [<app-package>] [--size WxH] [--open-url URL]; with no
// arguments, or no package, it runs the showcase.
struct TevaraCommand {
    std::filesystem::path package;
    Platform::Size size{1024, 768};
    std::optional<std::string> openURL;

    // nullopt with `error` set when the arguments make no sense.
    static std::optional<TevaraCommand> parse(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& defaultPackage,
                                              std::string& error);
};

// Runs the app package; answers the process exit status.
int runTevara(const TevaraCommand& command);
