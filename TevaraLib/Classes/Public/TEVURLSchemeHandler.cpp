#include "TEVURLSchemeHandler.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/Text.hpp"
#include "TEVPlugin.hpp"
#include "TEVViewController.hpp"

#include <algorithm>
#include <fcntl.h>
#include <glib.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The last path component's extension without its dot; none for ".hidden" or a trailing '/'.
std::string extensionOf(std::string_view urlPath) {
    const std::string extension = fs::path(urlPath).filename().extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

// `relative` below `folder`, or nullopt when its ".." segments climb out of it. The text is
// already percent-decoded, so "%2E%2E" and "%2F" arrive here as dots and slashes that the web
// view never treated as segments.
std::optional<fs::path> insideFolder(const fs::path& folder, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> segments;
    while (!relative.empty()) {
        const size_t end = std::min(relative.find('/'), relative.size());
        const std::string_view segment = relative.substr(0, end);
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    fs::path result = folder;
    for (const auto segment : segments)
        result /= segment;
    return result;
}

// Each occurrence of `part` removed in one pass, as written.
std::string withoutOccurrences(std::string_view text, std::string_view part) {
    std::string result;
    for (size_t found; (found = text.find(part)) != std::string_view::npos;) {
        result += text.substr(0, found);
        text.remove_prefix(found + part.size());
    }
    result += text;
    return result;
}

// The regular file at the path, opened for reading; nullopt for missing files, folders, devices
// and pipes (a device such as /dev/zero would never end). With roots, only a file that really
// lies inside one of them.
std::optional<Platform::FileBody> openRegularFile(const fs::path& path,
                                                  std::span<const std::string> roots) {
    auto descriptor =
        roots.empty()
            ? Platform::FileDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
            : Platform::openForReadingInside(path, roots);
    struct stat status {};
    if (!descriptor || fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Platform::FileBody{path, static_cast<std::uint64_t>(status.st_size),
                              std::make_shared<Platform::FileDescriptor>(std::move(descriptor))};
}

// Where "/_app_file_" may lead: the app package and the app's own folders.
std::vector<std::string> appFolders() {
    auto& folders = Platform::SandboxFolders::current();
    return {Platform::AppPackage::main()->root().string(), folders.container().string(),
            folders.caches().string(), folders.temporary().string()};
}

} // namespace

TEVURLSchemeHandler::TEVURLSchemeHandler(TEVViewController* viewController)
    : viewController_(viewController) {}

void TEVURLSchemeHandler::startURLSchemeTask(Platform::SchemeTask& task) {
    if (offerToPlugins(task))
        return;

    const auto url = task.requestURL();
    const std::string extension = url ? extensionOf(url->path()) : std::string();
    const std::string mimeType = getMimeType(extension);
    const auto path = url ? filePathFor(*url) : std::nullopt;
    // A file of the app's own folders is checked again once open: its path may lead elsewhere
    // by then.
    const bool isAppFile = path && url->path().starts_with(appFilePrefix);
    auto file = path ? openRegularFile(*path, isAppFile ? appFolders() : std::vector<std::string>())
                     : std::nullopt;

    if (file && isMediaExtension(extension)) {
        // A plain response: the media's type and length, and no caching rule.
        const std::string length = std::to_string(file->length);
        task.respond({200,
                      mimeType,
                      {{"Content-Type", mimeType}, {"Content-Length", length}},
                      std::move(*file)});
        return;
    }
    Platform::SchemeResponse response{file ? 200 : 404,
                                      mimeType,
                                      {{"Content-Type", mimeType}, {"Cache-Control", "no-cache"}},
                                      Platform::Bytes()};
    if (file)
        response.body = std::move(*file);
    task.respond(std::move(response));
}

void TEVURLSchemeHandler::stopURLSchemeTask(Platform::SchemeTask& task) {
    if (const auto plugin = schemePlugin_.lock())
        plugin->stopSchemeTask(task);
}

bool TEVURLSchemeHandler::offerToPlugins(Platform::SchemeTask& task) {
    if (!viewController_)
        return false;
    // A copy: a plugin may create other plugins while it looks at the request.
    std::vector<std::shared_ptr<TEVPlugin>> plugins;
    for (const auto& entry : viewController_->pluginObjects())
        plugins.push_back(entry.second);
    for (const auto& plugin : plugins) {
        schemePlugin_ = plugin;
        if (plugin && plugin->overrideSchemeTask(task))
            return true;
    }
    return false;
}

std::optional<fs::path> TEVURLSchemeHandler::filePathFor(const Platform::URL& url) const {
    if (!viewController_)
        return std::nullopt;
    const auto& appScheme = viewController_->appScheme();
    if (!appScheme || g_ascii_strcasecmp(url.scheme().c_str(), appScheme->c_str()) != 0)
        return std::nullopt;

    const std::string path = url.path();
    if (path.starts_with(appFilePrefix)) {
        // Files of the app's package and of its own folders, wherever they lie in them, but
        // nothing else of the machine: the app's pages must not read the user's other files.
        const fs::path devicePath = withoutOccurrences(path, appFilePrefix);
        if (!devicePath.is_absolute() || !Platform::isPathInsideAny(devicePath, appFolders()))
            return std::nullopt;
        return devicePath;
    }

    const fs::path folder = Platform::AppPackage::main()->root() / viewController_->wwwFolderName();
    if (!extensionOf(path).empty())
        return insideFolder(folder, path);
    // The start page's file: its query and fragment are for the page, not the file name.
    const std::string startPage = viewController_->startPage().value_or("index.html");
    return insideFolder(folder,
                        std::string_view(startPage).substr(0, startPage.find_first_of("?#")));
}

std::string TEVURLSchemeHandler::getMimeType(std::string_view extension) {
    if (extension.empty())
        return "text/html";
    return Platform::mimeTypeForExtension(extension).value_or("application/octet-stream");
}

bool TEVURLSchemeHandler::isMediaExtension(std::string_view extension) {
    const std::string lowered = Platform::lowercased(extension);
    return std::ranges::find(mediaExtensions, lowered) != mediaExtensions.end();
}
