#pragma once

#include "Platform/LocationProvider.hpp"

#include <chrono>
#include <string>

namespace Platform {

// The location from GeoClue on the system bus (which asks the user, through the location portal
// or its own agent, where the session does). One fix per request, to the exact accuracy GeoClue
// offers; no answer within the patience counts as no location.
class GeoClueLocationProvider : public LocationProvider {
public:
    explicit GeoClueLocationProvider(std::string desktopId,
                                     std::chrono::seconds patience = std::chrono::seconds(15));
    ~GeoClueLocationProvider() override;

    void requestOneFix(Completion completion) override;
    void stop() override;

    struct Request;

private:
    std::string desktopId_;
    std::chrono::seconds patience_;
    Request* request_ = nullptr; // the one in flight, owned by its callbacks
};

} // namespace Platform
