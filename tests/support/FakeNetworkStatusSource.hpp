#pragma once

#include "Platform/NetworkStatus.hpp"

#include <optional>
#include <string>

// A network status source whose state the test sets; change() announces it like the system's
// source does.
class FakeNetworkStatusSource : public Platform::NetworkStatusSource {
public:
    std::optional<Platform::ReachabilityFlags> flags() override { return currentFlags; }
    std::string radioAccessTechnology() override { return technology; }
    bool isReady() override { return ready; }

    void change(std::optional<Platform::ReachabilityFlags> newFlags,
                std::string newTechnology = {}) {
        currentFlags = newFlags;
        technology = std::move(newTechnology);
        postChange();
    }

    std::optional<Platform::ReachabilityFlags> currentFlags;
    std::string technology;
    bool ready = true;
};
