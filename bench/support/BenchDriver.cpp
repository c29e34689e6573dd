/*
 * Checks what a driver needs before it starts measuring, arguments and a display, and makes the
 * throwaway home its apps run in. Each check prints its own message, so a caller only has to stop.
 */
#include "BenchDriver.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <glib.h>

namespace bench {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The list must not be empty. 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5.
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int parseRounds(int argc, char** argv, int fallback) {
    if (argc == 1)
        return fallback;
    if (argc == 3 && std::string(argv[1]) == "--rounds") {
        // atoi turns plain text into 0, which ends at the usage message like a negative count.
        const int rounds = std::atoi(argv[2]);
        if (rounds > 0)
            return rounds;
    }
    std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
    return 0;
}

bool hasDisplay(const char* driver) {
    if (g_getenv("DISPLAY") || g_getenv("WAYLAND_DISPLAY"))
        return true;
    std::fprintf(stderr,
                 "%s needs a display; run it under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n",
                 driver);
    return false;
}

PrivateHome::PrivateHome() {
    if (char* folder = g_dir_make_tmp("tevara-bench-XXXXXX", nullptr)) {
        folder_ = folder;
        g_free(folder);
    } else {
        std::fprintf(stderr, "could not make a temporary folder\n");
    }
}

PrivateHome::~PrivateHome() {
    // With an error code the removal reports failure without a filesystem exception, which must
    // not leave a destructor.
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::pair<std::string, std::string>> PrivateHome::environment() const {
    return {
        {"HOME", folder_},
        {"XDG_CONFIG_HOME", folder_ / "config"},
        {"XDG_DATA_HOME", folder_ / "data"},
        {"XDG_CACHE_HOME", folder_ / "cache"},
        {"XDG_STATE_HOME", folder_ / "state"},
    };
}

} // namespace bench
