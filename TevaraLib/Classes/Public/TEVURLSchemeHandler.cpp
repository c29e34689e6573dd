#include "TEVURLSchemeHandler.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/MimeTypes.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/SchemeFile.hpp"
#include "Platform/Text.hpp"
#include "TEVPlugin.hpp"
#include "TEVViewController.hpp"

#include <algorithm>
#include <glib.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The last path component's extension without its dot; none for ".hidden" or a trailing '/'.
std::string extensionOf(std::string_view urlPath) {
    const std::string extension = fs::path(urlPath).filename().extension().string();
    return extension.empty() ? extension : extension.substr(1);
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
    auto file = path ? Platform::openRegularFile(
                           *path, isAppFile ? appFolders() : std::vector<std::string>())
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
    if (path.starts_with(appFilePrefix))
        return appFilePath(path);

    const fs::path folder = Platform::AppPackage::main()->root() / viewController_->wwwFolderName();
    if (!extensionOf(path).empty())
        return Platform::pathBelowFolder(folder, path);
    // The start page's file: its query and fragment are for the page, not the file name.
    const std::string startPage = viewController_->startPage().value_or("index.html");
    return Platform::pathBelowFolder(folder,
                        std::string_view(startPage).substr(0, startPage.find_first_of("?#")));
}

std::optional<fs::path> TEVURLSchemeHandler::appFilePath(std::string_view urlPath) {
    // Files of the app's package and of its own folders, wherever they lie in them, but nothing
    // else of the machine: the app's pages must not read the user's other files.
    const fs::path devicePath = withoutOccurrences(urlPath, appFilePrefix);
    if (!devicePath.is_absolute() || !Platform::isPathInsideAny(devicePath, appFolders()))
        return std::nullopt;
    return devicePath;
}

std::vector<std::string> TEVURLSchemeHandler::appFolders() {
    auto& folders = Platform::SandboxFolders::current();
    return {Platform::AppPackage::main()->root().string(), folders.container().string(),
            folders.caches().string(), folders.temporary().string()};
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
