#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A proxy of one object of a system-bus service, made once and without waiting: until the bus
// has answered it reads as empty, and a service that does not answer keeps it so without
// holding anyone up. It never starts the service. Its cached properties follow the service's
// change signals. Main thread only.
class SystemBusProxy {
public:
    // `changed` runs on the main thread when the proxy is made (or could not be), and whenever
    // the service changes its properties or its owner.
    SystemBusProxy(const char* service, std::string path, const char* interface,
                   std::function<void()> changed);
    ~SystemBusProxy();
    SystemBusProxy(const SystemBusProxy&) = delete;
    SystemBusProxy& operator=(const SystemBusProxy&) = delete;

    const std::string& path() const;
    // The bus has answered: the proxy is made, or there is no system bus.
    bool isMade() const;
    // The service runs (has an owner on the bus).
    bool isRunning() const;

    // Cached properties; empty when absent, of another type, or not known (yet).
    std::string stringProperty(const char* name) const; // types s and o
    std::optional<std::uint32_t> unsignedProperty(const char* name) const;
    std::vector<std::string> objectPathsProperty(const char* name) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Platform
