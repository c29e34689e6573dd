/*
 * Swaps a sink that appends to lines_ into the process-wide logger, and puts the former sink back
 * at the end. The sink and the readers share one mutex, so other threads may log while a test
 * reads.
 */
#include "LogCapture.hpp"

#include <algorithm>

LogCapture::LogCapture() {
    previous_ = Platform::Logger::setSink([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    // The sink holds this object's address, so it must be replaced before the members it writes to
    // are destroyed.
    Platform::Logger::setSink(std::move(previous_));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view line) const {
    return count(line) > 0;
}

size_t LogCapture::count(std::string_view line) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}
