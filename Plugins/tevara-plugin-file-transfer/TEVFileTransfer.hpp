#pragma once

#include "Platform/HttpEngine.hpp"
#include "Platform/Json.hpp"
#include "TEVPlugin.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

class TEVFile;
struct TEVFileTransferDelegate;

enum TEVFileTransferError {
    TRANSFER_FILE_NOT_FOUND = 1,
    TRANSFER_INVALID_URL = 2,
    TRANSFER_NETWORK_ERROR = 3,
    TRANSFER_ABORTED = 4,
    TRANSFER_NOT_MODIFIED = 5,
};

// Uploads a file of the app's to an HTTP server (a multipart form or the raw bytes) and downloads
// a URL into the app's file systems (service "FileTransfer"), with progress, abort by id and one
// error object for every failure. Sources and targets are the file plugin's file systems: a path
// outside the app's folders is a file that is not there. Transfers run on the HTTP engine; a
// download is written beside its target and renamed into place once complete.
//
// Main thread only; the engine's events arrive there.
class TEVFileTransfer : public TEVPlugin {
public:
    explicit TEVFileTransfer(TEVWebViewEngineProtocol* webViewEngine);
    ~TEVFileTransfer() override;

    void upload(const TEVInvokedUrlCommand& command);
    void download(const TEVInvokedUrlCommand& command);
    void abort(const TEVInvokedUrlCommand& command);

    // Running transfers stop without answering; partial downloads go with them.
    void onReset() override;
    void dispose() override;

    static Platform::JsonValue createFileTransferError(int code, const std::string& source,
                                                       const std::string& target);
    static Platform::JsonValue createFileTransferError(int code, const std::string& source,
                                                       const std::string& target, long httpStatus,
                                                       const std::optional<std::string>& body);
    // The page's header object as request headers: arrays give one value each (joined by
    // the request), numbers their decimal text, null "null"; other values are dropped.
    static Platform::HttpHeaders requestHeaders(const Platform::JsonValue& headers);

    // Called by a transfer when it has ended.
    void transferEnded(const std::string& objectId, const TEVFileTransferDelegate* transfer);

    // The host's file plugin; empty once the host has gone.
    std::shared_ptr<TEVFile> filePlugin();

private:
    void sendError(const TEVInvokedUrlCommand& command, Platform::JsonValue error) const;
    void startTransfer(const std::string& objectId, std::shared_ptr<TEVFileTransferDelegate>,
                       Platform::HttpRequest request);
    // The most a response body held in memory may hold (preference "HttpResponseLimit").
    std::uint64_t responseLimit() const;

    std::map<std::string, std::shared_ptr<TEVFileTransferDelegate>> activeTransfers_;
};
