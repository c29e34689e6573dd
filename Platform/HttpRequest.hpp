#pragma once

#include "Platform/FileDescriptor.hpp"
#include "Platform/Json.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A header the network would read differently from what the caller meant (a CR or LF starts a
// new header, a NUL cuts it short) is refused: answers what is wrong, or none when it is sound.
std::optional<std::string> invalidHeaderReason(std::string_view name, std::string_view value);

// The status line and header fields of the final response (after any redirects followed).
struct HttpResponseHead {
    long status = 0;
    std::string url;
    HttpHeaders headers;
    // From Content-Length; -1 when the response does not say.
    std::int64_t expectedLength = -1;

    // The first value of the header, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Where a request body comes from. Read on the engine's thread, in order; `rewind` starts
// again from the first byte (a redirect that keeps the body sends it once more).
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // Total bytes; -1 when unknown (then the body goes chunked).
    virtual std::int64_t size() const = 0;
    // Up to `buffer.size()` bytes; 0 at the end; none on a failure, which fails the request.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    virtual bool rewind() = 0;
};

// How the server's certificate is judged.
struct HttpTrust {
    enum class Mode {
        // The system's trust store (or the file SSL_CERT_FILE names) and the host name.
        System,
        // Any certificate, any host name.
        AcceptAny,
        // As System, and then the verified chain must hold one of `pinned` byte for byte.
        Pinned,
    };
    Mode mode = Mode::System;
    // DER certificates.
    std::vector<Bytes> pinned;
};

// A client certificate with its key and chain, as a PKCS#12 container.
struct HttpClientCertificate {
    Bytes pkcs12;
    std::string passphrase;
};

// The failure classes callers tell apart.
enum class HttpFailure {
    None,
    Aborted,
    TimedOut,
    HostNotFound,
    CouldNotConnect,
    Tls,
    UnsupportedURL,
    // The response body passed the memory bound the caller set.
    TooLarge,
    // The body source or sink failed; the text is theirs.
    Local,
    Other,
};

struct HttpSinkFailure {
    HttpFailure failure = HttpFailure::Local;
    std::string text;
};

// Where a response body goes. Called on the engine's thread. An answer other than none stops
// the transfer with that failure.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // Once, before the first body byte (or at the end when the body is empty), with the head
    // of the final response.
    virtual std::optional<HttpSinkFailure> begin(const HttpResponseHead&);
    virtual std::optional<HttpSinkFailure> write(std::span<const std::uint8_t> bytes) = 0;
    // After the last byte of a transfer that completed; not called for failed ones.
    virtual std::optional<HttpSinkFailure> finish();
};

struct HttpResult {
    HttpFailure failure = HttpFailure::None;
    std::string errorText;
    // The final response, when one arrived (also for failures after its head).
    std::optional<HttpResponseHead> response;
    bool ok() const { return failure == HttpFailure::None; }
};

struct HttpProgress {
    std::int64_t sent = 0;
    std::int64_t sendTotal = -1;
    std::int64_t received = 0;
    // -1 while unknown.
    std::int64_t receiveTotal = -1;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    // None: no body.
    std::unique_ptr<HttpBodySource> body;
    // None: the body is dropped. Source and sink are destroyed before completion is posted.
    std::unique_ptr<HttpBodySink> sink;
    std::chrono::milliseconds connectTimeout{30000};
    // The longest the transfer may go without a byte moving; 0 waits for ever.
    std::chrono::milliseconds idleTimeout{60000};
    bool followRedirects = true;
    HttpTrust trust;
    std::optional<HttpClientCertificate> clientCertificate;
    // A cookie file shared by every request naming it: cookies are read from it and set ones
    // written back. Empty: cookies only as the headers carry them.
    std::string cookieFile;
    // Asks for compressed bodies and hands on decompressed bytes.
    bool acceptCompressed = true;

    // Main thread. The head of the final response comes once, before its body's progress;
    // progress comes while bytes move (at most every 50 ms, then once with the final figures);
    // neither comes after completion, which comes exactly once.
    std::function<void(const HttpResponseHead&)> onResponse;
    std::function<void(const HttpProgress&)> onProgress;
    std::function<void(HttpResult)> onComplete;
};

} // namespace Platform
