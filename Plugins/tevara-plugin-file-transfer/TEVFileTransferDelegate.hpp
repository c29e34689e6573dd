#pragma once

#include "Platform/HttpEngine.hpp"
#include "Platform/URL.hpp"
#include "StagedFileSink.hpp"
#include "TEVFileTransfer.hpp"
#include "TEVPluginResult.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum TEVFileTransferDirection { TRANSFER_UPLOAD = 1, TRANSFER_DOWNLOAD = 2 };

// One running transfer: counts bytes, sends progress and the one final result. Its events come
// from the HTTP engine on the main thread, through a weak link, so a transfer that has ended
// or been dropped hears nothing more.
struct TEVFileTransferDelegate : std::enable_shared_from_this<TEVFileTransferDelegate> {
    bool trustAllHosts = false;
    bool chunkedMode = true;
    TEVFileTransferDirection direction = TRANSFER_UPLOAD;
    long responseCode = 0;
    std::optional<std::string> callbackId;
    Platform::HttpEngine::TransferId connection = 0;
    std::string source;
    std::string target;
    Platform::HttpHeaders responseHeaders;
    std::weak_ptr<TEVFileTransfer> command;
    std::int64_t bytesTransfered = 0;
    std::int64_t bytesExpected = -1;
    // Upload: the body bytes the page last heard of. Progress figures arrive coalesced, so the
    // last one may already count answer bytes too; what was sent still gets its event.
    std::int64_t bytesSentReported = 0;
    std::string objectId;
    std::optional<Platform::URL> targetURL;
    // The download's body: written to the target, or kept for the error.
    std::shared_ptr<StagedFileSink::Outcome> download;
    // Upload: the response body.
    std::shared_ptr<Platform::Bytes> responseData;
    bool entityLengthRequested = false;
    // The page aborted: the transfer ends with TRANSFER_ABORTED once the engine has dropped it,
    // so the page never sees a partial file after its answer.
    bool aborting = false;
    bool ended = false;

    // Hooks the engine's events to this record.
    void attach(Platform::HttpRequest& request);

    void didReceiveResponse(const Platform::HttpResponseHead& head);
    void didProgress(const Platform::HttpProgress& progress);
    void didComplete(Platform::HttpResult result);
    void updateBytesExpected(std::int64_t expected);
    void updateProgress();
    // Stops the connection; no result is sent.
    void cancelTransfer();
    // Stops the connection; the result is the abort error.
    void abortTransfer();

private:
    // The device path of a download's target.
    std::optional<std::string> targetPath() const;
    void requestEntityLength();
    void send(TEVCommandStatus status, Platform::JsonValue message, bool keepCallback = false);
    void finish(TEVCommandStatus status, Platform::JsonValue message);
    std::optional<std::string> bodyText(bool latin1Fallback) const;
    Platform::JsonValue headersObject() const;
};
