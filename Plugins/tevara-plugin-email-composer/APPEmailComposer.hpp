#pragma once

#include "APPEmailComposerImpl.hpp"
#include "TEVPlugin.hpp"

#include <memory>
#include <optional>
#include <string>

// Opens a filled-in e-mail: in the user's mail program, attachments included, or in another
// mail app through its URL scheme. Also tells whether mail can be sent.
class APPEmailComposer : public TEVPlugin {
public:
    explicit APPEmailComposer(TEVWebViewEngineProtocol* webViewEngine);

    void pluginInitialize() override;
    void dispose() override;

    void isAvailable(const TEVInvokedUrlCommand& command);
    void open(const TEVInvokedUrlCommand& command);

private:
    void presentMailComposerFromProperties(Platform::MailDraft draft);
    void execCallback();

    // The latest "open": the one the composer's closing answers.
    std::optional<std::string> callbackId_;
    // Shared with the background work, which may still hold it after dispose.
    std::shared_ptr<APPEmailComposerImpl> impl_;
};
