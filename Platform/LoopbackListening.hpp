#pragma once

#include <cstdint>
#include <gio/gio.h>
#include <optional>
#include <string>

namespace Platform {

// Lets `service` listen on 127.0.0.1 (never another interface) at a port the system picks and
// answers that port; nullopt, with the system's reason in `failure`, when it cannot listen.
std::optional<std::uint16_t> listenOnLoopback(GSocketService* service, std::string& failure);

} // namespace Platform
