#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Platform {

// printf-style formatting into a std::string; the log lines of the host use it so their
// fixed texts read exactly as written.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The process-wide logger. Every line goes to the sink, which writes to standard error by
// default; tests replace it to capture the lines. Safe from any thread.
class Logger {
public:
    using Sink = std::function<void(std::string_view line)>;

    static void log(std::string_view line);
    // Installs a sink and returns the previous one; an empty sink restores standard error.
    static Sink setSink(Sink sink);
};

inline void log(std::string_view line) {
    Logger::log(line);
}

} // namespace Platform
