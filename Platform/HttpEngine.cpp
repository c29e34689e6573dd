#include "Platform/HttpEngine.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <glib.h>
#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace {

constexpr long bufferSize = 256 * 1024;

// The least time between two progress posts of one transfer.
constexpr std::chrono::microseconds kProgressInterval{50'000};

// Progress waiting for the main thread: at most one post is on its way, carrying the latest
// figures when it runs, so a fast transfer does not flood the main loop.
struct ProgressBox {
    std::mutex mutex;
    HttpProgress latest;
    bool posted = false;
    bool completed = false; // main thread only
};

// The verified chain must hold a pinned certificate. Runs inside the handshake, after
// OpenSSL's own verification of the chain, so pinning only narrows what the system trusts;
// libcurl checks the host name afterwards, as for every verified connection.
int verifyAgainstPins(X509_STORE_CTX* context, void* argument) {
    if (X509_verify_cert(context) <= 0)
        return 0;
    const auto& pins = *static_cast<const std::vector<Bytes>*>(argument);
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(chain, i), &der);
        const bool pinned =
            length > 0 && std::any_of(pins.begin(), pins.end(), [&](const Bytes& pin) {
                return pin.size() == static_cast<std::size_t>(length) &&
                       std::memcmp(pin.data(), der, pin.size()) == 0;
            });
        OPENSSL_free(der);
        if (pinned)
            return 1;
    }
    X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

CURLcode installPinCheck(CURL*, void* sslContext, void* pins) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), verifyAgainstPins, pins);
    return CURLE_OK;
}

HttpFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return HttpFailure::None;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::CouldNotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return HttpFailure::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpFailure::UnsupportedURL;
    default:
        return HttpFailure::Other;
    }
}

} // namespace

struct Transfer {
    HttpEngine::TransferId id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponseHead head;
    bool begun = false;
    std::optional<HttpSinkFailure> sinkFailure;
    bool sourceFailed = false;
    std::shared_ptr<ProgressBox> progress = std::make_shared<ProgressBox>();
    HttpProgress counts;
    // Figures not yet posted, and when they were last (microseconds, monotonic).
    bool progressPending = false;
    gint64 lastProgressPost = 0;

    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // The head of the final response as libcurl knows it now.
    void takeResponseFacts() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = status;
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            head.url = url;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        head.expectedLength = length;
    }

    bool beginBody() {
        if (begun)
            return true;
        begun = true;
        takeResponseFacts();
        counts.receiveTotal = head.expectedLength;
        if (request.onResponse)
            MainLoop::post([box = progress, onResponse = request.onResponse, head = head] {
                if (!box->completed)
                    onResponse(head);
            });
        if (request.sink)
            sinkFailure = request.sink->begin(head);
        return !sinkFailure;
    }

    // Progress goes to the main thread at most once per interval while bytes move, and once
    // more with the final figures before the completion: a fast transfer would otherwise keep
    // the main thread and the page busy with figures no one can see change.
    void publishProgress() {
        if (!request.onProgress)
            return;
        progressPending = true;
        const gint64 now = g_get_monotonic_time();
        if (now - lastProgressPost < kProgressInterval.count())
            return;
        lastProgressPost = now;
        postProgress();
    }

    void postProgress() {
        progressPending = false;
        std::lock_guard lock(progress->mutex);
        progress->latest = counts;
        if (std::exchange(progress->posted, true))
            return;
        MainLoop::post([box = progress, onProgress = request.onProgress] {
            HttpProgress figures;
            {
                std::lock_guard lock(box->mutex);
                box->posted = false;
                figures = box->latest;
            }
            if (!box->completed)
                onProgress(figures);
        });
    }

    void complete(HttpResult result) {
        if (progressPending)
            postProgress();
        // The body's source and sink go first (a staged download file with them), so whoever
        // hears of the completion finds the files as the transfer leaves them.
        request.body.reset();
        request.sink.reset();
        // So does the handle: letting it go writes the cookies the answer set to the app's jar,
        // which must be on disk before the app hears of the answer and maybe quits.
        if (easy)
            curl_easy_cleanup(std::exchange(easy, nullptr));
        if (head.status > 0)
            result.response = head;
        MainLoop::post([box = progress, onComplete = std::move(request.onComplete),
                        result = std::move(result)]() mutable {
            box->completed = true;
            if (onComplete)
                onComplete(std::move(result));
        });
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // Each response (an interim one, a redirect, the final one) starts with its status
        // line: only the last response's fields are kept.
        if (line.starts_with("HTTP/")) {
            transfer.head.headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            transfer.head.headers.emplace_back(line.substr(0, colon), value);
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        if (!transfer.beginBody())
            return CURL_WRITEFUNC_ERROR;
        if (transfer.request.sink) {
            transfer.sinkFailure =
                transfer.request.sink->write({reinterpret_cast<const std::uint8_t*>(data), length});
            if (transfer.sinkFailure)
                return CURL_WRITEFUNC_ERROR;
        }
        transfer.counts.received += static_cast<std::int64_t>(length);
        transfer.publishProgress();
        return length;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const auto read =
            transfer.request.body->read({reinterpret_cast<std::uint8_t*>(buffer), size * count});
        if (!read) {
            transfer.sourceFailed = true;
            return CURL_READFUNC_ABORT;
        }
        transfer.counts.sent += static_cast<std::int64_t>(*read);
        transfer.publishProgress();
        return *read;
    }

    static int onSeek(void* self, curl_off_t offset, int origin) {
        auto& transfer = *static_cast<Transfer*>(self);
        if (offset != 0 || origin != SEEK_SET || !transfer.request.body->rewind())
            return CURL_SEEKFUNC_CANTSEEK;
        transfer.counts.sent = 0;
        return CURL_SEEKFUNC_OK;
    }

    // Answers why the request cannot be made, or none.
    std::optional<std::string> configure(CURLSH* cookieShare) {
        easy = curl_easy_init();
        if (!easy)
            return "The HTTP client could not be set up";
        for (const auto& [name, value] : request.headers) {
            if (auto reason = invalidHeaderReason(name, value))
                return reason;
            // "Name;" is libcurl's way to send a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        // Bodies go at once: a server that never answers "100 Continue" must not cost a second.
        headerList = curl_slist_append(headerList, "Expect:");

        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
        // A redirected POST stays a POST for 301 and 302, as the redirect asks for.
        curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tevara");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, bufferSize);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, bufferSize);
        if (request.acceptCompressed)
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.connectTimeout.count()));
        if (request.idleTimeout.count() > 0) {
            // Less than a byte a second over the whole timeout counts as idle.
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(
                easy, CURLOPT_LOW_SPEED_TIME,
                std::max<long>(1, static_cast<long>((request.idleTimeout.count() + 999) / 1000)));
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        configureMethod();
        configureTrust();
        if (cookieShare) {
            curl_easy_setopt(easy, CURLOPT_SHARE, cookieShare);
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, request.cookieFile.c_str());
            curl_easy_setopt(easy, CURLOPT_COOKIEJAR, request.cookieFile.c_str());
        }
        return std::nullopt;
    }

    void configureMethod() {
        const std::string& method = request.method;
        if (request.body) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
            counts.sendTotal = request.body->size();
        }
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "POST") {
            // POST itself, not a custom method, so a 303 turns it into a GET as it should.
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body ? request.body->size() : 0));
            if (!request.body)
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        } else if (request.body) {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            if (method != "PUT")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }

    void configureTrust() {
        const bool check = request.trust.mode != HttpTrust::Mode::AcceptAny;
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, check ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, check ? 2L : 0L);
        // OpenSSL's own way to name another trust store; libcurl reads no variable for it.
        if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
            curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
        bool ownConnection = false;
        if (request.trust.mode == HttpTrust::Mode::Pinned) {
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &installPinCheck);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &request.trust.pinned);
            ownConnection = true;
        }
        if (request.clientCertificate) {
            curl_blob blob{request.clientCertificate->pkcs12.data(),
                           request.clientCertificate->pkcs12.size(), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_SSLCERT_BLOB, &blob);
            curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "P12");
            curl_easy_setopt(easy, CURLOPT_KEYPASSWD,
                             request.clientCertificate->passphrase.c_str());
            ownConnection = true;
        }
        // libcurl reuses connections and TLS sessions by host and its own settings, which do not
        // include the pin check or the client certificate: such a request gets a connection of
        // its own that nothing else reuses, and no resumed session that would skip the check.
        if (ownConnection) {
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
    }

    HttpResult resultOf(CURLcode code) {
        if (code == CURLE_OK) {
            if (!beginBody())
                return {sinkFailure->failure, sinkFailure->text, {}};
            if (request.sink)
                if (auto failure = request.sink->finish())
                    return {failure->failure, failure->text, {}};
            takeResponseFacts();
            return {};
        }
        if (head.status == 0)
            takeResponseFacts();
        if (sinkFailure)
            return {sinkFailure->failure, sinkFailure->text, {}};
        if (sourceFailed)
            return {HttpFailure::Local, "The request body could not be read", {}};
        std::string text = curl_easy_strerror(code);
        if (errorBuffer[0])
            text += std::string(": ") + errorBuffer;
        return {failureOf(code), text, {}};
    }
};

struct HttpEngine::Impl {
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> arriving;
    std::vector<TransferId> cancelling;
    bool stopping = false;
    std::atomic<TransferId> nextId{1};

    // Engine thread only.
    CURLM* multi = nullptr;
    std::map<TransferId, std::unique_ptr<Transfer>> running;
    std::map<std::string, CURLSH*> cookieShares;
    std::thread thread;

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& [id, transfer] : running)
            curl_multi_remove_handle(multi, transfer->easy);
        running.clear();
        for (auto& [file, share] : cookieShares)
            curl_share_cleanup(share);
        curl_multi_cleanup(multi);
    }

    CURLSH* cookieShareFor(const std::string& file) {
        if (file.empty())
            return nullptr;
        auto& share = cookieShares[file];
        if (!share) {
            share = curl_share_init();
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
        return share;
    }

    void admit(std::unique_ptr<Transfer> transfer) {
        if (auto reason = transfer->configure(cookieShareFor(transfer->request.cookieFile))) {
            transfer->complete({HttpFailure::Other, *reason, {}});
            return;
        }
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            transfer->complete({HttpFailure::Other, "The HTTP client could not start", {}});
            return;
        }
        running.emplace(transfer->id, std::move(transfer));
    }

    void abort(TransferId id) {
        const auto found = running.find(id);
        if (found == running.end())
            return;
        curl_multi_remove_handle(multi, found->second->easy);
        found->second->complete({HttpFailure::Aborted, "The transfer was aborted", {}});
        running.erase(found);
    }

    // Takes what other threads asked for; answers false once the engine stops.
    bool takeRequests() {
        std::vector<std::unique_ptr<Transfer>> starts;
        std::vector<TransferId> cancels;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return false;
            starts.swap(arriving);
            cancels.swap(cancelling);
        }
        for (auto& transfer : starts)
            admit(std::move(transfer));
        for (TransferId id : cancels)
            abort(id);
        return true;
    }

    void finishDone() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            const auto found = running.find(transfer->id);
            runWithinFaultBoundary("HTTP transfer",
                                   [&] { transfer->complete(transfer->resultOf(code)); });
            running.erase(found);
        }
    }

    void run() {
        while (takeRequests()) {
            int active = 0;
            curl_multi_perform(multi, &active);
            finishDone();
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

HttpEngine& HttpEngine::shared() {
    // Never destroyed: transfers may still run while the process exits.
    static auto* engine = new HttpEngine;
    return *engine;
}

HttpEngine::HttpEngine() : impl_(std::make_unique<Impl>()) {}

HttpEngine::~HttpEngine() = default;

HttpEngine::TransferId HttpEngine::start(HttpRequest request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = impl_->nextId++;
    transfer->request = std::move(request);
    const TransferId id = transfer->id;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->arriving.push_back(std::move(transfer));
    }
    curl_multi_wakeup(impl_->multi);
    return id;
}

void HttpEngine::cancel(TransferId id) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->cancelling.push_back(id);
    }
    curl_multi_wakeup(impl_->multi);
}

} // namespace Platform
