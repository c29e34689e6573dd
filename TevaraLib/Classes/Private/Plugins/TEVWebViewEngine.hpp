#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Platform/WebView.hpp"
#include "TEVPlugin.hpp"
#include "TEVWebContentRecovery.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <memory>
#include <optional>
#include <string>

class TEVPreferences;
class TEVURLSchemeHandler;
class TEVCommandQueue;
class TEVWebViewUIDelegate;

// The default engine: a web view configured from the preferences, serving pages from file URLs
// or from the app scheme, receiving the page's commands, telling plugins about loads and asking
// them about navigations. Main thread only.
class TEVWebViewEngine : public TEVPlugin,
                         public TEVWebViewEngineProtocol,
                         public Platform::WebViewDelegate {
public:
    explicit TEVWebViewEngine(Platform::Rect frame);
    ~TEVWebViewEngine() override;

    // Builds the web view; the links to the host are complete by now.
    void pluginInitialize() override;
    // The host is going: the web view no longer calls the engine, and nothing here reaches the
    // host's views or its scheme any more.
    void dispose() override;

    void loadRequest(const Platform::URLRequest& request) override;
    void loadHTMLString(const std::string& html,
                        const std::optional<Platform::URL>& baseURL) override;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) override;
    std::optional<Platform::URL> URL() const override;
    bool canLoadRequest(const Platform::URLRequest& request) const override;
    // The key "kTEVWebViewEngineWebViewPreferences" with a preferences object applies it.
    void updateWithInfo(const Platform::JsonValue& info) override;
    Platform::View* engineWebView() const override { return webView_.get(); }

    static Platform::WebViewConfiguration
    createConfigurationFromSettings(const TEVPreferences& settings);
    virtual void updateSettings(const TEVPreferences& settings);

    // Page action: argument 0 true turns the back and forward gestures on.
    void allowsBackForwardNavigationGestures(const TEVInvokedUrlCommand& command);

    bool isFileScheme() const { return tevIsFileScheme_; }
    const std::optional<std::string>& assetsURL() const { return TEV_ASSETS_URL_; }
    bool shouldReloadWebView(const std::optional<Platform::URL>& url,
                             const std::optional<std::string>& title) const;
    Platform::WebView* webView() const { return webView_.get(); }

    // Platform::WebViewDelegate
    // A posted value is one command; posted text is batch text (a list of commands) or one
    // command, and so is a batch posted as a value: answers made while their commands run come
    // back as the reply.
    Platform::ScriptReply didReceiveScriptMessage(Platform::WebView& webView,
                                                  const Platform::ScriptMessage& message) override;
    void didStartProvisionalNavigation(Platform::WebView& webView) override;
    void didFinishNavigation(Platform::WebView& webView) override;
    // Shows the error page with the message, unless the error page itself failed: then the
    // message is shown as text.
    void didFailNavigation(Platform::WebView& webView, const std::optional<Platform::URL>& url,
                           const std::string& error, bool provisional) override;
    // Reloads the page after a growing delay, and gives up when the process keeps ending
    // (TEVWebContentRecovery).
    void webContentProcessDidTerminate(Platform::WebView& webView) override;
    bool decidePolicyForNavigationAction(Platform::WebView& webView,
                                         const Platform::NavigationAction& action) override;
    bool runScriptDialog(Platform::WebView& webView,
                         std::shared_ptr<Platform::ScriptDialog> dialog) override;
    Platform::WebView* createWebView(Platform::WebView& opener,
                                     const Platform::NavigationAction& action) override;
    void webViewDidClose(Platform::WebView& webView) override;

protected:
    // What another engine over the same web view does its own way. The name starts its log
    // lines.
    virtual std::string engineName() const { return "TEVWebViewEngine"; }
    virtual std::unique_ptr<TEVWebViewUIDelegate> makeUIDelegate(const TEVPreferences& settings);
    // The web view's configuration, with how the app's content is served.
    virtual Platform::WebViewConfiguration makeConfiguration(const TEVPreferences& settings);
    // The last step of pluginInitialize, once the web view is there.
    virtual void didBuildWebView(const TEVPreferences& settings);
    // A file URL of the app's content as the app's server URL.
    virtual Platform::URL rewrittenForAppScheme(const Platform::URL& fileURL) const;
    // Read by loadRequest: file URLs are loaded as they are, or rewritten for `TEV_ASSETS_URL_`.
    bool tevIsFileScheme_ = true;
    std::optional<std::string> TEV_ASSETS_URL_;

private:
    void onAppWillEnterForeground();
    // Runs the command or the batch the page posted; what cannot be read is logged.
    static void runPageCommands(TEVCommandQueue& queue, const Platform::ScriptMessage& message);
    // Whatever its query: the error page as the web view was given it.
    bool isErrorPage(const Platform::URL& url) const;
    // Content the host itself loaded as HTML text, and frames' srcdoc documents.
    bool isLocalDocument(const Platform::URL& url) const;
    void reloadAfter(std::chrono::milliseconds delay);

    Platform::Rect frame_;
    std::unique_ptr<TEVWebViewUIDelegate> uiDelegate_;
    std::unique_ptr<TEVURLSchemeHandler> schemeHandler_;
    std::unique_ptr<Platform::WebView> webView_;
    Platform::NotificationCenter::Observation foregroundObservation_;
    // The URL of the HTML text loaded last, while nothing else has been loaded since.
    std::optional<Platform::URL> hostDocument_;
    TEVWebContentRecovery recovery_;
    // Counts planned reloads; only the latest one runs.
    unsigned reloadGeneration_ = 0;
};
