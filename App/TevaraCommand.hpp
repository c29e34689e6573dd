#pragma once

#include "Platform/Geometry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line: tevara create (Commands/CreateCommand.hpp), tevara doctor
// (Commands/DoctorCommand.hpp) or tevara run [<app-package>] [--size WxH] [--open-url URL]
// [--screenshot FILE] [--test-camera] [--watch] [--inspect]; with no arguments, or no package, it
// runs the showcase. With --screenshot the app saves the page as FILE once the first page has
// loaded and settled, then quits (PageScreenshot.hpp). With --test-camera the camera shows a test
// pattern (for machines without one). With --watch the page reloads when a file under the
// package's www changes (Commands/ReloadOnChange.hpp). With --inspect the web inspector can be
// opened and the page's console goes to the log, whatever the package's InspectableWebview says.
// A trailing --open-url without a URL is no URL. The other commands (install, uninstall,
// package) are DistributionCommands.hpp.
struct TevaraCommand {
    std::filesystem::path package;
    Platform::Size size{1024, 768};
    std::optional<std::string> openURL;
    std::optional<std::filesystem::path> screenshot;
    bool testCamera = false;
    bool watch = false;
    bool inspect = false;

    // nullopt with `error` set when the arguments make no sense.
    static std::optional<TevaraCommand> parse(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& defaultPackage,
                                              std::string& error);
};

// Runs the app package; answers the process exit status.
int runTevara(const TevaraCommand& command);

// main() of a tevara command: parses argv (after the program name) and runs it; a command line
// that makes no sense is explained on stderr and answers 2.
int runTevaraCommandLine(int argc, char** argv, const std::filesystem::path& defaultPackage = {});
