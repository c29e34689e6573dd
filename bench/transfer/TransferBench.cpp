// Moving a 512 MiB file over loopback: the FileTransfer plugin's download into the persistent
// file system and its upload of that file, against curl doing the same (`curl -o` and
// `curl -T`) with the same server in the same run. Each round runs curl's download, one app run
// (download, then upload) and curl's upload; the figures are medians over the rounds. With each
// transfer the page reports the host's peak resident growth. Needs a display: run under
// xvfb-run when there is none.
//
// On two cores a single round's download ratio varies by a third (the loopback server, the app,
// its web process and the software renderer share them), so the default takes nine rounds.
//
// usage: TransferBench [--rounds N]
#include "BenchDriver.hpp"
#include "BenchRun.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kRunTimeout = std::chrono::seconds(900);
constexpr std::uint64_t kFileSize = std::uint64_t{512} << 20;
constexpr double kThroughputGoal = 0.9; // plugin throughput / curl's, at least
constexpr double kGrowthGoalMiB = 64;   // host peak resident growth, below

// The tests' loopback server, for as long as this lives.
class Server {
public:
    Server() {
        const std::string script =
            std::string(TEVARA_SOURCE_DIR) + "/tests/support/http_test_server.py";
        const char* argv[] = {"python3", script.c_str(), "--lifetime", "3600", nullptr};
        int output = -1;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                      G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_, nullptr,
                                      &output, nullptr, nullptr))
            return;
        std::string line;
        char c;
        while (read(output, &c, 1) == 1 && c != '\n')
            line += c;
        close(output);
        port_ = line.empty() ? 0 : std::stoi(line);
    }
    ~Server() {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    GPid pid_ = 0;
    int port_ = 0;
};

// Milliseconds curl took, or a negative number when it failed.
double timedCurl(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"curl", "-s", "-f"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    gint status = 0;
    const gint64 start = g_get_monotonic_time();
    const bool ran =
        g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH,
                     nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    const double ms = double(g_get_monotonic_time() - start) / 1000;
    return ran && g_spawn_check_wait_status(status, nullptr) ? ms : -1;
}

bool has(const BenchRun& run, const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (!run.figures.contains(name))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::parseRounds(argc, argv, 9);
    if (rounds == 0)
        return 2;
    if (!bench::hasDisplay("TransferBench"))
        return 2;
    const bench::PrivateHome home;
    if (home.folder().empty())
        return 1;
    const Server server;
    if (server.port() == 0) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const auto package = home.folder() / "package";
    std::filesystem::copy(std::string(TEVARA_BENCH_PACKAGES) + "/transfer", package,
                          std::filesystem::copy_options::recursive);
    std::ofstream(package / "www/server.js")
        << "window.SERVER = '" << server.url("") << "'; window.SIZE = " << kFileSize << ";\n";
    const std::string source = server.url("/bytes?size=" + std::to_string(kFileSize));
    const std::string curlFile = (home.folder() / "curl.bin").string();

    std::printf("Transfer benchmark: %llu MiB over loopback, %d rounds of curl download, app "
                "download and upload, curl upload\n",
                static_cast<unsigned long long>(kFileSize >> 20), rounds);
    std::fflush(stdout);
    std::vector<double> downloadRatios, uploadRatios, downloadGrowths, uploadGrowths;
    for (int round = 0; round < rounds; ++round) {
        const double curlDown = timedCurl({"-o", curlFile, source});
        const BenchRun run = BenchRun::start({TEVARA_FILE_BENCH_APP, "run", package.string()},
                                             home.environment(), kRunTimeout);
        const double curlUp =
            timedCurl({"-o", "/dev/null", "-T", curlFile, "-X", "POST", "-H",
                       "Content-Type: application/octet-stream", server.url("/upload")});
        std::filesystem::remove(curlFile);
        const std::vector<std::string> names{"download.ms", "download.growth", "download.length",
                                             "upload.ms",   "upload.growth",   "upload.length"};
        if (curlDown < 0 || curlUp < 0 || !run.finished || !run.failures.empty() ||
            !has(run, names) || run.figures.at("download.length") != double(kFileSize) ||
            run.figures.at("upload.length") != double(kFileSize)) {
            std::fprintf(stderr, "round %d failed (curl %.0f / %.0f ms)\n--- the app ---\n%s",
                         round, curlDown, curlUp, run.transcript.c_str());
            return 1;
        }
        downloadRatios.push_back(curlDown / run.figures.at("download.ms"));
        uploadRatios.push_back(curlUp / run.figures.at("upload.ms"));
        downloadGrowths.push_back(run.figures.at("download.growth") / (1 << 20));
        uploadGrowths.push_back(run.figures.at("upload.growth") / (1 << 20));
        std::printf("  round %d: download curl %.0f ms, plugin %.0f ms; upload curl %.0f ms, "
                    "plugin %.0f ms\n",
                    round, curlDown, run.figures.at("download.ms"), curlUp,
                    run.figures.at("upload.ms"));
    }
    const auto line = [](const char* what, double ratio, double growth) {
        std::printf("%-10s throughput ratio %.3f (goal >= %.2f %s), peak growth %.1f MiB "
                    "(goal < %.0f %s)\n",
                    what, ratio, kThroughputGoal, ratio >= kThroughputGoal ? "met" : "MISSED",
                    growth, kGrowthGoalMiB, growth < kGrowthGoalMiB ? "met" : "MISSED");
    };
    line("download", bench::median(downloadRatios), bench::median(downloadGrowths));
    line("upload", bench::median(uploadRatios), bench::median(uploadGrowths));
    std::printf("ratio: curl's time / the plugin's for the same bytes (plugin throughput as a "
                "share of curl's), median of the rounds\n");
    return 0;
}
