#pragma once

#include "Platform/SchemeTask.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Answers the alternative engine's scheme from one folder, the package's www or a snapshot the
// app downloaded, which the page may switch at run time. Paths without an extension are the
// folder's index.html; "/_app_file_" reaches the app's own files as on the default scheme.
// Files are streamed and byte ranges answered, so media can seek. Main thread only.
class QRAAssetHandler {
public:
    QRAAssetHandler(std::filesystem::path basePath, std::string scheme);

    void setAssetPath(std::filesystem::path basePath) { basePath_ = std::move(basePath); }
    const std::filesystem::path& basePath() const { return basePath_; }
    const std::string& scheme() const { return scheme_; }

    void startURLSchemeTask(Platform::SchemeTask& task);
    // The whole answer for a percent-decoded path of the scheme ("/media/clip.wav"), before
    // any byte range: what the page's own request of it gets.
    Platform::SchemeResponse responseForPath(const std::string& path) const;
    // Every answer is given before startURLSchemeTask returns, so there is nothing to stop.
    void stopURLSchemeTask(Platform::SchemeTask& task);

    static std::string getMimeType(std::string_view extension);
    static bool isMediaExtension(std::string_view extension);

private:
    std::optional<Platform::FileBody> openFile(const std::string& path) const;
    static Platform::SchemeResponse answerFor(const std::string& path,
                                              std::optional<Platform::FileBody> file);

    std::filesystem::path basePath_;
    std::string scheme_;
};
