/*
 * Uploads and downloads files over HTTP for a page's commands and lets the page abort a running
 * transfer. upload() and download() check their arguments, build a request with its body source or
 * sink, and describe the transfer in a TEVFileTransferDelegate; startTransfer() joins the two,
 * enters the transfer in activeTransfers_ and starts the engine. That map is the shared state:
 * abort() looks transfers up in it by id, transferEnded() takes them out, and onReset() cancels
 * what is left. Arguments refused before the start are answered through sendError().
 */
#include "TEVFileTransfer.hpp"

#include "Platform/Base64.hpp"
#include "Platform/HttpBodies.hpp"
#include "Platform/Log.hpp"
#include "Platform/PathContainment.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFile.hpp"
#include "TEVFileTransferDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"

#include <glib.h>
#include <strings.h>
#include <variant>

using Platform::format;
using Platform::JsonValue;

namespace {

constexpr char formBoundary[] = "+++++org.ostrel.tevara.formBoundary";
// 64 << 20 is 67,108,864 bytes. The 64-bit operand keeps the shift and later comparisons in the
// type of the limit.
constexpr std::uint64_t defaultResponseLimit = std::uint64_t{64} << 20;

std::string stringArgument(const TEVInvokedUrlCommand& command, size_t index,
                           const std::string& fallback = "") {
    const JsonValue value = command.argumentAtIndex(index, fallback, TEVArgumentKind::String);
    return value.get<std::string>();
}

bool boolArgument(const TEVInvokedUrlCommand& command, size_t index, bool fallback) {
    const JsonValue value = command.argumentAtIndex(index, fallback, TEVArgumentKind::Boolean);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// Decoded base64 skipping characters outside the alphabet, as data URLs are written in the wild.
Platform::Bytes lenientBase64(std::string_view text) {
    // Padding is dropped with the other characters and then put back to a multiple of four: "TQ="
    // becomes "TQ" and then "TQ==". Text that still does not decode gives empty bytes, not an
    // error.
    std::string clean;
    for (char c : text)
        if (g_ascii_isalnum(c) || c == '+' || c == '/')
            clean += c;
    while (clean.size() % 4)
        clean += '=';
    return Platform::Base64::decode(clean).value_or(Platform::Bytes());
}

// What an upload sends: bytes from a data URL, or an open file of the app's.
struct UploadSource {
    // Filled for a data URL only. `file` is set for a file only, and upload() tests it to tell the
    // two apart; `size` is set for both.
    Platform::Bytes bytes;
    Platform::FileDescriptor file;
    std::uint64_t size = 0;
};

} // namespace

TEVFileTransfer::TEVFileTransfer(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("upload", &TEVFileTransfer::upload);
    registerAction("download", &TEVFileTransfer::download);
    registerAction("abort", &TEVFileTransfer::abort);
}

TEVFileTransfer::~TEVFileTransfer() {
    onReset();
}

void TEVFileTransfer::dispose() {
    onReset();
    TEVPlugin::dispose();
}

// The entry leaves the map before its transfer is cancelled, and the loop asks for begin() afresh
// each time, so a transferEnded() call made during the cancelling cannot upset the iteration. The
// local shared pointer keeps the transfer alive until cancelTransfer() returns.
void TEVFileTransfer::onReset() {
    while (!activeTransfers_.empty()) {
        const auto transfer = activeTransfers_.begin()->second;
        activeTransfers_.erase(activeTransfers_.begin());
        transfer->cancelTransfer();
    }
}

// Null when there is no delegate, no "File" plugin, or one of another type; callers must test it.
std::shared_ptr<TEVFile> TEVFileTransfer::filePlugin() {
    const auto delegate = commandDelegate();
    return std::dynamic_pointer_cast<TEVFile>(delegate ? delegate->getCommandInstance("File")
                                                       : nullptr);
}

// A missing, zero, negative or fractional setting below 1 means the default. Larger fractions are
// cut off, so 1.9 allows 1 byte.
std::uint64_t TEVFileTransfer::responseLimit() const {
    const auto delegate = commandDelegate();
    const auto settings = delegate ? delegate->settings() : nullptr;
    const double limit = settings ? settings->tevaraFloatSettingForKey("HttpResponseLimit", 0) : 0;
    return limit >= 1 ? static_cast<std::uint64_t>(limit) : defaultResponseLimit;
}

JsonValue TEVFileTransfer::createFileTransferError(int code, const std::string& source,
                                                   const std::string& target) {
    JsonValue error{{"code", code}, {"source", source}, {"target", target}};
    Platform::log("FileTransferError " + error.dump());
    return error;
}

// For errors that come with an HTTP status. The "body" key is left out when there is no body, so a
// page can tell that from an empty one.
JsonValue TEVFileTransfer::createFileTransferError(int code, const std::string& source,
                                                   const std::string& target, long httpStatus,
                                                   const std::optional<std::string>& body) {
    JsonValue error{
        {"code", code}, {"source", source}, {"target", target}, {"http_status", httpStatus}};
    if (body)
        error["body"] = *body;
    Platform::log("FileTransferError " + error.dump());
    return error;
}

// Turns the page's headers object into name and value pairs, joining an array's elements into one
// value: {"X": ["a", 1]} gives X with "a, 1". Anything but an object gives no headers.
Platform::HttpHeaders TEVFileTransfer::requestHeaders(const JsonValue& headers) {
    Platform::HttpHeaders result;
    if (!headers.is_object())
        return result;
    for (const auto& [name, value] : headers.items()) {
        // A single value is wrapped in an array so that one loop serves both forms.
        const JsonValue values = value.is_array() ? value : JsonValue::array({value});
        std::string joined;
        bool any = false;
        for (const auto& element : values) {
            std::string text;
            if (element.is_null())
                text = "null";
            else if (element.is_number_integer())
                text = std::to_string(element.get<long long>());
            else if (element.is_number())
                text = JsonValue(element).dump();
            else if (element.is_string())
                text = element.get<std::string>();
            else
                continue;
            // `any` rather than an empty `joined` tells whether an element was taken, since an
            // empty string is a valid one: ["", "b"] gives ", b". Booleans and nested values were
            // skipped above.
            joined += (any ? ", " : "") + text;
            any = true;
        }
        // A header whose elements were all skipped is left out, not sent empty.
        if (any)
            result.emplace_back(name, joined);
    }
    return result;
}

void TEVFileTransfer::sendError(const TEVInvokedUrlCommand& command, JsonValue error) const {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsDictionary(TEVCommandStatus_ERROR, std::move(error)),
            command.callbackId());
}

// The common end of upload() and download(). The order matters: the request is complete and
// attached before it is moved to the engine, and the transfer is in the map before the engine
// starts.
void TEVFileTransfer::startTransfer(const std::string& objectId,
                                    std::shared_ptr<TEVFileTransferDelegate> transfer,
                                    Platform::HttpRequest request) {
    request.trust.mode = transfer->trustAllHosts ? Platform::HttpTrust::Mode::AcceptAny
                                                 : Platform::HttpTrust::Mode::System;
    transfer->attach(request);
    transfer->command = std::static_pointer_cast<TEVFileTransfer>(shared_from_this());
    // A transfer without an id of its own, or with one a running transfer holds, runs under a
    // private key: it cannot be aborted, and the running one stays reachable.
    std::string key = objectId;
    if (key.empty() || activeTransfers_.contains(key))
        key = format("\x01transfer-%p", static_cast<void*>(transfer.get()));
    // The transfer remembers the key it is really filed under, which may differ from the id the
    // page gave.
    transfer->objectId = key;
    // Entered before start(), so that an end reported early still finds the entry to remove.
    activeTransfers_[key] = transfer;
    transfer->connection = Platform::HttpEngine::shared().start(std::move(request));
}

// The pointer is compared as well as the id. Once a transfer has left the map its id can be taken
// by a new one, and a late end of the old transfer must not remove the new entry.
void TEVFileTransfer::transferEnded(const std::string& objectId,
                                    const TEVFileTransferDelegate* transfer) {
    const auto found = activeTransfers_.find(objectId);
    if (found != activeTransfers_.end() && found->second.get() == transfer)
        activeTransfers_.erase(found);
}

// MARK: Upload

void TEVFileTransfer::upload(const TEVInvokedUrlCommand& command) {
    const std::string source = stringArgument(command, 0);
    const std::string server = stringArgument(command, 1);
    const std::string fileKey = stringArgument(command, 2, "file");
    const std::string fileName = stringArgument(command, 3, "image.jpg");
    const std::string mimeType = stringArgument(command, 4, "image/jpeg");
    const JsonValue params = command.argumentAtIndex(5, nullptr, TEVArgumentKind::Object);
    const bool chunkedMode = boolArgument(command, 7, true);
    const JsonValue headers = command.argumentAtIndex(8, nullptr, TEVArgumentKind::Object);

    // The source: a base64 data URL, or a file in one of the app's file systems.
    UploadSource body;
    if (source.starts_with("data:") && source.find("base64") != std::string::npos) {
        // The data starts after the first comma; a data URL without one is answered as an invalid
        // URL.
        const size_t comma = source.find(',');
        if (comma == std::string::npos) {
            sendError(command, createFileTransferError(TRANSFER_INVALID_URL, source, server));
            return;
        }
        body.bytes = lenientBase64(std::string_view(source).substr(comma + 1));
        body.size = body.bytes.size();
    } else {
        const auto file = filePlugin();
        TEVFilesystemURL url;
        // A leading slash marks a local path, anything else is read as a URL. A path outside the
        // known file systems leaves the URL empty.
        if (file)
            url = source.starts_with('/')
                      ? file->fileSystemURLforLocalPath(source).value_or(TEVFilesystemURL())
                      : file->fileSystemURLforArg(source);
        const auto fileSystem = file ? file->filesystemForURL(url) : nullptr;
        // A missing plugin or file system is turned into NOT_FOUND_ERR, so the branch below
        // handles it together with a failed opening.
        auto opened = fileSystem
                          ? fileSystem->openFileAtURL(url)
                          : std::variant<TEVFileSystem::OpenedFile, TEVFileError>(NOT_FOUND_ERR);
        if (auto* error = std::get_if<TEVFileError>(&opened)) {
            Platform::log(format("Error opening file %s: %d", source.c_str(), *error));
            sendError(command, createFileTransferError(TRANSFER_FILE_NOT_FOUND, source, server));
            return;
        }
        auto& openedFile = std::get<TEVFileSystem::OpenedFile>(opened);
        // The open descriptor itself travels on to the body source, so the path is not looked up a
        // second time.
        body.file = std::move(openedFile.descriptor);
        body.size = openedFile.size;
    }

    // Checked after the source, so when both are bad the page is told of the source. A relative
    // URL names no server to send to.
    const auto serverURL = Platform::URL::parse(server);
    if (!serverURL || serverURL->isRelative()) {
        Platform::log(format("File Transfer Error: Invalid server URL %s", server.c_str()));
        sendError(command, createFileTransferError(TRANSFER_INVALID_URL, source, server));
        return;
    }

    Platform::HttpRequest request;
    request.url = server;
    request.method = stringArgument(command, 10, "POST");
    request.headers = requestHeaders(headers);
    // The length is the body's own; a page's value could only contradict it.
    std::erase_if(request.headers, [](const auto& header) {
        return strcasecmp(header.first.c_str(), "Content-Length") == 0;
    });
    // The "__cookie" parameter travels as a header; the form loop below passes over it.
    if (params.is_object() && params.contains("__cookie") && params["__cookie"].is_string())
        request.headers.emplace_back("Cookie", params["__cookie"].get<std::string>());

    // A page that sets its own Content-Type gets the bare bytes as the body. Otherwise they go as
    // the file part of a multipart form, after the parameters.
    const bool multipart = !(headers.is_object() && headers.contains("Content-Type"));
    if (multipart) {
        auto form = std::make_unique<Platform::MultipartBodySource>(formBoundary);
        if (params.is_object())
            for (const auto& [key, value] : params.items()) {
                std::string text;
                if (key == "__cookie" || value.is_null())
                    continue;
                // Fields are text: true becomes "1", false "0" and 12 "12". Nulls, arrays and
                // objects add no field.
                if (value.is_string())
                    text = value.get<std::string>();
                else if (value.is_boolean())
                    text = value.get<bool>() ? "1" : "0";
                else if (value.is_number_integer())
                    text = std::to_string(value.get<long long>());
                else if (value.is_number())
                    text = value.dump();
                else
                    continue;
                form->addField(key,
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            }
        if (body.file)
            form->addFile(fileKey, fileName, mimeType, std::move(body.file), body.size);
        else
            form->addFileBytes(fileKey, fileName, mimeType, std::move(body.bytes));
        // The header needs the form's own content type, so it is read before the form is moved
        // into the request.
        request.headers.emplace_back("Content-Type", form->contentType());
        request.body = std::move(form);
    } else {
        // This only logs; the upload goes on with an empty body.
        if (body.size == 0 && chunkedMode)
            Platform::log("Uploading of an empty file is not supported for chunkedMode=true and "
                          "multipart=false");
        if (body.file)
            request.body =
                std::make_unique<Platform::FileBodySource>(std::move(body.file), body.size);
        else
            request.body = std::make_unique<Platform::BytesBodySource>(std::move(body.bytes));
    }

    auto transfer = std::make_shared<TEVFileTransferDelegate>();
    transfer->direction = TRANSFER_UPLOAD;
    transfer->callbackId = command.callbackId();
    transfer->source = source;
    transfer->target = server;
    transfer->trustAllHosts = boolArgument(command, 6, false);
    transfer->chunkedMode = chunkedMode;
    // Shared by the transfer and the sink: the sink leaves with the request, and the transfer
    // keeps its own hold on the response.
    transfer->responseData = std::make_shared<Platform::Bytes>();
    request.sink =
        std::make_unique<Platform::MemoryBodySink>(responseLimit(), transfer->responseData);
    startTransfer(stringArgument(command, 9), std::move(transfer), std::move(request));
}

// MARK: Download

void TEVFileTransfer::download(const TEVInvokedUrlCommand& command) {
    Platform::log("File Transfer downloading file...");
    const std::string source = stringArgument(command, 0);
    std::string target = stringArgument(command, 1);
    const auto file = filePlugin();

    std::optional<Platform::URL> targetURL;
    if (target.starts_with('/')) {
        // Runs of slashes shrink one at a time: "/a///b" becomes "/a//b", then "/a/b".
        while (target.find("//") != std::string::npos)
            target.replace(target.find("//"), 2, "/");
        if (const auto url = file ? file->fileSystemURLforLocalPath(target) : std::nullopt)
            targetURL = url->url();
    } else {
        targetURL = Platform::URL::parse(target);
        if (!targetURL) {
            // Second try for a target that is no valid URL as written. The listed characters stay,
            // so the scheme and the slashes survive, and so does UTF-8 text; a space becomes "%20"
            // and a percent sign "%25".
            char* escaped = g_uri_escape_string(target.c_str(), "!$&'()*+,;=:@/?", true);
            targetURL = Platform::URL::parse(escaped);
            g_free(escaped);
        }
    }

    const auto sourceURL = Platform::URL::parse(source);
    const TEVFilesystemURL fileSystemURL =
        file && targetURL ? file->fileSystemURLforArg(targetURL->absoluteString())
                          : TEVFilesystemURL();
    const auto fileSystem = file ? file->filesystemForURL(fileSystemURL) : nullptr;
    auto targetPath = fileSystem ? fileSystem->filesystemPathForURL(fileSystemURL) : std::nullopt;
    // The target must stay inside its file system, also where a link inside leads out.
    if (targetPath) {
        // The root is found by asking the same file system for the path of its own top folder.
        // When it has none, the target is refused too.
        const auto root = fileSystem->filesystemPathForURL(TEVFilesystemURL(
            std::string(kTEVFilesystemURLPrefix) + "://localhost/" + fileSystem->name() + "/"));
        if (!root || !Platform::isPathInside(*targetPath, *root))
            targetPath.reset();
    }
    // The first failed check decides the code, and 0 means none failed. A target outside its file
    // system lost its path above and is therefore reported as not found.
    int code = 0;
    if (!sourceURL || sourceURL->isRelative()) {
        Platform::log(format("File Transfer Error: Invalid server URL %s", source.c_str()));
        code = TRANSFER_INVALID_URL;
    } else if (!targetURL) {
        Platform::log(format("File Tranfer Error: Invalid target URL %s", target.c_str()));
        code = TRANSFER_INVALID_URL;
    } else if (!targetPath) {
        Platform::log(format("File Transfer Error: Invalid file path or URL %s", target.c_str()));
        code = TRANSFER_FILE_NOT_FOUND;
    }
    if (code) {
        sendError(command, createFileTransferError(code, source, target));
        return;
    }

    auto transfer = std::make_shared<TEVFileTransferDelegate>();
    transfer->direction = TRANSFER_DOWNLOAD;
    transfer->callbackId = command.callbackId();
    transfer->source = source;
    transfer->target = targetURL->absoluteString();
    transfer->targetURL = targetURL;
    transfer->trustAllHosts = boolArgument(command, 2, false);
    // Shared with the sink below, so the transfer can still reach the outcome after the request
    // has been moved to the engine.
    transfer->download = std::make_shared<StagedFileSink::Outcome>();

    Platform::HttpRequest request;
    request.url = source;
    request.headers = requestHeaders(command.argumentAtIndex(4, nullptr, TEVArgumentKind::Object));
    request.sink =
        std::make_unique<StagedFileSink>(*targetPath, responseLimit(), transfer->download);
    startTransfer(stringArgument(command, 3), std::move(transfer), std::move(request));
}

// MARK: Abort

void TEVFileTransfer::abort(const TEVInvokedUrlCommand& command) {
    // An empty id, or one with no running transfer, is ignored without an answer; the transfer may
    // simply have ended before the abort arrived.
    const std::string objectId = stringArgument(command, 0);
    const auto found = activeTransfers_.find(objectId);
    if (objectId.empty() || found == activeTransfers_.end())
        return;
    // The engine drops the staged download with the transfer, then the transfer answers.
    found->second->abortTransfer();
}
