/*
 * Holds the process-wide notification service and passes opened payloads to one handler. A payload
 * arriving while no handler is set waits in OpenedState, where a later one overwrites it, until
 * setOpenedHandler() delivers it.
 */
#include "Platform/DesktopNotifications.hpp"

#include <optional>

namespace Platform {

namespace {

std::shared_ptr<DesktopNotifications>& currentNotifications() {
    static std::shared_ptr<DesktopNotifications> notifications;
    return notifications;
}

struct OpenedState {
    std::function<void(const std::string&)> handler;
    std::optional<std::string> waiting;
};

OpenedState& opened() {
    static OpenedState state;
    return state;
}

} // namespace

DesktopNotifications* DesktopNotifications::current() {
    return currentNotifications().get();
}

void DesktopNotifications::setCurrent(std::shared_ptr<DesktopNotifications> notifications) {
    currentNotifications() = std::move(notifications);
}

void DesktopNotifications::notificationOpened(std::string payload) {
    auto& state = opened();
    if (state.handler)
        state.handler(payload);
    else
        state.waiting = std::move(payload);
}

void DesktopNotifications::setOpenedHandler(std::function<void(const std::string&)> handler) {
    auto& state = opened();
    state.handler = std::move(handler);
    if (state.handler && state.waiting) {
        // Taken out and reset before the call, so a handler that sets another handler does not
        // have the same payload delivered twice; moving from the optional's value alone would
        // leave it engaged.
        const std::string payload = std::move(*state.waiting);
        state.waiting.reset();
        state.handler(payload);
    }
}

} // namespace Platform
