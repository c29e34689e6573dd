/*
 * Hands the app's command line to runReadingStderr, keeps each line that comes back, and answers a
 * test's questions from them. Lines are stored raw: the queries strip the logger's prefix as they
 * compare, while the transcript keeps it.
 */
#include "AppRun.hpp"

#include "ProgramLines.hpp"

#include <algorithm>

namespace {

constexpr std::string_view kPrefix = "[tevara] ";

// Returns a view into the caller's text, which must outlive it: "[tevara] E2E DONE" gives "E2E
// DONE".
std::string_view withoutPrefix(std::string_view line) {
    return line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : line;
}

} // namespace

AppRun AppRun::start(const std::filesystem::path& package, std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> environment,
                     std::chrono::seconds timeout,
                     const std::function<void(std::string_view line)>& onLine) {
    std::vector<std::string> command{TEVARA_E2E_APP, "run", package.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    AppRun run;
    const auto failure =
        runReadingStderr(command, environment, timeout, [&](std::string_view line) {
            run.lines.emplace_back(line);
            if (onLine)
                onLine(withoutPrefix(line));
            // Stays true once set, and comes after onLine, so the callback sees the closing line
            // too.
            run.finished = run.finished || withoutPrefix(line) == "E2E DONE";
            return run.finished;
        });
    // Kept as the last line, so a failed assertion's transcript shows it.
    if (failure)
        run.lines.push_back(*failure);
    return run;
}

// The whole line must match; a longer one containing the text does not count.
bool AppRun::logged(std::string_view line) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& logged) { return withoutPrefix(logged) == line; });
}

std::vector<std::string> AppRun::failures() const {
    std::vector<std::string> failed;
    for (const auto& line : lines)
        if (withoutPrefix(line).starts_with("E2E FAIL "))
            failed.emplace_back(withoutPrefix(line));
    return failed;
}

size_t AppRun::passes() const {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return withoutPrefix(line).starts_with("E2E PASS ");
    });
}

std::string AppRun::transcript() const {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}
