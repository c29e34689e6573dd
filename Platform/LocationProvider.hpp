#pragma once

#include "Platform/InstalledService.hpp"
#include "Platform/ImageMetadata.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The device's location, one fix at a time.
class LocationProvider {
public:
    // The fix, or nullopt when the location is unavailable or refused.
    using Completion = std::function<void(std::optional<GPSFix> fix)>;

    virtual ~LocationProvider() = default;
    // Starts looking (to about ten meters) and answers once, on the main thread. Main thread.
    virtual void requestOneFix(Completion completion) = 0;
    // Stops looking; a pending request is then never answered. Main thread.
    virtual void stop() = 0;

    // nullptr until the application installs one: no location.
    static std::shared_ptr<LocationProvider> current() { return InstalledService<LocationProvider>::get(); }
    static void setCurrent(std::shared_ptr<LocationProvider> provider) {
        InstalledService<LocationProvider>::set(std::move(provider));
    }
};

} // namespace Platform
