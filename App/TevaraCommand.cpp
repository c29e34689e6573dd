#include "TevaraCommand.hpp"

#include "AppDelegate.hpp"
#include "ApplicationClasses.hpp"
#include "Commands/CreateCommand.hpp"
#include "Commands/DoctorCommand.hpp"
#include "Commands/ReloadOnChange.hpp"
#include "DistributionCommands.hpp"
#include "PageScreenshot.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/GtkApplicationRunner.hpp"
#include "Platform/Log.hpp"
#include "Platform/NetworkStatus.hpp"
#include "Platform/NotificationCenter.hpp"
#include "TEVClassRegistry.hpp"

#include <charconv>
#include <cstdio>
#include <glib.h>
#include <malloc.h>

namespace {

std::optional<Platform::Size> parseSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    int width = 0;
    int height = 0;
    const auto widthText = text.substr(0, x);
    const auto heightText = text.substr(x + 1);
    const auto [widthEnd, widthError] =
        std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
    const auto [heightEnd, heightError] =
        std::from_chars(heightText.data(), heightText.data() + heightText.size(), height);
    if (widthError != std::errc() || heightError != std::errc() ||
        widthEnd != widthText.data() + widthText.size() ||
        heightEnd != heightText.data() + heightText.size() || width <= 0 || height <= 0)
        return std::nullopt;
    return Platform::Size{static_cast<double>(width), static_cast<double>(height)};
}

} // namespace

std::optional<TevaraCommand> TevaraCommand::parse(const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& defaultPackage,
                                                  std::string& error) {
    if (!arguments.empty() && arguments[0] != "run") {
        error = "usage: tevara run [<app-package>] [--size WxH] [--open-url URL] "
                "[--screenshot FILE] [--test-camera] [--watch] [--inspect]\n"
                "       tevara create <folder> [--id org.example.app] [--name NAME]\n"
                "       tevara doctor\n"
                "       tevara install <app-package>\n"
                "       tevara uninstall <app-package | app-id>\n"
                "       tevara package <app-package> --deb [--output DIR]";
        return std::nullopt;
    }
    TevaraCommand command;
    command.package = defaultPackage;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--size" && hasValue) {
            const auto size = parseSize(arguments[++i]);
            if (!size) {
                error = "--size takes WIDTHxHEIGHT, for example 800x600";
                return std::nullopt;
            }
            command.size = *size;
        } else if (argument == "--open-url" && hasValue) {
            command.openURL = arguments[++i];
        } else if (argument == "--open-url") {
            // A desktop file's "--open-url %u" when the app is opened without a URL: the
            // launcher drops the field code and leaves the option last.
        } else if (argument == "--screenshot" && hasValue) {
            command.screenshot = arguments[++i];
        } else if (argument == "--test-camera") {
            command.testCamera = true;
        } else if (argument == "--watch") {
            command.watch = true;
        } else if (argument == "--inspect") {
            command.inspect = true;
        } else if (!argument.starts_with("--")) {
            command.package = argument;
        } else {
            error = "unknown option " + argument;
            return std::nullopt;
        }
    }
    return command;
}

namespace {

// Page messages and answers of several MiB are made and freed in quick succession, here and in
// the web engine's processes. Served from the heap rather than from fresh mappings, their pages
// are not faulted in again for each one; up to 64 MiB of freed heap is kept for that. The engine's
// processes start later and take the same settings from the environment, unless the user set
// their own.
void keepLargeBuffersInTheHeap() {
    constexpr int mmapThreshold = 32 * 1024 * 1024;
    constexpr int trimThreshold = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    g_setenv("GLIBC_TUNABLES",
             Platform::format("glibc.malloc.mmap_threshold=%d:glibc.malloc.trim_threshold=%d",
                              mmapThreshold, trimThreshold)
                 .c_str(),
             FALSE);
}

} // namespace

int runTevara(const TevaraCommand& command) {
    keepLargeBuffersInTheHeap();
    registerApplicationClasses(TEVClassRegistry::shared());
    std::error_code ignored;
    if (!std::filesystem::is_directory(command.package, ignored)) {
        Platform::log("No app package at " + command.package.string());
        return 1;
    }
    auto package =
        std::make_shared<Platform::AppPackage>(std::filesystem::absolute(command.package));
    Platform::AppPackage::setMain(package);

    // The system's network state is asked for now, without waiting, so that it is known by
    // the time the page first asks for it.
    Platform::NetworkStatusSource::current();
    AppDelegate delegate(command.inspect);
    Platform::Application::shared().setDelegate(&delegate);
    Platform::NotificationCenter::Observation screenshot;
    if (command.screenshot)
        screenshot = saveScreenshotOnceSettled(delegate, *command.screenshot);
    const auto watch = command.watch ? reloadOnChange(package->root() / "www") : nullptr;
    const int status = Platform::runGtkApplication(
        {package->bundleIdentifier(), command.size, command.openURL, command.testCamera});
    Platform::Application::shared().setDelegate(nullptr);
    return status;
}

int runTevaraCommandLine(int argc, char** argv, const std::filesystem::path& defaultPackage) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto status = runDistributionCommand(arguments))
        return *status;
    if (!arguments.empty() && arguments[0] == "create")
        return runCreateCommand({arguments.begin() + 1, arguments.end()});
    if (!arguments.empty() && arguments[0] == "doctor")
        return runDoctorCommand({arguments.begin() + 1, arguments.end()});
    std::string error;
    const auto command = TevaraCommand::parse(arguments, defaultPackage, error);
    if (!command) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return runTevara(*command);
}
