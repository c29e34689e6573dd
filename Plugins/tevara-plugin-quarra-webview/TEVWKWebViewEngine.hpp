#pragma once

#include "Platform/LoopbackMediaServer.hpp"
#include "QRAAssetHandler.hpp"
#include "TEVWebViewEngine.hpp"

#include <filesystem>
#include <memory>
#include <string>

// The alternative engine: every page comes from the app's server scheme (quarra://localhost
// unless the preferences say otherwise), served by QRAAssetHandler from the package's web
// content or from a snapshot folder the page switches to and may keep for later launches.
// The page's commands, the reply path, navigation decisions and recovery are the default
// engine's. Main thread only.
class TEVWKWebViewEngine : public TEVWebViewEngine {
public:
    explicit TEVWKWebViewEngine(Platform::Rect frame);

    void dispose() override;

    static Platform::WebViewConfiguration
    createConfigurationFromSettings(const TEVPreferences& settings);
    void updateSettings(const TEVPreferences& settings) override;

    // Page actions. "getServerBasePath" answers the folder served; "setServerBasePath" serves
    // the folder of argument 0 (one inside the app's own folders) and loads the app's root
    // again; "persistServerBasePath" keeps the served folder for the next launches.
    void getServerBasePath(const TEVInvokedUrlCommand& command);
    void setServerBasePath(const TEVInvokedUrlCommand& command);
    void persistServerBasePath(const TEVInvokedUrlCommand& command);

    const std::filesystem::path& basePath() const { return basePath_; }
    // "scheme://host" of the app's server; empty until the web view is built.
    std::string localServer() const { return TEV_ASSETS_URL_.value_or(""); }
    // Where the page's audio and video files are served ("http://127.0.0.1:<port>/<token>",
    // the page's window.WEBVIEW_MEDIA_URL); empty until the web view is built or when no
    // port could be opened.
    std::string mediaURL() const { return mediaServer_ ? mediaServer_->baseURL() : ""; }

    // The page's "stopScroll" signal: ends the page's scroll momentum. WebKitGTK scrolls inside
    // the web content process, where the host cannot reach the momentum, so the page's own
    // handler (window.QuarraStopScroll) does what is left.
    void didReceiveSignal(Platform::WebView& webView, const std::string& name) override;
    void handleStopScroll();

    void didFailNavigation(Platform::WebView& webView, const std::optional<Platform::URL>& url,
                           const std::string& error, bool provisional) override;
    // Telephone, mail, FaceTime, SMS and maps links that are allowed open in the system's apps.
    bool decidePolicyForNavigationAction(Platform::WebView& webView,
                                         const Platform::NavigationAction& action) override;

protected:
    std::string engineName() const override { return "TEVWKWebViewEngine"; }
    std::unique_ptr<TEVWebViewUIDelegate> makeUIDelegate(const TEVPreferences& settings) override;
    Platform::WebViewConfiguration makeConfiguration(const TEVPreferences& settings) override;
    void didBuildWebView(const TEVPreferences& settings) override;
    // The start page is the server's root; other files of the web content keep their place
    // below it, and files elsewhere go through "/_app_file_".
    Platform::URL rewrittenForAppScheme(const Platform::URL& fileURL) const override;

private:
    std::filesystem::path basePath_;
    std::unique_ptr<QRAAssetHandler> handler_;
    std::unique_ptr<Platform::LoopbackMediaServer> mediaServer_;
};
