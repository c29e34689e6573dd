// The bridge against the real engine: the tevara command on the bench package, against two
// minimal WebKitGTK programs of our own (BridgeBaseline) running the same page workloads: one
// answering each message with a script, one through the message's reply. The three take turns,
// the order rotating every round; every figure is the median of the per-round ratios. Needs a
// display: run under xvfb-run when there is none.
//
// usage: BridgeBench [--rounds N]
#include "BenchDriver.hpp"
#include "BenchRun.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(180);

struct Goal {
    const char* name;    // as the page reports it
    const char* label;   // as printed
    bool higherIsBetter; // calls per second, rather than time
    // On tevara / each baseline; none where no goal is set.
    std::optional<double> scriptLimit;
    std::optional<double> replyLimit;
};

const Goal kGoals[] = {
    {"roundtrip", "sequential round trip (ms)", false, 1.0, 1.05},
    {"burst", "burst of 10,000 (calls/s)", true, 1.5, 1.3},
    {"big", "4 MiB echo (ms)", false, 1.3, 1.2},
    {"ready", "start to ready (ms)", false, 1.05, std::nullopt},
};

struct Program {
    const char* label;
    std::vector<std::string> argv;
};

// Runs the program; on failure prints why and answers false.
bool runProgram(const Program& program,
                const std::vector<std::pair<std::string, std::string>>& environment,
                BenchRun& run) {
    std::vector<std::string> names;
    for (const Goal& goal : kGoals)
        names.emplace_back(goal.name);
    run = BenchRun::start(program.argv, environment, kRunTimeout);
    if (run.complete(names))
        return true;
    std::fprintf(stderr, "%s did not complete its workloads:\n", program.label);
    for (const auto& failure : run.failures)
        std::fprintf(stderr, "  FAIL %s\n", failure.c_str());
    std::fprintf(stderr, "--- its output ---\n%s", run.transcript.c_str());
    return false;
}

// Prints tevara against one baseline, goal by goal.
void printComparison(const char* baselineLabel, const std::vector<BenchRun>& baselineRuns,
                     const std::vector<BenchRun>& subjectRuns,
                     std::optional<double> Goal::*limitOf) {
    std::printf("\nagainst the %s baseline\n", baselineLabel);
    std::printf("%-28s %12s %12s %8s %8s %8s   %s\n", "", "baseline", "tevara", "ratio", "best",
                "worst", "goal");
    for (const Goal& goal : kGoals) {
        std::vector<double> ratios;
        std::vector<double> baselineValues;
        std::vector<double> subjectValues;
        for (size_t i = 0; i < baselineRuns.size(); ++i) {
            const double base = baselineRuns[i].figures.at(goal.name);
            const double value = subjectRuns[i].figures.at(goal.name);
            baselineValues.push_back(base);
            subjectValues.push_back(value);
            ratios.push_back(value / base);
        }
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const double best = goal.higherIsBetter ? *high : *low;
        const double worst = goal.higherIsBetter ? *low : *high;
        const double ratio = bench::median(ratios);
        std::printf("%-28s %12.4g %12.4g %8.3f %8.3f %8.3f", goal.label,
                    bench::median(baselineValues), bench::median(subjectValues), ratio, best,
                    worst);
        if (const auto limit = goal.*limitOf) {
            const bool met = goal.higherIsBetter ? ratio >= *limit : ratio <= *limit;
            std::printf("   %s %.2f %s", goal.higherIsBetter ? ">=" : "<=", *limit,
                        met ? "met" : "MISSED");
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::parseRounds(argc, argv, 7);
    if (rounds == 0)
        return 2;
    if (!bench::hasDisplay("BridgeBench"))
        return 2;
    // Every program gets the same private, initially empty folders instead of the user's.
    const bench::PrivateHome home;
    if (home.folder().empty())
        return 1;
    const auto environment = home.environment();

    const std::string packages = TEVARA_BENCH_PACKAGES;
    const std::array<Program, 3> programs = {
        Program{"script baseline", {BRIDGE_BASELINE, packages + "/baseline/index.html"}},
        Program{"reply baseline", {BRIDGE_BASELINE, "--reply", packages + "/baseline/reply.html"}},
        Program{"tevara", {TEVARA_BRIDGE_BENCH_APP, "run", packages + "/bridge"}},
    };

    std::printf("Bridge benchmark: %d rounds of the two baselines and tevara, taking turns\n",
                rounds);
    std::fflush(stdout);
    std::array<std::vector<BenchRun>, 3> runs;
    // Round 0 warms the caches of all three and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        std::array<BenchRun, 3> roundRuns;
        for (size_t turn = 0; turn < programs.size(); ++turn) {
            const size_t which = (turn + static_cast<size_t>(round)) % programs.size();
            if (!runProgram(programs[which], environment, roundRuns[which]))
                return 1;
        }
        if (round > 0)
            for (size_t which = 0; which < programs.size(); ++which)
                runs[which].push_back(std::move(roundRuns[which]));
    }

    printComparison("script", runs[0], runs[2], &Goal::scriptLimit);
    printComparison("reply", runs[1], runs[2], &Goal::replyLimit);
    std::printf("\nratio: tevara / baseline, median of the %zu per-round ratios (best and worst "
                "round beside it); the two value columns are medians of the raw figures\n",
                runs[2].size());
    return 0;
}
