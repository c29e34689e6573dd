#pragma once

#include "Platform/Json.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginResult.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Lets the user choose one document in the desktop's file dialog and answers the path of a copy
// in the app's own storage, so the page can read it through the file plugin, which reaches
// nothing outside the app's folders.
class FilePicker : public TEVPlugin {
public:
    explicit FilePicker(TEVWebViewEngineProtocol* webViewEngine);

    void isAvailable(const TEVInvokedUrlCommand& command);
    void pickFile(const TEVInvokedUrlCommand& command);

    // The type identifiers argument 0 of "pickFile" asks for; none for a kind it cannot be.
    static std::optional<std::vector<std::string>> typesFrom(const Platform::JsonValue& argument);
    // Where picked documents are copied: the app's temporary folder's inbox.
    static std::filesystem::path inbox();

private:
    void displayDocumentPicker(const std::vector<std::string>& types);
    void documentPickerDidPickDocument(const std::string& uri);
    void documentPickerWasCancelled();
    // Answers the pending pick, which ends it.
    void answer(TEVCommandStatus status, std::string message);

    std::optional<std::string> callbackId_;
};
