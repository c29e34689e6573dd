/*
 * Subscriptions live in lists keyed by name, each a shared entry held by both the map and its
 * Observation. The mutex guards the map only: post() copies the matching entries under it, then
 * calls their handlers after letting it go. Cancelling goes back through remove(), which marks the
 * entry inactive before taking it out of its list.
 */
#include "NotificationCenter.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace Platform {

struct NotificationCenter::Observation::Entry {
    std::string name;
    const void* sender;
    Handler handler;
    // Cleared by remove() and read by post() without the mutex, hence atomic.
    std::atomic<bool> active{true};
};

NotificationCenter::Observation&
NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // The old subscription has to end first, or its entry would stay in the map with no handle
        // left to remove it.
        cancel();
        center_ = std::exchange(other.center_, nullptr);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void NotificationCenter::Observation::cancel() {
    // A moved-from Observation may still hold a center but has no entry, so both are tested.
    if (entry_ && center_)
        center_->remove(entry_);
    entry_.reset();
    center_ = nullptr;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, Handler handler,
                                                                const void* sender) {
    auto entry = std::make_shared<Observation::Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    observers_[entry->name].push_back(entry);
    return Observation(this, std::move(entry));
}

void NotificationCenter::remove(const std::shared_ptr<Observation::Entry>& entry) {
    // Cleared before waiting for the lock, so a post() that has already copied the entry skips it.
    entry->active = false;
    std::lock_guard lock(mutex_);
    auto found = observers_.find(entry->name);
    if (found == observers_.end())
        return;
    std::erase(found->second, entry);
    if (found->second.empty())
        observers_.erase(found);
}

void NotificationCenter::post(std::string_view name, const void* sender, std::any object) {
    // Shared ownership keeps a handler alive while it runs, even if it cancels its own
    // subscription.
    std::vector<std::shared_ptr<Observation::Entry>> receivers;
    {
        std::lock_guard lock(mutex_);
        auto found = observers_.find(std::string(name));
        if (found == observers_.end())
            return;
        for (const auto& entry : found->second)
            if (!entry->sender || entry->sender == sender)
                receivers.push_back(entry);
    }
    const Notification notification{std::string(name), sender, std::move(object)};
    // Handlers run outside the lock so they may subscribe, unsubscribe or post themselves; one
    // that was cancelled by an earlier handler of this post is skipped.
    for (const auto& entry : receivers)
        if (entry->active)
            entry->handler(notification);
}

} // namespace Platform
