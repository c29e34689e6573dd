/*
 * Connects the page's mail requests to the implementation object and the system's mail composer.
 * Slow work such as scheme lookups and attachment files runs in the background, and drafts and
 * URLs are then posted to the main loop to be opened. Background tasks hold the implementation
 * strongly but the plugin only weakly, so they can finish after the plugin has gone.
 * pluginInitialize must run before either action, since both use the object it creates.
 */
#include "APPEmailComposer.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/URLLauncher.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVURLSchemeHandler.hpp"

APPEmailComposer::APPEmailComposer(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("isAvailable", &APPEmailComposer::isAvailable);
    registerAction("open", &APPEmailComposer::open);
}

// Gathers the folders once: the package and the container, the app folders attachments may be read
// from, and a "mail" folder under the temporary one for drafts.
void APPEmailComposer::pluginInitialize() {
    auto& folders = Platform::SandboxFolders::current();
    impl_ = std::make_shared<APPEmailComposerImpl>(APPEmailComposerImpl::Places{
        Platform::AppPackage::main()->root(), folders.container(),
        TEVURLSchemeHandler::appFolders(), folders.temporary() / "mail"});
}

void APPEmailComposer::dispose() {
    // The drafts' attachments go once nothing can hand them to a mail program any more.
    impl_.reset();
    TEVPlugin::dispose();
}

void APPEmailComposer::isAvailable(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // An argument that isn't text becomes an empty optional, which makes canSendMail probe
    // "mailto".
    const auto scheme = command.argumentAtIndex(0, nullptr, TEVArgumentKind::String);
    delegate->runInBackground(
        [delegate, impl = impl_, callbackId = command.callbackId(),
         scheme = scheme.is_string() ? std::optional(scheme.get<std::string>()) : std::nullopt] {
            const auto [canSend, canOpen] = impl->canSendMail(scheme);
            delegate->sendPluginResult(
                TEVPluginResult::messageAsMultipart(TEVCommandStatus_OK,
                                                    Platform::JsonValue::array({canSend, canOpen})),
                callbackId);
        });
}

void APPEmailComposer::open(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    callbackId_ = command.callbackId();
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    // The arguments are copied into the task because the command is only borrowed for this call.
    delegate->runInBackground([weak, impl = impl_, properties = command.argumentAtIndex(0)] {
        if (!APPEmailComposerImpl::canUseAppleMail(properties)) {
            // Another app takes the message; nothing answers the page.
            if (const auto url = APPEmailComposerImpl::urlFromProperties(properties))
                Platform::MainLoop::post([url = *url] { Platform::URLLauncher::open(url); });
            return;
        }
        // The draft is built while the lambda's captures are made, so attachments are read and
        // copied on the background thread. Only the finished draft travels to the main loop, and
        // the lambda is mutable so that it can be moved out.
        Platform::MainLoop::post(
            [weak, draft = impl->mailComposerFromProperties(properties)]() mutable {
                if (const auto self = std::static_pointer_cast<APPEmailComposer>(weak.lock()))
                    self->presentMailComposerFromProperties(std::move(draft));
            });
    });
}

void APPEmailComposer::presentMailComposerFromProperties(Platform::MailDraft draft) {
    const auto composer = Platform::MailComposer::current();
    // With no composer there will be no closing to wait for, so the page is answered at once.
    if (!composer) {
        execCallback();
        return;
    }
    const std::weak_ptr<TEVPlugin> weak = weak_from_this();
    // The composer may close after the plugin has gone; the weak pointer then makes this do
    // nothing.
    composer->compose(std::move(draft), [weak] {
        if (const auto self = std::static_pointer_cast<APPEmailComposer>(weak.lock()))
            self->execCallback();
    });
}

void APPEmailComposer::execCallback() {
    // Taking the id out of the member means one "open" is answered at most once, and a further
    // call finds nothing to send.
    const auto callbackId = std::exchange(callbackId_, std::nullopt);
    if (const auto delegate = commandDelegate(); delegate && callbackId)
        delegate->sendPluginResult(TEVPluginResult::resultWithStatus(TEVCommandStatus_OK),
                                   callbackId);
}
