#pragma once

#include "Platform/GtkWidgetView.hpp"
#include "Platform/WebView.hpp"

#include <memory>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace Platform {

// The web view on WebKitGTK 6.0.
//
// The page-side bridge stays window.webkit.messageHandlers.<name>.postMessage, but WebKitGTK
// delivers handler messages from every frame without saying which one sent them. So the real
// handler is registered under a random name, and a script injected at document start hands it
// out as <name> only in the top frame and in frames of the top frame's origin; frames of other
// origins never learn the random name.
class WebKitWebView : public GtkWidgetView, public WebView {
public:
    WebKitWebView(Size size, const WebViewConfiguration& configuration);
    ~WebKitWebView() override;

    void setDelegate(WebViewDelegate* delegate) override { delegate_ = delegate; }
    void loadRequest(const URLRequest& request) override;
    void loadHTML(const std::string& html, const std::optional<URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    std::optional<URL> url() const override;
    std::optional<std::string> title() const override;
    void reload() override { webkit_web_view_reload(webView()); }
    void setAllowsBackForwardNavigationGestures(bool allowed) override;
    std::unique_ptr<WebView> createRelatedWebView() override;
    void saveSnapshot(const std::filesystem::path& file,
                      std::function<void(bool saved)> done) override;
    void setBackgroundColor(Color color) override;

    ::WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(widget()); }
    // Our view over a WebKitGTK web view; nullptr for one we did not make or that is gone.
    static View* viewOf(::WebKitWebView* webView);

private:
    struct Parts {
        GtkWidget* widget;
        GObjectPtr<WebKitUserContentManager> contentManager;
        std::string handlerName; // the random name the page's messages arrive under
        std::vector<std::string> signalNames;
        std::string consoleHandlerName; // the random name the page's console arrives under
    };
    // What a signal handler's callback needs to know: whose signal, and which.
    struct SignalRoute {
        WebKitWebView* view;
        std::string name;
    };
    static Parts build(const WebViewConfiguration& configuration);
    WebKitWebView(Size size, Parts parts);
    // A web view for a page's new window.
    WebKitWebView(Size size, ::WebKitWebView* related);
    void connectSignals(const Parts& parts);

    static void onLoadChanged(::WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(::WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer self);
    static void onWebProcessTerminated(::WebKitWebView*, WebKitWebProcessTerminationReason,
                                       gpointer self);
    static gboolean onDecidePolicy(::WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean onScriptDialog(::WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static GtkWidget* onCreate(::WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static void onClose(::WebKitWebView*, gpointer self);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
    static void onSignal(WebKitUserContentManager*, JSCValue*, gpointer route);
    static void onConsoleMessage(WebKitUserContentManager*, JSCValue* value, gpointer);

    WebViewDelegate* delegate_ = nullptr;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    bool loadFailed_ = false;
    std::vector<gulong> signalHandlers_;
    std::vector<gulong> contentManagerHandlers_;
    std::vector<std::unique_ptr<SignalRoute>> signalRoutes_;
};

class WebKitWebViewFactory : public WebViewFactory {
public:
    std::unique_ptr<WebView> createWebView(Rect frame,
                                           const WebViewConfiguration& configuration) override;
};

} // namespace Platform
