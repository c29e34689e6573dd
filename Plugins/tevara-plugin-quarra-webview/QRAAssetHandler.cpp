/*
 * Answers requests of one URL scheme with files, each within a single call. A request passes
 * through openFile, which picks and opens the file, then answerFor, which builds status and
 * headers, and last the Range header is applied. responseForPath shares the first two steps
 * without the scheme check or the range. The base path is read on each lookup, so a changed folder
 * takes effect with the next request.
 */
#include "QRAAssetHandler.hpp"

#include "Platform/ByteRange.hpp"
#include "Platform/Log.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/SchemeFile.hpp"
#include "TEVURLSchemeHandler.hpp"

#include <glib.h>
#include <span>

namespace fs = std::filesystem;

QRAAssetHandler::QRAAssetHandler(fs::path basePath, std::string scheme)
    : basePath_(std::move(basePath)), scheme_(std::move(scheme)) {}

void QRAAssetHandler::startURLSchemeTask(Platform::SchemeTask& task) {
    const auto url = task.requestURL();
    const std::string path = url ? url->path() : std::string();
    // Schemes compare without regard to case. A missing URL or a foreign scheme opens no file and
    // so ends as a 404, which still answers the task.
    const bool ours = url && g_ascii_strcasecmp(url->scheme().c_str(), scheme_.c_str()) == 0;
    Platform::SchemeResponse response = answerFor(path, ours ? openFile(path) : std::nullopt);
    // Applied to the finished answer, so openFile and answerFor need to know nothing of partial
    // requests.
    Platform::applyRangeHeader(response, task.requestHeader("Range"));
    task.respond(std::move(response));
}

Platform::SchemeResponse QRAAssetHandler::responseForPath(const std::string& path) const {
    return answerFor(path, openFile(path));
}

std::optional<Platform::FileBody> QRAAssetHandler::openFile(const std::string& path) const {
    if (path.starts_with(TEVURLSchemeHandler::appFilePrefix)) {
        if (const auto devicePath = TEVURLSchemeHandler::appFilePath(path))
            return Platform::openRegularFile(*devicePath, TEVURLSchemeHandler::appFolders());
        // A prefixed path that maps to no file ends here rather than being looked up in the served
        // folder.
        return std::nullopt;
    }
    // Opened only inside the served folder, so a link in it cannot lead elsewhere.
    const std::string extension = Platform::extensionOfPath(path);
    // "/settings/profile" has no extension and gives index.html, which lets the page's own router
    // handle it; "/js/app.js" is looked up as written.
    const auto filePath = Platform::pathBelowFolder(
        basePath_, extension.empty() ? std::string_view("index.html") : path);
    // The span refers to this string without owning it, so it must be a named local that outlives
    // the call.
    const std::string root = basePath_.string();
    return filePath ? Platform::openRegularFile(*filePath, std::span(&root, 1)) : std::nullopt;
}

Platform::SchemeResponse QRAAssetHandler::answerFor(const std::string& path,
                                                    std::optional<Platform::FileBody> file) {
    const std::string extension = Platform::extensionOfPath(path);
    // The type comes from the requested path, not the opened file, so for an index.html fallback
    // getMimeType receives an empty extension.
    const std::string mimeType = getMimeType(extension);
    Platform::SchemeResponse response{404, mimeType, {}, Platform::Bytes()};
    // A missing media file takes the other branch, since there is no length to announce; its 404
    // carries the no-cache header. The length is read here, before the body is moved below.
    if (file && isMediaExtension(extension)) {
        // Media announce their length and that a player may ask for parts of them.
        response.headers = {{"Content-Type", mimeType},
                            {"Content-Length", std::to_string(file->length)},
                            {"Accept-Ranges", "bytes"}};
    } else {
        response.headers = {{"Content-Type", mimeType}, {"Cache-Control", "no-cache"}};
    }
    if (file) {
        response.status = 200;
        response.body = std::move(*file);
    }
    return response;
}

void QRAAssetHandler::stopURLSchemeTask(Platform::SchemeTask&) {
    Platform::log("stop");
}

std::string QRAAssetHandler::getMimeType(std::string_view extension) {
    return TEVURLSchemeHandler::getMimeType(extension);
}

bool QRAAssetHandler::isMediaExtension(std::string_view extension) {
    return TEVURLSchemeHandler::isMediaExtension(extension);
}
