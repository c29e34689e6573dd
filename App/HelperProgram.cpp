/*
 * Runs a program through GLib, blocking until it ends, and reduces the outcome to a success flag
 * and a text fit to show the user.
 */
#include "HelperProgram.hpp"

#include <glib.h>

// argv must hold at least the program's name, which also begins each complaint. The pointers
// borrow from argv's strings, and the list ends with the null that GLib requires.
HelperProgram HelperProgram::run(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    char* output = nullptr;
    char* errors = nullptr;
    int status = 0;
    GError* error = nullptr;
    HelperProgram result;
    if (!g_spawn_sync(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      &output, &errors, &status, &error)) {
        result.complaint = argv[0] + " could not be started: " + error->message;
        g_error_free(error);
        return result;
    }
    // A start that succeeded is not enough: a nonzero exit status or death by a signal also gives
    // false and fills `error`. On success the program's output is dropped.
    result.ran = g_spawn_check_wait_status(status, &error);
    if (!result.ran) {
        result.complaint = argv[0] + ": " + error->message + "\n" + output + errors;
        while (result.complaint.ends_with('\n'))
            result.complaint.pop_back();
        g_error_free(error);
    }
    g_free(output);
    g_free(errors);
    return result;
}

bool HelperProgram::isInstalled(const std::string& name) {
    char* path = g_find_program_in_path(name.c_str());
    g_free(path);
    return path != nullptr;
}
