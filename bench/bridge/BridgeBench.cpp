// The bridge against the real engine: the tevara command on the bench package, against a minimal
// WebKitGTK program of our own (BridgeBaseline) running the same page workloads. The two
// alternate, the first of each pair switching every round; every figure is the median of the
// per-pair ratios. Needs a display: run under xvfb-run when there is none.
//
// usage: BridgeBench [--rounds N]
#include "BenchDriver.hpp"
#include "BenchRun.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <string>
#include <vector>

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(180);

struct Goal {
    const char* name;    // as the page reports it
    const char* label;   // as printed
    bool higherIsBetter; // calls per second, rather than time
    double limit;        // on tevara / baseline
};

const Goal kGoals[] = {
    {"roundtrip", "sequential round trip (ms)", false, 1.0},
    {"burst", "burst of 10,000 (calls/s)", true, 1.5},
    {"big", "4 MiB echo (ms)", false, 1.3},
    {"ready", "start to ready (ms)", false, 1.05},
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

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::parseRounds(argc, argv, 7);
    if (rounds == 0)
        return 2;
    if (!bench::hasDisplay("BridgeBench"))
        return 2;
    // Both programs get the same private, initially empty folders instead of the user's.
    const bench::PrivateHome home;
    if (home.folder().empty())
        return 1;
    const auto environment = home.environment();

    const std::string packages = TEVARA_BENCH_PACKAGES;
    const Program baseline{"baseline", {BRIDGE_BASELINE, packages + "/baseline/index.html"}};
    const Program subject{"tevara", {TEVARA_BRIDGE_BENCH_APP, "run", packages + "/bridge"}};

    std::printf("Bridge benchmark: %d rounds of baseline and tevara, alternating\n", rounds);
    std::fflush(stdout);
    std::vector<BenchRun> baselineRuns;
    std::vector<BenchRun> subjectRuns;
    bool ok = true;
    // Round 0 warms the caches of both and is not counted.
    for (int round = 0; round <= rounds && ok; ++round) {
        BenchRun baselineRun;
        BenchRun subjectRun;
        if (round % 2 == 0)
            ok = runProgram(baseline, environment, baselineRun) &&
                 runProgram(subject, environment, subjectRun);
        else
            ok = runProgram(subject, environment, subjectRun) &&
                 runProgram(baseline, environment, baselineRun);
        if (ok && round > 0) {
            baselineRuns.push_back(std::move(baselineRun));
            subjectRuns.push_back(std::move(subjectRun));
        }
    }
    if (!ok)
        return 1;

    std::printf("%-28s %12s %12s %8s   %s\n", "", "baseline", "tevara", "ratio", "goal");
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
        const double ratio = bench::median(ratios);
        const bool met = goal.higherIsBetter ? ratio >= goal.limit : ratio <= goal.limit;
        std::printf("%-28s %12.4g %12.4g %8.3f   %s %.2f %s\n", goal.label,
                    bench::median(baselineValues), bench::median(subjectValues), ratio,
                    goal.higherIsBetter ? ">=" : "<=", goal.limit, met ? "met" : "MISSED");
        std::printf("    pairs:");
        for (const double each : ratios)
            std::printf(" %.3f", each);
        std::printf("\n");
    }
    std::printf("ratio: tevara / baseline, median of the %zu per-pair ratios; the two value "
                "columns are medians of the raw figures\n",
                baselineRuns.size());
    return 0;
}
