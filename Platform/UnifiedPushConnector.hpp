#pragma once

#include "Platform/Json.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The app's side of UnifiedPush, the open standard for push messages on Linux, over the session
// bus: it finds a distributor (a service owning "org.unifiedpush.Distributor.<name>"), registers
// the app there under a token, and hears the endpoint the push server reaches the app at, the
// messages and the end of the registration on its connector object. Main thread only.
class UnifiedPushConnector {
public:
    struct Events {
        // The URL push servers send the app's messages to; may change later.
        std::function<void(const std::string& endpoint)> newEndpoint;
        std::function<void(const Bytes& message, const std::string& messageId)> message;
        // No registration (no distributor, a refusal) or the distributor ended it.
        std::function<void(const std::string& reason)> unregistered;
    };

    static constexpr char distributorPrefix[] = "org.unifiedpush.Distributor.";
    static constexpr char distributorPath[] = "/org/unifiedpush/Distributor";
    static constexpr char distributorInterface[] = "org.unifiedpush.Distributor1";
    static constexpr char connectorPath[] = "/org/unifiedpush/Connector";
    static constexpr char connectorInterface[] = "org.unifiedpush.Connector1";

    // Registers with the first distributor on the bus (by name) under `token`; the app is
    // reached under its desktop application id. Events come until the connector goes.
    static std::shared_ptr<UnifiedPushConnector> start(std::string token, std::string description,
                                                       Events events);
    ~UnifiedPushConnector();
    UnifiedPushConnector(const UnifiedPushConnector&) = delete;
    UnifiedPushConnector& operator=(const UnifiedPushConnector&) = delete;

    struct State;

private:
    UnifiedPushConnector() = default;
    std::shared_ptr<State> state_;
};

} // namespace Platform
