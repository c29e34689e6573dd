#include "BenchRun.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <gio/gio.h>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view kLogPrefix = "[tevara] ";
constexpr std::string_view kBenchPrefix = "BENCH ";

// Records one "BENCH ..." text; answers true for "DONE".
bool record(BenchRun& run, std::string_view text, double sinceSpawnMs) {
    if (text == "DONE")
        return true;
    if (text == "ready") {
        run.figures.emplace("ready", sinceSpawnMs);
        return false;
    }
    if (text.starts_with("FAIL ")) {
        run.failures.emplace_back(text.substr(5));
        return false;
    }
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
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    for (const auto& [name, value] : environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    std::vector<const char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);

    BenchRun run;
    const auto spawned = std::chrono::steady_clock::now();
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, arguments.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        run.failures.push_back(std::string("could not start ") + argv[0] + ": " + error->message);
        g_error_free(error);
        return run;
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    // Stops a program that never reports DONE.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, timeout, [&] { return exited; }))
            g_subprocess_send_signal(process, SIGTERM);
    });

    GDataInputStream* input = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
    while (char* line = g_data_input_stream_read_line_utf8(input, nullptr, nullptr, nullptr)) {
        const std::chrono::duration<double, std::milli> sinceSpawn =
            std::chrono::steady_clock::now() - spawned;
        std::string_view text = line;
        run.transcript.append(text).push_back('\n');
        if (text.starts_with(kLogPrefix))
            text.remove_prefix(kLogPrefix.size());
        if (text.starts_with(kBenchPrefix) &&
            record(run, text.substr(kBenchPrefix.size()), sinceSpawn.count()) && !run.finished) {
            run.finished = true;
            g_subprocess_send_signal(process, SIGTERM);
        }
        g_free(line);
    }
    g_object_unref(input);
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(process);
    {
        std::lock_guard lock(mutex);
        exited = true;
    }
    ended.notify_all();
    watchdog.join();
    return run;
}

bool BenchRun::complete(const std::vector<std::string>& names) const {
    return finished && failures.empty() &&
           std::all_of(names.begin(), names.end(),
                       [this](const std::string& name) { return figures.contains(name); });
}
