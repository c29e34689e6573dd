/*
 * Opens a TCP listener on the IPv4 loopback address and reports which port it got.
 */
#include "Platform/LoopbackListening.hpp"

#include "Platform/GObjectPtr.hpp"

namespace Platform {

std::optional<std::uint16_t> listenOnLoopback(GSocketService* service, std::string& failure) {
    auto loopback =
        GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 asks the system for a free port; the number it chose is known only from `effective`,
    // filled in by the call below.
    auto requested =
        GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), requested.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                       &effective, &error)) {
        failure = error->message;
        g_error_free(error);
        return std::nullopt;
    }
    const auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    // The listener returned this address with a reference for the caller to release.
    g_object_unref(effective);
    return port;
}

} // namespace Platform
