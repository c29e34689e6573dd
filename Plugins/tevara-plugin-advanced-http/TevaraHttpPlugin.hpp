#pragma once

#include "Platform/HttpEngine.hpp"
#include "Platform/Json.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginResult.hpp"

#include <map>
#include <optional>
#include <string>

class TEVFile;

// A native HTTP client for the page (service "CordovaHttpPlugin"): requests with any method and
// body encoding, text or base64 answers, multipart uploads of the app's files, downloads into
// the app's files, abort by request id, one server-trust mode for the plugin and an optional
// client certificate. Cookies are kept per app in its Library folder. Response bodies held in
// memory are bounded (preference "HttpResponseLimit", bytes; decompressed bytes count).
//
// Main thread only; the engine's completions arrive there.
class TevaraHttpPlugin : public TEVPlugin {
public:
    explicit TevaraHttpPlugin(TEVWebViewEngineProtocol* webViewEngine);
    ~TevaraHttpPlugin() override;

    void pluginInitialize() override;
    void dispose() override;

    void setServerTrustMode(const TEVInvokedUrlCommand& command);
    void setClientAuthMode(const TEVInvokedUrlCommand& command);
    void post(const TEVInvokedUrlCommand& command);
    void put(const TEVInvokedUrlCommand& command);
    void patch(const TEVInvokedUrlCommand& command);
    void get(const TEVInvokedUrlCommand& command);
    void delete_(const TEVInvokedUrlCommand& command);
    void head(const TEVInvokedUrlCommand& command);
    void options(const TEVInvokedUrlCommand& command);
    void uploadFiles(const TEVInvokedUrlCommand& command);
    void downloadFile(const TEVInvokedUrlCommand& command);
    void abort(const TEVInvokedUrlCommand& command);

    // The negative status of a failure that brought no response.
    static int getStatusCode(Platform::HttpFailure failure);
    // Response header names lower-cased, values unchanged (repeated fields joined by ", ").
    static Platform::JsonValue copyHeaderFields(const Platform::HttpHeaders& headers);

    const Platform::HttpTrust& securityPolicy() const { return securityPolicy_; }
    bool hasClientCertificate() const { return x509Credential_.has_value(); }

private:
    enum class ResponseKind { Text, Binary, File };
    struct Pending;

    void dataRequest(const TEVInvokedUrlCommand& command, const std::string& method, bool withBody);
    // Sets the request's common parts from the arguments at the given positions and starts it.
    void startRequest(const TEVInvokedUrlCommand& command, Platform::HttpRequest request,
                      size_t headersIndex, size_t timeoutIndex, size_t followIndex, size_t idIndex,
                      ResponseKind kind, std::optional<std::string> filePath);
    void complete(const std::string& key, const std::shared_ptr<Pending>& pending,
                  Platform::HttpResult result);
    void sendError(const TEVInvokedUrlCommand& command, int status, const std::string& error);
    void send(const std::optional<std::string>& callbackId, TEVCommandStatus status,
              Platform::JsonValue message);
    std::shared_ptr<TEVFile> filePlugin();
    // The device path of an absolute path or file URL when it lies in the app's file systems.
    std::optional<std::string> appFilePath(const std::string& pathOrURL);
    std::uint64_t responseLimit() const;
    static std::string requestKey(const Platform::JsonValue& id);

    Platform::HttpTrust securityPolicy_;
    std::optional<Platform::HttpClientCertificate> x509Credential_;
    std::map<std::string, Platform::HttpEngine::TransferId> reqDict_;
    std::string cookieFile_;
};
