/*
 * Follows one upload or download from its response head to the single final answer the page gets.
 * attach() hooks three engine events to the record: the head stores status, length and headers,
 * progress moves the byte counters and sends interim results, and completion picks one outcome and
 * hands it to finish(). Those events are ignored once ended is set, so finish() and
 * cancelTransfer() both close the record by setting it. A 200 download of unknown length also
 * starts a side HEAD request, and its progress events stay silent until that supplies a length.
 */
#include "TEVFileTransferDelegate.hpp"

#include "Platform/HttpBodies.hpp"
#include "Platform/Log.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFile.hpp"

#include <glib.h>
#include <unistd.h>

using Platform::format;
using Platform::HttpFailure;
using Platform::JsonValue;

void TEVFileTransferDelegate::attach(Platform::HttpRequest& request) {
    // The link is empty unless a shared_ptr already owns this record, and then every event would
    // be dropped, so attach() cannot be called from a constructor. Capturing a strong pointer
    // instead would keep the record alive as long as the request's callbacks.
    const std::weak_ptr<TEVFileTransferDelegate> weak = weak_from_this();
    request.onResponse = [weak](const Platform::HttpResponseHead& head) {
        if (auto self = weak.lock(); self && !self->ended)
            self->didReceiveResponse(head);
    };
    request.onProgress = [weak](const Platform::HttpProgress& progress) {
        if (auto self = weak.lock(); self && !self->ended)
            self->didProgress(progress);
    };
    request.onComplete = [weak](Platform::HttpResult result) {
        if (auto self = weak.lock(); self && !self->ended)
            self->didComplete(std::move(result));
    };
}

void TEVFileTransferDelegate::didReceiveResponse(const Platform::HttpResponseHead& head) {
    responseCode = head.status;
    bytesExpected = head.expectedLength;
    responseHeaders = head.headers;
    // A 200 with length -1 asks for the length separately; a 206 or 404 with length -1 does not.
    if (direction == TRANSFER_DOWNLOAD && head.status == 200 && bytesExpected == -1)
        requestEntityLength();
    if (direction == TRANSFER_DOWNLOAD && head.status >= 200 && head.status <= 299)
        Platform::log(format("Streaming to file %s", target.c_str()));
}

void TEVFileTransferDelegate::didProgress(const Platform::HttpProgress& progress) {
    if (direction == TRANSFER_UPLOAD) {
        // Only growth in sent bytes makes an event. With 1000 already reported, a figure of 1000
        // sent and 200 received sends nothing but still moves the counter to 1200.
        if (progress.sent > bytesSentReported) {
            bytesSentReported = progress.sent;
            send(TEVCommandStatus_OK,
                 {{"lengthComputable", true},
                  {"loaded", progress.sent},
                  {"total", progress.sendTotal}},
                 true);
        }
        bytesTransfered = progress.sent + progress.received;
        return;
    }
    bytesTransfered = progress.received;
    updateProgress();
}

void TEVFileTransferDelegate::updateProgress() {
    // While a requested length is unknown, no event goes out. If none was requested, as for a 206
    // of length -1, the event is sent with lengthComputable false and total -1.
    if (direction != TRANSFER_DOWNLOAD || (bytesExpected == -1 && entityLengthRequested))
        return;
    send(TEVCommandStatus_OK,
         {{"lengthComputable", bytesExpected != -1},
          {"loaded", bytesTransfered},
          {"total", bytesExpected}},
         true);
}

void TEVFileTransferDelegate::updateBytesExpected(std::int64_t expected) {
    Platform::log(format("Updating bytesExpected to %lld", static_cast<long long>(expected)));
    bytesExpected = expected;
    // Sends an event at once, so the page learns the total even if no more bytes arrive. If the
    // new length is still -1, updateProgress() returns without sending.
    updateProgress();
}

// A body of unknown length (compressed, or chunked) may still have a length the server tells
// a HEAD request that asks for the plain bytes.
void TEVFileTransferDelegate::requestEntityLength() {
    entityLengthRequested = true;
    Platform::log("Requesting entity length for GZIPped content...");
    Platform::HttpRequest request;
    request.method = "HEAD";
    request.url = source;
    request.acceptCompressed = false;
    request.headers.emplace_back("Accept-Encoding", "identity");
    // The HEAD request goes to the same URL, so it takes the transfer's trust setting; otherwise a
    // certificate accepted for the download could be refused here and the length would stay
    // unknown.
    request.trust.mode =
        trustAllHosts ? Platform::HttpTrust::Mode::AcceptAny : Platform::HttpTrust::Mode::System;
    const std::weak_ptr<TEVFileTransferDelegate> weak = weak_from_this();
    request.onComplete = [weak](Platform::HttpResult result) {
        const auto self = weak.lock();
        // A HEAD request that got no response leaves the length at -1 and the download goes on
        // without progress events. Its id is not kept in connection, so cancelling the transfer
        // does not stop it; the ended test discards its late answer.
        if (!self || self->ended || !result.response)
            return;
        const long long length = result.response->expectedLength;
        Platform::log(format("HEAD request returned; content-length is %lld", length));
        self->updateBytesExpected(length);
    };
    Platform::HttpEngine::shared().start(std::move(request));
}

std::optional<std::string> TEVFileTransferDelegate::bodyText(bool latin1Fallback) const {
    const Platform::Bytes* bytes =
        direction == TRANSFER_UPLOAD ? responseData.get() : (download ? &download->body : nullptr);
    // No body buffer reads as empty text. The result is nullopt only for bytes that are not UTF-8
    // when the fallback is off.
    if (!bytes)
        return std::string();
    const std::string raw(bytes->begin(), bytes->end());
    if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr))
        return raw;
    if (!latin1Fallback)
        return std::nullopt;
    // ISO Latin-1 maps every byte to the code point of its value.
    std::string text;
    for (unsigned char c : raw) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            // Code points 0x80 to 0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

JsonValue TEVFileTransferDelegate::headersObject() const {
    JsonValue headers = JsonValue::object();
    for (const auto& [name, value] : responseHeaders) {
        // Repeated fields read as one, joined as HTTP allows.
        auto& slot = headers[name];
        // A new name starts as a null slot, so its first value is stored alone; "a" and then "b"
        // under one name read "a, b".
        slot =
            slot.is_string() ? JsonValue(slot.get<std::string>() + ", " + value) : JsonValue(value);
    }
    return headers;
}

void TEVFileTransferDelegate::didComplete(Platform::HttpResult result) {
    // Without a response here, the status and headers from didReceiveResponse() stay in place for
    // the error object.
    if (result.response) {
        responseCode = result.response->status;
        responseHeaders = result.response->headers;
    }
    const auto plugin = command.lock();
    // Tested before success and failure, so an aborted transfer answers TRANSFER_ABORTED however
    // the request ended. The file is removed before finish(), so it is gone when the page hears
    // the answer.
    if (aborting) {
        // Finished before the abort reached it: what it wrote goes as well.
        if (download && download->wroteFile)
            if (const auto path = targetPath())
                unlink(path->c_str());
        finish(TEVCommandStatus_ERROR,
               TEVFileTransfer::createFileTransferError(TRANSFER_ABORTED, source, target));
        return;
    }
    // Only downloads stop here; a local failure of an upload is answered as TRANSFER_NETWORK_ERROR
    // below.
    if (result.failure == HttpFailure::Local && direction == TRANSFER_DOWNLOAD) {
        // The target could not be prepared or written: the page hears what went wrong locally.
        Platform::log(format("File Transfer Error: %s", result.errorText.c_str()));
        finish(TEVCommandStatus_IO_EXCEPTION,
               TEVFileTransfer::createFileTransferError(TRANSFER_FILE_NOT_FOUND, source, target,
                                                        responseCode, result.errorText));
        return;
    }
    if (!result.ok()) {
        Platform::log(format("File Transfer Error: %s", result.errorText.c_str()));
        finish(TEVCommandStatus_ERROR,
               TEVFileTransfer::createFileTransferError(TRANSFER_NETWORK_ERROR, source, target,
                                                        responseCode, bodyText(false)));
        return;
    }
    Platform::log(format("File Transfer Finished with response code %ld", responseCode));
    const bool success = responseCode >= 200 && responseCode <= 299;
    if (direction == TRANSFER_UPLOAD) {
        // With the fallback on, bodyText() always returns a value, which is why the success answer
        // can dereference it unchecked.
        const auto text = bodyText(true);
        if (!success) {
            finish(TEVCommandStatus_ERROR,
                   TEVFileTransfer::createFileTransferError(TRANSFER_NETWORK_ERROR, source, target,
                                                            responseCode, text));
            return;
        }
        finish(TEVCommandStatus_OK, {{"response", *text},
                                     {"headers", headersObject()},
                                     {"bytesSent", bytesTransfered},
                                     {"responseCode", responseCode}});
        return;
    }
    // Success is decided by whether the sink wrote the file, not by the status code. If no entry
    // can be made, the answer is still OK, with an empty object.
    if (download && download->wroteFile) {
        Platform::log("File Transfer Download success");
        const auto file = plugin ? plugin->filePlugin() : nullptr;
        auto entry = file && targetURL ? file->makeEntryForURL(*targetURL) : std::nullopt;
        finish(TEVCommandStatus_OK, entry ? std::move(*entry) : JsonValue::object());
        return;
    }
    // For example, 404 gives code 1, 304 gives 5 and 500 gives 3. The status itself travels along
    // in the error object.
    const int code = responseCode == 404   ? TRANSFER_FILE_NOT_FOUND
                     : responseCode == 304 ? TRANSFER_NOT_MODIFIED
                                           : TRANSFER_NETWORK_ERROR;
    finish(TEVCommandStatus_ERROR, TEVFileTransfer::createFileTransferError(
                                       code, source, target, responseCode, bodyText(true)));
}

void TEVFileTransferDelegate::send(TEVCommandStatus status, JsonValue message, bool keepCallback) {
    const auto plugin = command.lock();
    const auto delegate = plugin ? plugin->commandDelegate() : nullptr;
    // With the plugin or its command delegate gone there is nobody to answer, and the message is
    // dropped.
    if (!delegate)
        return;
    auto result = TEVPluginResult::messageAsDictionary(status, std::move(message));
    result.setKeepCallbackAsBool(keepCallback);
    delegate->sendPluginResult(result, callbackId);
}

void TEVFileTransferDelegate::finish(TEVCommandStatus status, JsonValue message) {
    send(status, std::move(message));
    // Set before the plugin is told, since transferEnded() may drop its reference to this record.
    // During an engine event, the strong pointer held by the callback in attach() keeps the record
    // alive until finish() returns.
    ended = true;
    if (const auto plugin = command.lock())
        plugin->transferEnded(objectId, this);
}

void TEVFileTransferDelegate::abortTransfer() {
    // Set before cancel(), so a completion that arrives during that call already sees it. ended
    // must stay false here, or didComplete() would be skipped and the page would get no abort
    // answer.
    aborting = true;
    Platform::HttpEngine::shared().cancel(connection);
}

std::optional<std::string> TEVFileTransferDelegate::targetPath() const {
    const auto plugin = command.lock();
    const auto file = plugin ? plugin->filePlugin() : nullptr;
    if (!file || !targetURL)
        return std::nullopt;
    return file->filesystemPathForURL(file->fileSystemURLforArg(targetURL->absoluteString()));
}

void TEVFileTransferDelegate::cancelTransfer() {
    // Setting ended first silences any completion the cancel causes. finish() then never runs and
    // transferEnded() is not called, so the caller has to drop the record itself.
    ended = true;
    Platform::HttpEngine::shared().cancel(connection);
}
