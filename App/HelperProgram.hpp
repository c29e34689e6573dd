#pragma once

#include <string>
#include <vector>

// Runs a program of the system (found on PATH) to its end, for the commands that hand work to
// the desktop's and Debian's tools.
struct HelperProgram {
    bool ran = false;      // it started and exited with status 0
    std::string complaint; // why not: it could not start, or its exit status and what it wrote

    static HelperProgram run(const std::vector<std::string>& argv);
    static bool isInstalled(const std::string& name);
};
