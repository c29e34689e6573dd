#pragma once

#include "Platform/SchemeTask.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TEVPlugin;
class TEVViewController;

// Answers the web view's requests for the app scheme: a plugin may take a request first;
// otherwise the URL maps to a file of the web content folder (the start page for paths without
// an extension) or, behind "/_app_file_", to an absolute path inside the app package or the app's
// own folders (container, caches, temporary), and the file is streamed from disk. Main thread
// only.
class TEVURLSchemeHandler {
public:
    // Compared with the lower-cased extension of the URL.
    static constexpr std::array<std::string_view, 11> mediaExtensions = {
        "m4v", "mov", "mp4", "aac", "ac3", "aiff", "au", "flac", "m4a", "mp3", "wav"};
    static constexpr std::string_view appFilePrefix = "/_app_file_";

    // Non-owning: the engine that keeps this handler lives no longer than the host.
    explicit TEVURLSchemeHandler(TEVViewController* viewController);

    void startURLSchemeTask(Platform::SchemeTask& task);
    // Routed to the plugin examined last while offering a request, whichever took it.
    void stopURLSchemeTask(Platform::SchemeTask& task);

    // "text/html" for no extension, the platform's MIME type, else "application/octet-stream".
    static std::string getMimeType(std::string_view extension);
    static bool isMediaExtension(std::string_view extension);
    // The device file a "/_app_file_" URL path names, when it lies inside the app's package or
    // its own folders (appFolders); none otherwise.
    static std::optional<std::filesystem::path> appFilePath(std::string_view urlPath);
    static std::vector<std::string> appFolders();

    TEVViewController* viewController() const { return viewController_; }
    // Held weakly, so a stop after the host dropped its plugins reaches nobody.
    std::shared_ptr<TEVPlugin> schemePlugin() const { return schemePlugin_.lock(); }

private:
    bool offerToPlugins(Platform::SchemeTask& task);
    std::optional<std::filesystem::path> filePathFor(const Platform::URL& url) const;

    TEVViewController* viewController_;
    std::weak_ptr<TEVPlugin> schemePlugin_;
};
