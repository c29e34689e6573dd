#include "TEVFilesystemURLProtocol.hpp"

#include "Platform/URLSchemes.hpp"
#include "TEVFile.hpp"
#include "TEVFileError.hpp"
#include "TEVFilesystemURL.hpp"
#include "TEVLocalFilesystem.hpp"

#include <sys/stat.h>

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
    if (!fileSystem) {
        respondNotFound(*task);
        return;
    }
    if (std::dynamic_pointer_cast<TEVLocalFilesystem>(fileSystem)) {
        // The same file and MIME type a whole read gives, sent in pieces.
        const auto path = plugin->filesystemPathForURL(url);
        struct stat status {};
        if (!path || ::stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            respondNotFound(*task);
            return;
        }
        respondFound(*task, TEVFile::getMimeTypeFromPath(*path).value_or("*/*"),
                     Platform::FileBody{*path, static_cast<std::uint64_t>(status.st_size)});
        return;
    }
    fileSystem->readFileAtURL(url, 0, -1,
                              [task](std::optional<Platform::Bytes> bytes,
                                     std::optional<std::string> mimeType, TEVFileError error) {
                                  if (error != TEVFileNoError || !bytes)
                                      respondNotFound(*task);
                                  else
                                      respondFound(*task, mimeType.value_or("*/*"),
                                                   std::move(*bytes));
                              });
}
