/*
 * Measures named spans of time on the steady clock. An item takes its start time when add creates
 * it; remove stamps the end, logs the difference and erases the item, which frees the name for
 * another run.
 */
#include "TEVTimer.hpp"

#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

// Both times start equal, so an item logged before end() shows 0 ms.
TEVTimerItem::TEVTimerItem(std::string name)
    : name_(std::move(name)), started_(std::chrono::steady_clock::now()), ended_(started_) {}

void TEVTimerItem::log() const {
    const std::chrono::duration<double, std::milli> elapsed = ended_ - started_;
    Platform::log(Platform::format("[TEVTimer][%s] %fms", name_.c_str(), elapsed.count()));
}

TEVTimer& TEVTimer::sharedInstance() {
    static TEVTimer instance;
    return instance;
}

void TEVTimer::add(std::string_view name) {
    std::string key = Platform::lowercased(name);
    // The running timer keeps its first start time; a second add does not restart it.
    if (items_.contains(key)) {
        Platform::log(
            Platform::format("Timer called '%s' already exists.", std::string(name).c_str()));
        return;
    }
    items_.emplace(std::move(key), TEVTimerItem(std::string(name)));
}

void TEVTimer::remove(std::string_view name) {
    auto found = items_.find(Platform::lowercased(name));
    if (found == items_.end()) {
        Platform::log(
            Platform::format("Timer called '%s' does not exist.", std::string(name).c_str()));
        return;
    }
    found->second.end();
    found->second.log();
    items_.erase(found);
}
