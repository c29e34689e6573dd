/*
 * Formats log lines and passes each to one process-wide sink, or to standard error when none is
 * set.
 */
#include "Log.hpp"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Platform {

namespace {

std::mutex sinkMutex;
Logger::Sink currentSink;

void writeToStandardError(std::string_view line) {
    std::string text = "[tevara] ";
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    // The measuring pass uses up its argument list, so it gets a copy and the writing pass keeps
    // the original.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

void Logger::log(std::string_view line) {
    // The sink runs with the mutex held, so it must not log or call setSink itself: the mutex is
    // not recursive.
    std::lock_guard lock(sinkMutex);
    if (currentSink)
        currentSink(line);
    else
        writeToStandardError(line);
}

Logger::Sink Logger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex);
    std::swap(currentSink, sink);
    return sink;
}

} // namespace Platform
