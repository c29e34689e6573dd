// Reading a 64 MiB file to the page as an ArrayBuffer: the File plugin's readAsArrayBuffer over
// the bridge, against a fetch of the file's tevfile:// URL by the same page. The page alternates
// the two, the first of each pair switching every pair; the time figure is the median of the
// per-pair ratios over every app run. With each read the page reports the host's peak resident
// growth, printed as a multiple of the file's size; its goal holds for every plugin read. Needs a
// display: run under xvfb-run when there is none.
//
// usage: FileBench [--rounds N]
#include "BenchDriver.hpp"
#include "BenchRun.hpp"
#include "RandomFile.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <string>
#include <vector>

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(300);
constexpr std::size_t kFileSize = 64 * 1024 * 1024;
constexpr const char* kBundleIdentifier = "org.ostrel.tevara.bench.file"; // as in its Info.plist
constexpr const char* kFileName = "filebench.bin";
constexpr double kGrowthGoal = 4.0; // plugin read: host peak growth / file size, below

// One way of reading, over every counted pair of every app run.
struct Way {
    const char* name; // as the page reports it
    std::vector<double> milliseconds;
    std::vector<double> growths; // multiples of the file's size
};

std::string figureName(const Way& way, const char* figure, int pair) {
    return std::string(way.name) + "." + figure + "." + std::to_string(pair);
}

// Checks one app run's report and adds its figures; on failure prints why and answers false.
bool collect(const BenchRun& run, std::uint32_t sum, Way& plugin, Way& fetch,
             std::vector<double>& ratios) {
    std::vector<std::string> problems = run.failures;
    if (!run.finished)
        problems.emplace_back("the page did not finish");
    const int pairs = run.figures.contains("pairs") ? int(run.figures.at("pairs")) : 0;
    if (pairs <= 0)
        problems.emplace_back("no pairs reported");
    for (int pair = 0; pair < pairs && problems.empty(); ++pair) {
        for (Way* way : {&plugin, &fetch}) {
            for (const char* figure : {"ms", "growth", "length", "sum"})
                if (!run.figures.contains(figureName(*way, figure, pair)))
                    problems.push_back("missing " + figureName(*way, figure, pair));
            if (!problems.empty())
                break;
            if (run.figures.at(figureName(*way, "length", pair)) != double(kFileSize))
                problems.push_back(figureName(*way, "length", pair) + " is not the file's size");
            if (run.figures.at(figureName(*way, "sum", pair)) != double(sum))
                problems.push_back(figureName(*way, "sum", pair) + " is not the file's checksum");
        }
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "the app run failed:\n");
        for (const auto& problem : problems)
            std::fprintf(stderr, "  %s\n", problem.c_str());
        std::fprintf(stderr, "--- its output ---\n%s", run.transcript.c_str());
        return false;
    }
    for (int pair = 0; pair < pairs; ++pair) {
        for (Way* way : {&plugin, &fetch}) {
            way->milliseconds.push_back(run.figures.at(figureName(*way, "ms", pair)));
            way->growths.push_back(run.figures.at(figureName(*way, "growth", pair)) /
                                   double(kFileSize));
        }
        ratios.push_back(plugin.milliseconds.back() / fetch.milliseconds.back());
    }
    return true;
}

void printValues(const char* label, const std::vector<double>& values) {
    std::printf("    %s:", label);
    for (const double each : values)
        std::printf(" %.3f", each);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::parseRounds(argc, argv, 3);
    if (rounds == 0)
        return 2;
    if (!bench::hasDisplay("FileBench"))
        return 2;
    // The app gets private folders instead of the user's; the file is in its persistent root.
    const bench::PrivateHome home;
    if (home.folder().empty())
        return 1;
    const std::filesystem::path folder = home.folder();
    const auto environment = home.environment();
    const auto sum =
        writeRandomFile(folder / "data" / kBundleIdentifier / "Documents" / kFileName, kFileSize);

    Way plugin{"plugin", {}, {}};
    Way fetch{"fetch", {}, {}};
    std::vector<double> ratios;
    std::vector<double> runRatios;
    bool ok = sum.has_value();
    if (!ok)
        std::fprintf(stderr, "could not write the %zu-byte file\n", kFileSize);
    else
        std::printf("File read benchmark: %zu MiB, %d app runs, readAsArrayBuffer and fetch "
                    "alternating in each\n",
                    kFileSize >> 20, rounds);
    std::fflush(stdout);
    for (int round = 0; round < rounds && ok; ++round) {
        const BenchRun run = BenchRun::start(
            {TEVARA_FILE_BENCH_APP, "run", std::string(TEVARA_BENCH_PACKAGES) + "/file"},
            environment, kRunTimeout);
        const size_t before = ratios.size();
        ok = collect(run, *sum, plugin, fetch, ratios);
        if (ok)
            runRatios.push_back(bench::median({ratios.begin() + long(before), ratios.end()}));
    }
    if (!ok)
        return 1;

    std::printf("%-36s %10s %10s %8s   %s\n", "", "fetch", "plugin", "ratio", "goal");
    std::printf("%-36s %10.1f %10.1f %8.3f   %s\n", "read 64 MiB as an ArrayBuffer (ms)",
                bench::median(fetch.milliseconds), bench::median(plugin.milliseconds),
                bench::median(ratios), "none set");
    printValues("ratio of each app run", runRatios);
    // A peak is a worst case: every plugin read must stay under the goal.
    const double worst = *std::max_element(plugin.growths.begin(), plugin.growths.end());
    std::printf("%-36s %10.2f %10.2f %8s   plugin < %.2f in every read (worst %.2f) %s\n",
                "host peak RSS growth (x file size)", bench::median(fetch.growths),
                bench::median(plugin.growths), "", kGrowthGoal, worst,
                worst < kGrowthGoal ? "met" : "MISSED");
    printValues("plugin, each read", plugin.growths);
    printValues("fetch, each read", fetch.growths);
    std::printf("ratio: plugin / fetch, median of the %zu per-pair ratios; the value columns are "
                "medians of the raw figures\n",
                ratios.size());
    return 0;
}
