/*
 * Runs a child program to its end in two ways: one reads its stderr line by line and can stop it
 * early, the other blocks until it ends and collects both streams whole. In the first, the calling
 * thread reads while a watchdog thread waits for the end or the timeout, and the two share
 * `exited` under a mutex.
 */
#include "ProgramLines.hpp"

#include <condition_variable>
#include <csignal>
#include <gio/gio.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>

std::optional<std::string>
runReadingStderr(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 std::chrono::seconds timeout,
                 const std::function<bool(std::string_view line)>& onLine, int stopSignal) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    for (const auto& [name, value] : environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    // These pointers borrow from `argv`, and the list must end with a null.
    std::vector<const char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(argument.c_str());
    arguments.push_back(nullptr);

    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, arguments.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        std::string reason = "could not start " + argv.front() + ": " + error->message;
        g_error_free(error);
        return reason;
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    // Stops a program that never says it is done.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so an end announced before this thread got here
        // still counts. False means the time ran out.
        if (!ended.wait_for(lock, timeout, [&] { return exited; }))
            g_subprocess_send_signal(process, SIGTERM);
    });

    bool done = false;
    GDataInputStream* input = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
    while (char* line = g_data_input_stream_read_line_utf8(input, nullptr, nullptr, nullptr)) {
        // `onLine` comes first in the test so that it still gets lines after `done`, while the
        // signal is sent once.
        if (onLine(line) && !done) {
            done = true;
            g_subprocess_send_signal(process, stopSignal);
        }
        g_free(line);
    }
    g_object_unref(input);
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(process);
    {
        // Set under the mutex so the change cannot fall between the watchdog's test and its sleep,
        // which would keep join waiting for the timeout.
        std::lock_guard lock(mutex);
        exited = true;
    }
    ended.notify_all();
    watchdog.join();
    return std::nullopt;
}

ProgramOutput runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
    // A copy of the environment, so the caller's own stays as it is. Setting a variable can move
    // the array, hence the assignment.
    char** variables = g_get_environ();
    for (const auto& [name, value] : environment)
        variables = g_environ_setenv(variables, name.c_str(), value.c_str(), TRUE);
    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    char* output = nullptr;
    char* errors = nullptr;
    int status = 0;
    GError* error = nullptr;
    ProgramOutput result;
    if (g_spawn_sync(nullptr, arguments.data(), variables, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                     &output, &errors, &status, &error)) {
        // Exit code 3 gives 3; an end by a signal gives -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = std::string(output) + errors;
    } else {
        result.output = error->message;
        g_error_free(error);
    }
    g_free(output);
    g_free(errors);
    g_strfreev(variables);
    return result;
}
