/*
 * Answers the page's request for a document with the path of a copy. Control runs from pickFile
 * through the dialog to documentPickerDidPickDocument and importDocument, and ends in answer, as
 * do a cancel and the failures. These steps share callbackId_, which marks the pick still waiting.
 * The dialog and the copy may report back after the plugin is gone, so their callbacks hold it
 * weakly and then do nothing.
 */
#include "FilePicker.hpp"

#include "DocumentImport.hpp"
#include "Platform/AppPackage.hpp"
#include "Platform/FileDialog.hpp"
#include "Platform/SandboxFolders.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TypeIdentifiers.hpp"

FilePicker::FilePicker(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("isAvailable", &FilePicker::isAvailable);
    registerAction("pickFile", &FilePicker::pickFile);
}

// Replies to its own command's id and leaves callbackId_ alone, so asking while a pick is open
// doesn't disturb that pick.
void FilePicker::isAvailable(const TEVInvokedUrlCommand& command) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsBool(TEVCommandStatus_OK,
                                           Platform::FileDialog::current() != nullptr),
            command.callbackId());
}

void FilePicker::pickFile(const TEVInvokedUrlCommand& command) {
    // A later pick takes over the answer of one still open.
    callbackId_ = command.callbackId();
    const auto types = typesFrom(command.argumentAtIndex(0));
    if (!types) {
        answer(TEVCommandStatus_ERROR, "not supported");
        return;
    }
    if (!Platform::FileDialog::current()) {
        answer(TEVCommandStatus_ERROR, "your device can't show the file picker");
        return;
    }
    // Argument 1, the area the page would point the picker at, has no meaning for a dialog
    // window.
    displayDocumentPicker(*types);
}

// Null becomes "public.data", which the type table maps to every file. One element that isn't a
// string rejects the whole array, while an empty array is accepted and gives an empty list.
std::optional<std::vector<std::string>> FilePicker::typesFrom(const Platform::JsonValue& argument) {
    if (argument.is_null())
        return std::vector<std::string>{"public.data"};
    if (argument.is_string())
        return std::vector<std::string>{argument.get<std::string>()};
    if (!argument.is_array())
        return std::nullopt;
    std::vector<std::string> types;
    for (const auto& type : argument) {
        if (!type.is_string())
            return std::nullopt;
        types.push_back(type.get<std::string>());
    }
    return types;
}

std::filesystem::path FilePicker::inbox() {
    return Platform::SandboxFolders::current().temporary() /
           (Platform::SandboxFolders::folderNameForAppId(
                Platform::AppPackage::main()->bundleIdentifier()) +
            "-Inbox");
}

// The caller must have checked that there is a current dialog, as it is dereferenced here. The
// plugin must be held by a shared_ptr; otherwise lock() gives null and the pick is never answered.
void FilePicker::displayDocumentPicker(const std::vector<std::string>& types) {
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    Platform::FileDialog::current()->chooseFile(
        {"Choose a document", mimeTypesForTypeIdentifiers(types)},
        [weak](std::optional<std::string> uri) {
            const auto self = std::static_pointer_cast<FilePicker>(weak.lock());
            if (!self)
                return;
            if (uri)
                self->documentPickerDidPickDocument(*uri);
            else
                self->documentPickerWasCancelled();
        });
}

// The pick stays pending while the copy runs; callbackId_ is given up only when the copy's outcome
// reaches answer.
void FilePicker::documentPickerDidPickDocument(const std::string& uri) {
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    importDocument(uri, inbox(), [weak](std::optional<std::filesystem::path> copy) {
        const auto self = std::static_pointer_cast<FilePicker>(weak.lock());
        if (!self)
            return;
        if (copy)
            self->answer(TEVCommandStatus_OK, copy->string());
        else
            self->answer(TEVCommandStatus_ERROR, "could not copy the document");
    });
}

void FilePicker::documentPickerWasCancelled() {
    answer(TEVCommandStatus_ERROR, "canceled");
}

// The id is taken out before anything is sent, so a second call finds none and sends nothing. It
// is dropped even when there is no delegate to send through.
void FilePicker::answer(TEVCommandStatus status, std::string message) {
    const auto callbackId = std::exchange(callbackId_, std::nullopt);
    if (const auto delegate = commandDelegate(); delegate && callbackId)
        delegate->sendPluginResult(TEVPluginResult::messageAsString(status, std::move(message)),
                                   callbackId);
}
