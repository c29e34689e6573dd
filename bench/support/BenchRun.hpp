#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One run of a bench program: the "BENCH <name> <value>" lines it writes to stderr, until it
// writes "BENCH DONE" (then it is asked to quit) or the timeout passes. "BENCH ready" is timed
// by the driver, from just before the process is spawned.
struct BenchRun {
    bool finished = false;
    std::map<std::string, double> figures; // "ready" in ms since the spawn
    std::vector<std::string> failures;     // the texts of "BENCH FAIL <text>" lines
    std::string transcript;                // everything written to stderr

    static BenchRun start(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          std::chrono::seconds timeout);

    bool complete(const std::vector<std::string>& names) const;
};
