#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Runs a program with extra environment variables and hands each line it writes to stderr to
// `onLine`. The first true answer sends the program `stopSignal` (by default SIGTERM, which asks
// it to quit), and `timeout` passing first sends SIGTERM; the lines it writes meanwhile still come.
// Returns once the program has ended: nullopt, or why it could not be started. Shared by the
// end-to-end tests and the benchmarks.
std::optional<std::string>
runReadingStderr(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 std::chrono::seconds timeout,
                 const std::function<bool(std::string_view line)>& onLine,
                 int stopSignal = SIGTERM);

// What a program that runs to its end wrote (stdout, then stderr) and its exit status (-1 when
// it could not start or did not exit normally).
struct ProgramOutput {
    int status = -1;
    std::string output;
};
ProgramOutput runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment);
