#pragma once

#include <memory>
#include <mutex>

namespace Platform {

// The one implementation of a platform service the application installed (nullptr until it
// does); tests install stand-ins. Safe from any thread.
template <class Service> class InstalledService {
public:
    static std::shared_ptr<Service> get() {
        const std::lock_guard lock(mutex());
        return service();
    }
    static void set(std::shared_ptr<Service> installed) {
        const std::lock_guard lock(mutex());
        service() = std::move(installed);
    }

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::shared_ptr<Service>& service() {
        static std::shared_ptr<Service> instance;
        return instance;
    }
};

} // namespace Platform
