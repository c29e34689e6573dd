#include "AppRun.hpp"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace {

constexpr std::string_view kPrefix = "[tevara] ";

std::string_view withoutPrefix(std::string_view line) {
    return line.starts_with(kPrefix) ? line.substr(kPrefix.size()) : line;
}

} // namespace

AppRun AppRun::start(const std::filesystem::path& package, std::vector<std::string> arguments,
                     std::vector<std::pair<std::string, std::string>> environment,
                     std::chrono::seconds timeout) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    for (const auto& [name, value] : environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    std::vector<std::string> command{TEVARA_E2E_APP, "run", package.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<const char*> argv;
    for (const auto& argument : command)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    AppRun run;
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        run.lines.push_back(std::string("could not start the app: ") + error->message);
        g_error_free(error);
        return run;
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    // Stops an app whose page never reports DONE.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, timeout, [&] { return exited; }))
            g_subprocess_send_signal(process, SIGTERM);
    });

    GDataInputStream* input = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
    while (char* line = g_data_input_stream_read_line_utf8(input, nullptr, nullptr, nullptr)) {
        run.lines.emplace_back(line);
        g_free(line);
        if (withoutPrefix(run.lines.back()) == "E2E DONE") {
            run.finished = true;
            g_subprocess_send_signal(process, SIGTERM);
        }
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
