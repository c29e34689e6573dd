#pragma once

#include "Platform/HttpRequest.hpp"

#include <cstdint>
#include <memory>

namespace Platform {

// The process's one HTTP client: libcurl's multi interface on a thread of its own, so any
// number of transfers move at once without holding the main thread. Bodies stream both ways
// through the request's source and sink; progress and completion reach the main thread.
//
// Redirects go to http and https only and never carry the caller's Authorization or Cookie
// headers to another host. Proxies come from the environment as libcurl reads it (http_proxy,
// https_proxy, no_proxy); HTTP/2 is used where a TLS server offers it.
//
// Safe from any thread.
class HttpEngine {
public:
    using TransferId = std::uint64_t;

    static HttpEngine& shared();

    // Starts the transfer. A request that cannot be made (a header that breaks lines, a URL
    // libcurl refuses) completes with that failure like any other.
    TransferId start(HttpRequest request);
    // A running transfer stops and completes as Aborted; nothing happens to one that has
    // completed already.
    void cancel(TransferId id);

    HttpEngine();
    ~HttpEngine();
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
