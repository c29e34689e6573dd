#pragma once

#include "Platform/Json.hpp"
#include "TEVPlugin.hpp"

#include <filesystem>
#include <string>
#include <string_view>

// Shows a file of the app in the desktop's default application for its type ("preview") or
// offers the applications that open it. Only files in the app's package and its own folders
// can be opened: a page must not reach the user's other files.
class FileOpener2 : public TEVPlugin {
public:
    explicit FileOpener2(TEVWebViewEngineProtocol* webViewEngine);

    void open(const TEVInvokedUrlCommand& command);

    // The path argument of "open" as a URL and the file it names.
    struct Target {
        bool wasEncoded = false;         // the path held percent-escapes, so it was read as a URL
        std::string url;                 // the file URL, for the log
        std::filesystem::path localFile; // decoded; empty when the text names no file path
    };
    static Target targetOf(std::string_view path);
    // The MIME type the file is opened as: `contentType` when given, else the type of the text
    // after the path's last '.' (the whole path when it has none); "" when that is unknown.
    static std::string contentTypeFor(std::string_view path, const std::string& contentType);
    // The error answer's message: {"status": "9", "message": ...}.
    static Platform::JsonValue errorMessage(const char* message);

private:
    void openLater(std::string path, std::string contentType, bool showPreview);

    std::filesystem::path localFile_;
};
