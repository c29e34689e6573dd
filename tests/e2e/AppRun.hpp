#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One run of the end-to-end app on an app package: its log lines, collected until the page
// reports "E2E DONE" (or the timeout passes), after which the app is asked to quit. `onLine`, when
// given, sees each line (without the logger's prefix) as it comes, for tests that act on what the
// app says while it runs.
struct AppRun {
    std::vector<std::string> lines;
    bool finished = false; // the page reported DONE

    static AppRun start(const std::filesystem::path& package,
                        std::vector<std::string> arguments = {},
                        std::vector<std::pair<std::string, std::string>> environment = {},
                        std::chrono::seconds timeout = std::chrono::seconds(60),
                        const std::function<void(std::string_view line)>& onLine = {});

    bool logged(std::string_view line) const;
    // Lines the page reported as failed checks.
    std::vector<std::string> failures() const;
    size_t passes() const;
    std::string transcript() const;
};
