/*
 * Turns a child's stderr into a BenchRun while the child is still running. start hands each text
 * it is given to a callback that keeps it in the transcript, strips the log prefix and passes
 * BENCH texts to record. Failures from the program and from running it end up in one list, so
 * callers need to look at only one.
 */
#include "BenchRun.hpp"

#include "ProgramLines.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kLogPrefix = "[tevara] ";
constexpr std::string_view kBenchPrefix = "BENCH ";

// Records one "BENCH ..." text; answers true for "DONE".
bool record(BenchRun& run, std::string_view text, double sinceSpawnMs) {
    if (text == "DONE")
        return true;
    if (text == "ready") {
        // emplace keeps the first "ready"; any other figure reported twice keeps its last value.
        run.figures.emplace("ready", sinceSpawnMs);
        return false;
    }
    if (text.starts_with("FAIL ")) {
        // A failure does not end the run; reading goes on towards DONE.
        run.failures.emplace_back(text.substr(5));
        return false;
    }
    // "read.ms 12.5" is stored as 12.5 under "read.ms"; without a space or a number the text
    // becomes a failure.
    const size_t space = text.find(' ');
    double value = 0;
    if (space == std::string_view::npos ||
        std::from_chars(text.data() + space + 1, text.data() + text.size(), value).ec !=
            std::errc())
        run.failures.emplace_back("unreadable line: " + std::string(text));
    else
        run.figures[std::string(text.substr(0, space))] = value;
    return false;
}

} // namespace

BenchRun BenchRun::start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::chrono::seconds timeout) {
    BenchRun run;
    const auto spawned = std::chrono::steady_clock::now();
    const auto failure = runReadingStderr(argv, environment, timeout, [&](std::string_view text) {
        const std::chrono::duration<double, std::milli> sinceSpawn =
            std::chrono::steady_clock::now() - spawned;
        run.transcript.append(text).push_back('\n');
        // The prefix is optional, so lines with and without it are treated alike.
        if (text.starts_with(kLogPrefix))
            text.remove_prefix(kLogPrefix.size());
        if (text.starts_with(kBenchPrefix) &&
            record(run, text.substr(kBenchPrefix.size()), sinceSpawn.count()))
            run.finished = true;
        return run.finished;
    });
    if (failure)
        run.failures.push_back(*failure);
    return run;
}

bool BenchRun::complete(const std::vector<std::string>& names) const {
    return finished && failures.empty() &&
           std::all_of(names.begin(), names.end(),
                       [this](const std::string& name) { return figures.contains(name); });
}
