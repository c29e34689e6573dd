#pragma once

// What the benchmark drivers share: their command line, the display they need, the private
// folders the apps they start get, and medians.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

double median(std::vector<double> values);

// N of "--rounds N", `fallback` without arguments; 0 (after printing the usage) for anything
// else.
int parseRounds(int argc, char** argv, int fallback);

// False, after saying how to run it, when the driver has no display.
bool hasDisplay(const char* driver);

// A private HOME with its XDG folders for the apps a driver starts, so they never see the
// user's; removed with everything in it when the object goes.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& folder() const { return folder_; }
    std::vector<std::pair<std::string, std::string>> environment() const;

private:
    std::filesystem::path folder_;
};

} // namespace bench
