/*
 * Shows the page's script dialogs through the current presenter and owns the extra web views that
 * pages open. A script dialog becomes a request with buttons, and the presenter's response comes
 * back through a callback that answers the page. A window request either adds a related web view
 * to the container or makes the opener load the address itself. The window list holds each extra
 * web view until its close callback takes it out again.
 */
#include "TEVWebViewUIDelegate.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/DialogPresenter.hpp"
#include "Platform/Localization.hpp"
#include "Platform/MainLoop.hpp"

#include <algorithm>

namespace {

std::string buttonTitle(std::string_view key) {
    return Platform::localizedString(*Platform::AppPackage::main(), key);
}

Platform::DialogRequest requestFor(const Platform::ScriptDialog& dialog, const std::string& title) {
    // Cancel has to stay behind OK, because answer() reads button index 0 as the confirmation.
    Platform::DialogRequest request{title, dialog.message(), {buttonTitle("OK")}, std::nullopt};
    if (dialog.kind() != Platform::ScriptDialogKind::Alert)
        request.buttons.push_back(buttonTitle("Cancel"));
    if (dialog.kind() == Platform::ScriptDialogKind::Prompt)
        request.textField = dialog.defaultText();
    return request;
}

// OK is the first button; closing the dialog without a button counts as Cancel.
void answer(Platform::ScriptDialog& dialog, const Platform::DialogResponse& response) {
    const bool confirmed = response.button == 0u;
    switch (dialog.kind()) {
    case Platform::ScriptDialogKind::Alert:
        dialog.answer(true);
        break;
    case Platform::ScriptDialogKind::Confirm:
        dialog.answer(confirmed);
        break;
    case Platform::ScriptDialogKind::Prompt:
        // A cancelled prompt drops what was typed and answers with no text, which differs from OK
        // on an empty field.
        dialog.answer(confirmed, confirmed ? std::optional(response.text) : std::nullopt);
        break;
    }
}

} // namespace

TEVWebViewUIDelegate::TEVWebViewUIDelegate(std::string title, bool allowNewWindows,
                                           Platform::View* container)
    : allowNewWindows_(allowNewWindows), title_(std::move(title)), container_(container) {}

TEVWebViewUIDelegate::~TEVWebViewUIDelegate() = default;

bool TEVWebViewUIDelegate::runScriptDialog(Platform::WebView&,
                                           std::shared_ptr<Platform::ScriptDialog> dialog) {
    const auto presenter = Platform::DialogPresenter::current();
    if (!presenter || !dialog)
        return false;
    auto request = requestFor(*dialog, title_);
    // The callback's copy of the shared pointer keeps the dialog alive until the response comes,
    // after this method has returned.
    presenter->present(std::move(request), [dialog](const Platform::DialogResponse& response) {
        answer(*dialog, response);
    });
    return true;
}

Platform::WebView* TEVWebViewUIDelegate::createWebView(Platform::WebView& opener,
                                                       const Platform::NavigationAction& action,
                                                       Platform::WebViewDelegate* openerDelegate) {
    if (action.targetsMainFrame)
        return nullptr;
    auto webView = allowNewWindows_ && container_ ? opener.createRelatedWebView() : nullptr;
    if (!webView) {
        opener.loadRequest(action.request);
        return nullptr;
    }
    webView->setDelegate(openerDelegate);
    container_->addSubview(*webView);
    // Moving the unique_ptr leaves the web view where it is, so the returned pointer stays valid
    // when the list grows, until webViewDidClose.
    windows_.push_back(std::move(webView));
    return windows_.back().get();
}

void TEVWebViewUIDelegate::webViewDidClose(Platform::WebView& webView) {
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [&webView](const auto& window) { return window.get() == &webView; });
    if (found == windows_.end())
        return;
    // Ownership leaves the list before the erase, so erasing the emptied slot does not destroy the
    // web view.
    std::shared_ptr<Platform::WebView> closed = std::move(*found);
    windows_.erase(found);
    closed->setDelegate(nullptr);
    closed->removeFromSuperview();
    // The web view is still inside its own close callback; it goes once that has returned.
    Platform::MainLoop::post([closed] {});
}
