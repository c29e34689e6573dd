#pragma once

#include "Platform/WebView.hpp"

#include <memory>
#include <string>
#include <vector>

// Answers the web view's requests for user interface: the page's alert, confirm and prompt
// dialogs (through Platform::DialogPresenter), pages that ask for a new window, and windows that
// close themselves. The engine calls it from its web view delegate. Main thread only.
class TEVWebViewUIDelegate {
public:
    // `title` titles every dialog (the app's display name). Extra windows are shown on top of
    // `container`'s subviews; without a container they cannot be shown.
    TEVWebViewUIDelegate(std::string title, bool allowNewWindows,
                         Platform::View* container = nullptr);
    ~TEVWebViewUIDelegate();
    TEVWebViewUIDelegate(const TEVWebViewUIDelegate&) = delete;
    TEVWebViewUIDelegate& operator=(const TEVWebViewUIDelegate&) = delete;

    // Answers false, leaving the dialog to the engine, when no presenter is installed.
    bool runScriptDialog(Platform::WebView& webView,
                         std::shared_ptr<Platform::ScriptDialog> dialog);

    // The new window's web view, which gets `openerDelegate` and stays in `windows` until it
    // closes; nullptr when the request targets a main frame, or when new windows are not allowed
    // (or cannot be shown), in which case the opener loads the request itself.
    Platform::WebView* createWebView(Platform::WebView& opener,
                                     const Platform::NavigationAction& action,
                                     Platform::WebViewDelegate* openerDelegate);
    // Removes the closed window; web views that are not extra windows are ignored.
    void webViewDidClose(Platform::WebView& webView);

    const std::string& title() const { return title_; }
    bool allowNewWindows() const { return allowNewWindows_; }
    Platform::View* container() const { return container_; }
    void setContainer(Platform::View* container) { container_ = container; }
    const std::vector<std::unique_ptr<Platform::WebView>>& windows() const { return windows_; }

private:
    std::vector<std::unique_ptr<Platform::WebView>> windows_;
    bool allowNewWindows_;
    std::string title_;
    Platform::View* container_;
};
