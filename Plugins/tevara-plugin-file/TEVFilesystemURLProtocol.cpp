#include "TEVFilesystemURLProtocol.hpp"

#include "Platform/URLSchemes.hpp"
#include "TEVFile.hpp"
#include "TEVFileError.hpp"
#include "TEVFilesystemURL.hpp"

namespace {

// Pages of the app's own content (file: or a scheme this process answers) may read the answer
// with fetch(); web pages may only show it.
bool isAppContentOrigin(const std::string& origin) {
    const auto url = Platform::URL::parse(origin);
    return url && (url->isFileURL() || Platform::urlSchemeHandler(url->scheme()));
}

Platform::HTTPHeaders headersFor(const Platform::SchemeTask& task) {
    Platform::HTTPHeaders headers{{"Cache-Control", "no-cache"}};
    if (const auto origin = task.requestHeader("Origin"); origin && isAppContentOrigin(*origin))
        headers.emplace_back("Access-Control-Allow-Origin", *origin);
    return headers;
}

void respondNotFound(Platform::SchemeTask& task) {
    task.respond({404, "", headersFor(task), Platform::Bytes{}});
}

void respondFound(Platform::SchemeTask& task, std::string mimeType,
                  Platform::SchemeResponseBody body) {
    auto headers = headersFor(task);
    headers.emplace_back("Content-Type", mimeType);
    task.respond({200, std::move(mimeType), std::move(headers), std::move(body)});
}

} // namespace

bool TEVFilesystemURLProtocol::canInitWithRequest(const Platform::URL& url) {
    return url.scheme() == kTEVFilesystemURLPrefix;
}

void TEVFilesystemURLProtocol::registerProtocol() {
    Platform::registerURLScheme(kTEVFilesystemURLPrefix, &TEVFilesystemURLProtocol::startLoading);
}

void TEVFilesystemURLProtocol::startLoading(std::shared_ptr<Platform::SchemeTask> task) {
    const auto requestURL = task->requestURL();
    // Only the file plugin of the page's own host answers: another host's plugin may serve other
    // folders, and a host that has gone answers nothing.
    const auto plugin = TEVFile::filePluginForWebView(task->webView());
    if (!requestURL || !canInitWithRequest(*requestURL) || !plugin) {
        respondNotFound(*task);
        return;
    }
    const auto url = TEVFilesystemURL::fileSystemURLWithURL(*requestURL);
    const auto fileSystem = plugin->filesystemForURL(url);
    std::variant<TEVFileSystem::OpenedFile, TEVFileError> opened = NOT_FOUND_ERR;
    if (fileSystem)
        opened = fileSystem->openFileAtURL(url);
    auto* file = std::get_if<TEVFileSystem::OpenedFile>(&opened);
    if (!file) {
        respondNotFound(*task);
        return;
    }
    // The file that was opened and checked is the one sent, in pieces.
    Platform::FileBody body{
        plugin->filesystemPathForURL(url).value_or(""), file->size,
        std::make_shared<Platform::FileDescriptor>(std::move(file->descriptor))};
    respondFound(*task, file->mimeType, std::move(body));
}
