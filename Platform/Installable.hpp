#pragma once

#include <memory>
#include <mutex>

namespace Platform {

// The one process-wide instance of a platform service that the application installs (its
// toolkit's) or a test replaces; nullptr until then. Safe from any thread.
template <typename Service> class Installable {
public:
    static std::shared_ptr<Service> current() {
        std::lock_guard lock(mutex_);
        return installed_;
    }
    static void setCurrent(std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex_);
        installed_ = std::move(service);
    }

private:
    static inline std::mutex mutex_;
    static inline std::shared_ptr<Service> installed_;
};

} // namespace Platform
