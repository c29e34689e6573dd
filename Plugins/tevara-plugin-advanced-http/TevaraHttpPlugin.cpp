/*
 * Turns the page's HTTP calls into engine requests and answers them through their callback ids.
 * The request actions read their own argument layouts, build a body where there is one and meet in
 * startRequest, which adds the shared settings, picks a sink and records the transfer in reqDict_.
 * The engine's onComplete leads to complete, which drops that entry and sends one success or error
 * dictionary. A Pending object carries the state between the two, including the buffer the sink
 * fills. pluginInitialize has to run before any request, because it loads the pinned certificates
 * and sets the cookie file path.
 */
#include "TevaraHttpPlugin.hpp"

#include "ClientCertificate.hpp"
#include "FormURLEncoding.hpp"
#include "Platform/Base64.hpp"
#include "Platform/HttpBodies.hpp"
#include "Platform/Log.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/SandboxFolders.hpp"
#include "ResponseText.hpp"
#include "SDNetworkActivityIndicator.hpp"
#include "StagedFileSink.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVFile.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <strings.h>

using Platform::HttpFailure;
using Platform::JsonValue;

namespace {

// 64 shifted left by 20 is 67108864 bytes. responseLimit falls back to it when the setting is
// absent or below 1.
constexpr std::uint64_t defaultResponseLimit = std::uint64_t{64} << 20;
constexpr char undecodableText[] =
    "Could not decode response data due to invalid or unknown charset encoding";

// The DER certificates shipped in www/certificates, read once per process.
const std::vector<Platform::Bytes>& pinnedCertificates(const std::optional<std::string>& folder) {
    // The folder of the first call decides the list for the whole process; later calls get the
    // same list whatever they pass. That is why pluginInitialize calls with the real folder, and
    // setServerTrustMode may pass nullopt.
    static const std::vector<Platform::Bytes> certificates = [&] {
        std::vector<Platform::Bytes> read;
        std::error_code error;
        if (!folder)
            return read;
        // With the error code argument, a folder that cannot be opened gives an empty range
        // instead of an exception, so the list is then empty.
        for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
            // The comparison is case-sensitive: "a.cer" is read, "a.CER" is skipped.
            if (entry.path().extension() != ".cer")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            read.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return read;
    }();
    return certificates;
}

// HTTP header names ignore case, so a page's "content-type" counts as "Content-Type".
bool hasHeader(const Platform::HttpHeaders& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return strcasecmp(header.first.c_str(), name) == 0;
    });
}

// Anything but an object gives no headers. A value that is not a string is sent as its JSON text,
// so the number 5 becomes "5" and true becomes "true".
Platform::HttpHeaders headersOf(const JsonValue& object) {
    Platform::HttpHeaders headers;
    if (!object.is_object())
        return headers;
    for (const auto& [name, value] : object.items())
        headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    return headers;
}

// Converts seconds to milliseconds: 1.5 gives 1500. Zero, a negative number or a value of another
// type gives 60000.
std::chrono::milliseconds secondsArgument(const TEVInvokedUrlCommand& command, size_t index) {
    const JsonValue value = command.argumentAtIndex(index, 0.0, TEVArgumentKind::Number);
    const double seconds = value.is_number() ? value.get<double>() : 0;
    // No timeout given: a minute without a byte moving.
    return std::chrono::milliseconds(seconds > 0 ? static_cast<long long>(seconds * 1000) : 60000);
}

std::string stringArgument(const TEVInvokedUrlCommand& command, size_t index) {
    return command.argumentAtIndex(index, "", TEVArgumentKind::String).get<std::string>();
}

// Two random 32-bit numbers written as 16 hex digits: 42 and 255 would give
// "Boundary+0000002A000000FF". A new one is drawn for each form.
std::string randomBoundary() {
    return Platform::format("Boundary+%08X%08X", g_random_int(), g_random_int());
}

} // namespace

// A request the page is waiting for.
struct TevaraHttpPlugin::Pending {
    std::optional<std::string> callbackId;
    std::string method;
    ResponseKind kind = ResponseKind::Text;
    // Shared with the MemoryBodySink of the same request: the sink fills it while the transfer
    // runs, and complete reads it afterwards. It stays empty for a download.
    std::shared_ptr<Platform::Bytes> body = std::make_shared<Platform::Bytes>();
    // Set only for ResponseKind::File and null otherwise, so check kind before following it.
    std::shared_ptr<StagedFileSink::Outcome> download;
    std::string filePath;
};

TevaraHttpPlugin::TevaraHttpPlugin(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("setServerTrustMode", &TevaraHttpPlugin::setServerTrustMode);
    registerAction("setClientAuthMode", &TevaraHttpPlugin::setClientAuthMode);
    registerAction("post", &TevaraHttpPlugin::post);
    registerAction("put", &TevaraHttpPlugin::put);
    registerAction("patch", &TevaraHttpPlugin::patch);
    registerAction("get", &TevaraHttpPlugin::get);
    // The action keeps the name the page uses; the method has an underscore because delete is a
    // C++ keyword.
    registerAction("delete", &TevaraHttpPlugin::delete_);
    registerAction("head", &TevaraHttpPlugin::head);
    registerAction("options", &TevaraHttpPlugin::options);
    registerAction("uploadFiles", &TevaraHttpPlugin::uploadFiles);
    registerAction("downloadFile", &TevaraHttpPlugin::downloadFile);
    registerAction("abort", &TevaraHttpPlugin::abort);
}

// Running transfers are cancelled, since nobody is left to take their answers. Their completion
// handlers hold only a weak pointer, which no longer locks at this point, so they cannot call into
// the dying object.
TevaraHttpPlugin::~TevaraHttpPlugin() {
    for (const auto& [key, transfer] : reqDict_)
        Platform::HttpEngine::shared().cancel(transfer);
}

void TevaraHttpPlugin::pluginInitialize() {
    // Read now, once: "pinned" compares with these.
    const auto delegate = commandDelegate();
    // Called for its effect: this first call fills the list that later calls return.
    pinnedCertificates(delegate ? delegate->pathForResource("certificates") : std::nullopt);
    const auto cookies = Platform::SandboxFolders::current().library() / "Cookies";
    std::error_code error;
    std::filesystem::create_directories(cookies, error);
    // startRequest gives this same path to every request, so cookies are shared between them.
    cookieFile_ = (cookies / "cookies.txt").string();
}

// After the clear, a completion that still arrives finds no entry to erase, which is harmless.
void TevaraHttpPlugin::dispose() {
    for (const auto& [key, transfer] : reqDict_)
        Platform::HttpEngine::shared().cancel(transfer);
    reqDict_.clear();
    TEVPlugin::dispose();
}

// Null when there is no delegate, no "File" plugin, or one that is not a TEVFile; callers have to
// check.
std::shared_ptr<TEVFile> TevaraHttpPlugin::filePlugin() {
    const auto delegate = commandDelegate();
    return std::dynamic_pointer_cast<TEVFile>(delegate ? delegate->getCommandInstance("File")
                                                       : nullptr);
}

std::uint64_t TevaraHttpPlugin::responseLimit() const {
    const auto delegate = commandDelegate();
    const auto settings = delegate ? delegate->settings() : nullptr;
    const double limit = settings ? settings->tevaraFloatSettingForKey("HttpResponseLimit", 0) : 0;
    // The fraction is cut off, so 1000.9 becomes 1000. A setting of 0 selects the default and does
    // not lift the limit.
    return limit >= 1 ? static_cast<std::uint64_t>(limit) : defaultResponseLimit;
}

// A string is used without quotes, so the ids 7 and "7" are the same key. A null id becomes
// "null", which startRequest takes as no id.
std::string TevaraHttpPlugin::requestKey(const JsonValue& id) {
    return id.is_string() ? id.get<std::string>() : id.dump();
}

// A null message sends the bare status, anything else a dictionary. Without a delegate the answer
// is dropped.
void TevaraHttpPlugin::send(const std::optional<std::string>& callbackId, TEVCommandStatus status,
                            JsonValue message) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            message.is_null() ? TEVPluginResult::resultWithStatus(status)
                              : TEVPluginResult::messageAsDictionary(status, std::move(message)),
            callbackId);
}

// For calls refused before startRequest: no transfer is recorded and no activity counted yet, so
// there is nothing to undo.
void TevaraHttpPlugin::sendError(const TEVInvokedUrlCommand& command, int status,
                                 const std::string& error) {
    send(command.callbackId(), TEVCommandStatus_ERROR, {{"status", status}, {"error", error}});
}

// MARK: Trust and client certificates

void TevaraHttpPlugin::setServerTrustMode(const TEVInvokedUrlCommand& command) {
    const std::string mode = stringArgument(command, 0);
    using Mode = Platform::HttpTrust::Mode;
    // startRequest reads the policy while it builds a request, so the mode has to be set before
    // the request it is meant for. The nullopt passed for "pinned" is ignored, because the list
    // was already loaded in pluginInitialize.
    if (mode == "default" || mode == "legacy")
        securityPolicy_ = {Mode::System, {}};
    else if (mode == "nocheck")
        securityPolicy_ = {Mode::AcceptAny, {}};
    else if (mode == "pinned")
        securityPolicy_ = {Mode::Pinned, pinnedCertificates(std::nullopt)};
    send(command.callbackId(), TEVCommandStatus_OK, nullptr);
}

// The credential changes only with "none" or with a container that passes the check; in every
// other case the one in use stays.
void TevaraHttpPlugin::setClientAuthMode(const TEVInvokedUrlCommand& command) {
    const std::string mode = stringArgument(command, 0);
    if (mode == "none") {
        x509Credential_.reset();
        send(command.callbackId(), TEVCommandStatus_OK, nullptr);
    } else if (mode == "systemstore") {
        if (const auto delegate = commandDelegate())
            delegate->sendPluginResult(
                TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                                 "mode 'systemstore' is not supported on iOS"),
                command.callbackId());
    } else if (mode == "buffer") {
        // This mode takes the container from argument 2 and the pass phrase from argument 3;
        // argument 1 is not read. Data that is not binary becomes an empty container, which
        // holdsIdentity refuses.
        const JsonValue data = command.argumentAtIndex(2, nullptr, TEVArgumentKind::Bytes);
        const std::string passphrase = stringArgument(command, 3);
        Platform::Bytes bytes =
            data.is_binary() ? Platform::Bytes(data.get_binary().begin(), data.get_binary().end())
                             : Platform::Bytes();
        // Only a container that opens with the pass phrase and holds a key with its
        // certificate replaces the one in use.
        if (!ClientCertificate::holdsIdentity(bytes, passphrase)) {
            send(command.callbackId(), TEVCommandStatus_ERROR, nullptr);
            return;
        }
        // The bytes are moved only now, after the check has read them.
        x509Credential_ = Platform::HttpClientCertificate{std::move(bytes), passphrase};
        send(command.callbackId(), TEVCommandStatus_OK, nullptr);
    } else {
        // An unknown mode is answered with NO_RESULT, neither success nor error.
        send(command.callbackId(), TEVCommandStatus_NO_RESULT, nullptr);
    }
}

// MARK: Requests

void TevaraHttpPlugin::post(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "POST", true);
}
void TevaraHttpPlugin::put(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "PUT", true);
}
void TevaraHttpPlugin::patch(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "PATCH", true);
}
void TevaraHttpPlugin::get(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "GET", false);
}
void TevaraHttpPlugin::delete_(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "DELETE", false);
}
void TevaraHttpPlugin::head(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "HEAD", false);
}
void TevaraHttpPlugin::options(const TEVInvokedUrlCommand& command) {
    dataRequest(command, "OPTIONS", false);
}

// Serves all seven verbs. The body, if any, is complete in memory before the request starts, and a
// multipart form that is not valid is answered here without any network traffic.
void TevaraHttpPlugin::dataRequest(const TEVInvokedUrlCommand& command, const std::string& method,
                                   bool withBody) {
    Platform::HttpRequest request;
    request.method = method;
    request.url = stringArgument(command, 0);
    // With a body the arguments after the URL move up by two: data and serializer.
    const size_t shift = withBody ? 2 : 0;
    // A GET has its response type at 5, a POST at 5 + 2 = 7.
    const JsonValue responseType = command.argumentAtIndex(5 + shift, "text");
    // "json" is handled as text: the page receives the decoded text, not a parsed value. Any other
    // type is delivered as Base64.
    const ResponseKind kind = responseType == "text" || responseType == "json"
                                  ? ResponseKind::Text
                                  : ResponseKind::Binary;
    if (withBody) {
        const JsonValue data = command.argumentAtIndex(1);
        const std::string serializer = stringArgument(command, 2);
        // Read here only to see whether the page names a Content-Type; startRequest reads the same
        // argument again to add the headers.
        const auto pageHeaders = headersOf(command.argumentAtIndex(3));
        std::string contentType;
        if (serializer == "json") {
            // Any JSON value is a valid body here; null is sent as the four characters null.
            const std::string text = data.dump();
            request.body = std::make_unique<Platform::BytesBodySource>(
                Platform::Bytes(text.begin(), text.end()));
            contentType = "application/json";
        } else if (serializer == "utf8") {
            // The text is expected as {"text": "..."}; any other shape sends an empty body.
            const JsonValue text = data.is_object() ? data.value("text", JsonValue()) : JsonValue();
            const std::string value = text.is_string() ? text.get<std::string>() : "";
            request.body = std::make_unique<Platform::BytesBodySource>(
                Platform::Bytes(value.begin(), value.end()));
            contentType = "text/plain; charset=utf-8";
        } else if (serializer == "raw") {
            Platform::Bytes bytes;
            if (data.is_binary())
                bytes.assign(data.get_binary().begin(), data.get_binary().end());
            request.body = std::make_unique<Platform::BytesBodySource>(std::move(bytes));
            contentType = "application/octet-stream";
        } else if (serializer == "multipart") {
            auto form = std::make_unique<Platform::MultipartBodySource>(randomBoundary());
            // A missing column counts as an empty array, so an empty object passes the check below
            // and gives a form without parts. Data that is not an object gives null and is
            // refused.
            const auto column = [&](const char* name) {
                return data.is_object() ? data.value(name, JsonValue::array()) : JsonValue();
            };
            const JsonValue buffers = column("buffers"), fileNames = column("fileNames"),
                            names = column("names"), types = column("types");
            // The four arrays are parallel: part i takes element i of each. Equal lengths are
            // checked first because the loop indexes all of them by the size of buffers.
            if (!buffers.is_array() || !fileNames.is_array() || !names.is_array() ||
                !types.is_array() || fileNames.size() != buffers.size() ||
                names.size() != buffers.size() || types.size() != buffers.size()) {
                sendError(command, -1,
                          "The multipart data needs buffers, fileNames, names and "
                          "types of one length");
                return;
            }
            for (size_t i = 0; i < buffers.size(); ++i) {
                const auto bytes = buffers[i].is_string()
                                       ? Platform::Base64::decode(buffers[i].get<std::string>())
                                       : std::nullopt;
                // One bad part refuses the whole form. The number in the message counts from 0.
                if (!bytes || !names[i].is_string()) {
                    sendError(command, -1,
                              Platform::format("Part %zu of the multipart data is not valid", i));
                    return;
                }
                // A file name makes the part a file; without one, as with null, the bytes become a
                // plain field and the type is not used.
                if (fileNames[i].is_string())
                    form->addFileBytes(names[i].get<std::string>(), fileNames[i].get<std::string>(),
                                       types[i].is_string() ? types[i].get<std::string>() : "",
                                       *bytes);
                else
                    form->addField(names[i].get<std::string>(), *bytes);
            }
            // Has to be read before the move on the next line, which leaves form null.
            contentType = form->contentType();
            request.body = std::move(form);
        } else {
            // Every other serializer name ends up here. {"b": [1, 2], "a": "x y"} becomes
            // a=x%20y&b%5B%5D=1&b%5B%5D=2; data that is neither object nor array gives an empty
            // body.
            const std::string text = formURLEncoded(data);
            request.body = std::make_unique<Platform::BytesBodySource>(
                Platform::Bytes(text.begin(), text.end()));
            contentType = "application/x-www-form-urlencoded";
        }
        // A multipart body's type carries its boundary: the page's own cannot replace it.
        if (serializer == "multipart" || !hasHeader(pageHeaders, "Content-Type"))
            request.headers.emplace_back("Content-Type", contentType);
    }
    // The positions of headers, timeout, redirect flag and id: 1, 3, 4 and 6 without a body, 3, 5,
    // 6 and 8 with one.
    startRequest(command, std::move(request), 1 + shift, 3 + shift, 4 + shift, 6 + shift, kind,
                 std::nullopt);
}

// Sends files of the app as one multipart form. Each URL is checked by appFilePath and then opened
// through its file system, so the form receives an open descriptor and a size rather than a path.
void TevaraHttpPlugin::uploadFiles(const TEVInvokedUrlCommand& command) {
    Platform::HttpRequest request;
    request.method = "POST";
    request.url = stringArgument(command, 0);
    const JsonValue urls = command.argumentAtIndex(2, JsonValue::array());
    const JsonValue names = command.argumentAtIndex(3, JsonValue::array());
    auto form = std::make_unique<Platform::MultipartBodySource>(randomBoundary());
    const auto file = filePlugin();
    // URLs and names belong together by index, so their counts must match. Two empty arrays pass
    // and give a form without parts.
    bool added = urls.is_array() && names.is_array() && urls.size() == names.size() && file;
    for (size_t i = 0; added && i < urls.size(); ++i) {
        // Only file: URLs, and only files of the app's.
        const std::string text = urls[i].is_string() ? urls[i].get<std::string>() : "";
        const auto path = text.starts_with("file:") ? appFilePath(text) : std::nullopt;
        const auto url = path ? file->fileSystemURLforLocalPath(*path) : std::nullopt;
        const auto fileSystem = url ? file->filesystemForURL(*url) : nullptr;
        auto opened = fileSystem
                          ? fileSystem->openFileAtURL(*url)
                          : std::variant<TEVFileSystem::OpenedFile, TEVFileError>(NOT_FOUND_ERR);
        auto* openedFile = std::get_if<TEVFileSystem::OpenedFile>(&opened);
        // The first file that cannot be opened, or that has no string name, stops the loop, and
        // nothing is sent, not even the files already added.
        if (!openedFile || !names[i].is_string()) {
            added = false;
            break;
        }
        // The part after the last slash: "/a/b.png" gives "b.png".
        const std::string fileName = path->substr(path->rfind('/') + 1);
        form->addFile(names[i].get<std::string>(), fileName,
                      TEVFile::getMimeTypeFromPath(*path).value_or("application/octet-stream"),
                      std::move(openedFile->descriptor), openedFile->size);
    }
    if (!added) {
        sendError(command, 500, "Could not add file to post body.");
        return;
    }
    // The type carries the form's boundary and must be taken before the form is moved into the
    // request.
    request.headers.emplace_back("Content-Type", form->contentType());
    request.body = std::move(form);
    const JsonValue responseType = command.argumentAtIndex(7, "text");
    startRequest(command, std::move(request), 1, 5, 6, 8,
                 responseType == "text" || responseType == "json" ? ResponseKind::Text
                                                                  : ResponseKind::Binary,
                 std::nullopt);
}

void TevaraHttpPlugin::downloadFile(const TEVInvokedUrlCommand& command) {
    Platform::HttpRequest request;
    request.url = stringArgument(command, 0);
    std::string target = stringArgument(command, 2);
    if (target.starts_with("file://"))
        target.erase(0, 7);
    // The target is checked before the request starts, so nothing is fetched for a path outside
    // the app's folders.
    const auto path = appFilePath(target);
    if (!path) {
        sendError(command, 500, "Could not create path to save downloaded file");
        return;
    }
    startRequest(command, std::move(request), 1, 4, 5, 6, ResponseKind::File, *path);
}

// Gives the device path for a plain path or file: URL inside one of the app's file systems, and
// nothing otherwise. The path is mapped to a file system URL and back to a device path, which is
// then compared with the root of that same file system.
std::optional<std::string> TevaraHttpPlugin::appFilePath(const std::string& pathOrURL) {
    std::string path = pathOrURL;
    if (pathOrURL.starts_with("file:")) {
        const auto url = Platform::URL::parse(pathOrURL);
        const auto filePath = url ? url->filePath() : std::nullopt;
        if (!filePath)
            return std::nullopt;
        path = filePath->string();
    }
    const auto file = filePlugin();
    // A relative path is refused, since there is no folder it could be resolved against.
    if (!file || !path.starts_with('/'))
        return std::nullopt;
    const auto url = file->fileSystemURLforLocalPath(path);
    const auto fileSystem = url ? file->filesystemForURL(*url) : nullptr;
    const auto devicePath = fileSystem ? fileSystem->filesystemPathForURL(*url) : std::nullopt;
    // The root comes from asking the same file system for its own top folder, so both sides of the
    // comparison are produced the same way.
    const auto root = fileSystem ? fileSystem->filesystemPathForURL(
                                       TEVFilesystemURL(std::string(kTEVFilesystemURLPrefix) +
                                                        "://localhost/" + fileSystem->name() + "/"))
                                 : std::nullopt;
    // Also where a link inside the app's folders leads out of them.
    if (!devicePath || !root || !Platform::isPathInside(*devicePath, *root))
        return std::nullopt;
    return devicePath;
}

// The common end of all request actions. The callers pass argument positions because their layouts
// differ. For ResponseKind::File, filePath must hold a value, as it is dereferenced unchecked.
void TevaraHttpPlugin::startRequest(const TEVInvokedUrlCommand& command,
                                    Platform::HttpRequest request, size_t headersIndex,
                                    size_t timeoutIndex, size_t followIndex, size_t idIndex,
                                    ResponseKind kind, std::optional<std::string> filePath) {
    for (auto& header : headersOf(command.argumentAtIndex(headersIndex)))
        request.headers.push_back(std::move(header));
    request.idleTimeout = secondsArgument(command, timeoutIndex);
    const JsonValue follow = command.argumentAtIndex(followIndex, true);
    // Only a literal false turns redirects off; 0 or null still follows them.
    request.followRedirects = !follow.is_boolean() || follow.get<bool>();
    request.trust = securityPolicy_;
    request.clientCertificate = x509Credential_;
    request.cookieFile = cookieFile_;

    auto pending = std::make_shared<Pending>();
    pending->callbackId = command.callbackId();
    pending->method = request.method;
    pending->kind = kind;
    if (kind == ResponseKind::File) {
        // The outcome is shared between the sink, which reports into it, and complete, which reads
        // it after the transfer.
        pending->download = std::make_shared<StagedFileSink::Outcome>();
        pending->filePath = *filePath;
        request.sink =
            std::make_unique<StagedFileSink>(*filePath, responseLimit(), pending->download);
    } else {
        request.sink = std::make_unique<Platform::MemoryBodySink>(responseLimit(), pending->body);
    }

    // A request without an id of its own, or with one a running request holds, cannot be
    // aborted by it; the running one stays reachable.
    std::string key = requestKey(command.argumentAtIndex(idIndex));
    // The substitute key contains the address of pending, which no other running request can have
    // because onComplete keeps the object alive. The control character in front sets it apart from
    // ordinary page ids.
    if (key == "null" || reqDict_.contains(key))
        key = Platform::format("\x01request-%p", static_cast<void*>(pending.get()));
    // The transfer may outlast the plugin, so the handler must not keep it alive or use it
    // unchecked.
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    request.onComplete = [weak, key, pending](Platform::HttpResult result) {
        // Before the lock on purpose of the count: it has to go down even when the plugin is gone
        // and nobody is answered.
        SDNetworkActivityIndicator::sharedActivityIndicator().stopActivity();
        if (const auto self = std::static_pointer_cast<TevaraHttpPlugin>(weak.lock()))
            self->complete(key, pending, std::move(result));
    };
    // Counted before the start, so the matching stop cannot come first. A stop at 0 does nothing,
    // and the late start would then leave the indicator on.
    SDNetworkActivityIndicator::sharedActivityIndicator().startActivity();
    // The entry is what abort looks up and what complete erases. Completion has to come after this
    // assignment, or the finished transfer would stay listed under its key.
    reqDict_[key] = Platform::HttpEngine::shared().start(std::move(request));
}

// MARK: Completion

JsonValue TevaraHttpPlugin::copyHeaderFields(const Platform::HttpHeaders& headers) {
    // Names become lower case and repeated headers are joined in order: "Vary: a" and "vary: b"
    // give {"vary": "a, b"}.
    JsonValue fields = JsonValue::object();
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        // A name seen for the first time creates a null slot, which is how the next line tells it
        // from a repeated one.
        auto& slot = fields[lower];
        slot =
            slot.is_string() ? JsonValue(slot.get<std::string>() + ", " + value) : JsonValue(value);
    }
    return fields;
}

// The page's negative codes for failures without a usable HTTP status; any failure not listed is
// -1.
int TevaraHttpPlugin::getStatusCode(HttpFailure failure) {
    switch (failure) {
    case HttpFailure::Tls:
        return -2;
    case HttpFailure::HostNotFound:
        return -3;
    case HttpFailure::TimedOut:
        return -4;
    case HttpFailure::UnsupportedURL:
        return -5;
    case HttpFailure::Aborted:
        return -8;
    default:
        return -1;
    }
}

void TevaraHttpPlugin::complete(const std::string& key, const std::shared_ptr<Pending>& pending,
                                Platform::HttpResult result) {
    // Erased before any answer is sent, so the page can use the id again as soon as it hears back.
    // The key is the handler's own copy, not the map's, and stays valid after the erase.
    reqDict_.erase(key);
    const auto& response = result.response;
    const bool isFile = pending->kind == ResponseKind::File;
    const Platform::Bytes& body = isFile ? pending->download->body : *pending->body;
    const auto charset =
        response ? ResponseText::charsetOf(response->header("Content-Type").value_or(""))
                 : std::nullopt;

    // A request that failed before any response arrived is answered without url and headers.
    JsonValue answer = JsonValue::object();
    if (response) {
        answer["url"] = response->url;
        answer["headers"] = copyHeaderFields(response->headers);
    }
    if (!result.ok()) {
        // A Local failure of a download answers 500 with its own error text; for other kinds it
        // goes through getStatusCode and gives -1.
        if (result.failure == HttpFailure::Local && isFile) {
            answer["status"] = 500;
            answer["error"] = result.errorText;
        } else if (result.failure == HttpFailure::Aborted) {
            answer["status"] = -8;
            answer["error"] = "Request was aborted";
        } else {
            answer["status"] = getStatusCode(result.failure);
            answer["error"] = result.errorText;
        }
        // Downloads replace the text of all other failures but keep the status, so an aborted
        // download has -8 with this message.
        if (isFile && result.failure != HttpFailure::Local)
            answer["error"] = "There was an error downloading the file";
        send(pending->callbackId, TEVCommandStatus_ERROR, std::move(answer));
        return;
    }

    const long status = response ? response->status : 0;
    answer["status"] = status;
    // Decoded before the status is looked at, because the text serves as the error message of a
    // failed request as well as the data of a successful one.
    const auto text = ResponseText::decode(body, charset);
    // Only 200 to 299 is success: 204 passes, 304 is an error, and so is the 0 that stands for no
    // response.
    if (status < 200 || status > 299) {
        answer["error"] =
            isFile ? "There was an error downloading the file" : text.value_or(undecodableText);
        send(pending->callbackId, TEVCommandStatus_ERROR, std::move(answer));
        return;
    }
    if (isFile) {
        const auto file = filePlugin();
        const auto entry = file ? file->getDirectoryEntry(pending->filePath, false) : std::nullopt;
        // Without a File plugin or a directory entry the call still succeeds, with file set to
        // null.
        answer["file"] = entry.value_or(JsonValue());
        send(pending->callbackId, TEVCommandStatus_OK, std::move(answer));
        return;
    }
    // An empty body is let through: with a charset that is known but not a candidate, decode gives
    // nothing even for no bytes, and the page then gets "".
    if (pending->kind == ResponseKind::Text && !body.empty() && !text) {
        answer["error"] = undecodableText;
        send(pending->callbackId, TEVCommandStatus_ERROR, std::move(answer));
        return;
    }
    // A HEAD answer has no data key at all. Binary bytes 01 02 03 are delivered as "AQID".
    if (pending->method != "HEAD")
        answer["data"] = pending->kind == ResponseKind::Text ? text.value_or("")
                                                             : Platform::Base64::encode(body);
    send(pending->callbackId, TEVCommandStatus_OK, std::move(answer));
}

// Succeeds also for an unknown or finished id, with aborted set to false. The entry is left in
// reqDict_ here; complete removes it.
void TevaraHttpPlugin::abort(const TEVInvokedUrlCommand& command) {
    const auto found = reqDict_.find(requestKey(command.argumentAtIndex(0)));
    const bool aborted = found != reqDict_.end();
    // The request's own call ends with -8 when the engine has let it go.
    if (aborted)
        Platform::HttpEngine::shared().cancel(found->second);
    send(command.callbackId(), TEVCommandStatus_OK, {{"aborted", aborted}});
}
