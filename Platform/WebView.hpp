#pragma once

#include "Platform/Json.hpp"
#include "Platform/URLRequest.hpp"
#include "Platform/View.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class SchemeTask;
class WebView;

// What a web view is built with. Each member maps to the web engine's own setting; members the
// engine has no counterpart for are not listed here.
struct WebViewConfiguration {
    bool mediaPlaybackAllowsInline = false;
    bool mediaPlaybackRequiresUserGesture = true;
    double minimumFontSize = 0;
    bool developerExtras = true;
    // The page's console goes to the log, one line per message with its level
    // (PageConsole.hpp).
    bool consoleToLog = false;
    bool backForwardNavigationGestures = false;
    // Replaces the whole user agent when set; otherwise `userAgentSuffix` is appended to the
    // engine's own after one space.
    std::optional<std::string> customUserAgent;
    std::optional<std::string> userAgentSuffix;
    // Pages loaded from file URLs may read other file URLs.
    bool fileAccessFromFileURLs = true;

    // The page posts to window.webkit.messageHandlers.<name>; only the top frame and frames of
    // its origin can reach it.
    std::string scriptMessageHandlerName;
    // Handlers for plain signals (window.webkit.messageHandlers.<name>.postMessage()): the
    // value posted is not read and nothing is answered; each reaches the delegate's
    // `didReceiveSignal`. Every frame can send them, so a signal must carry no power.
    std::vector<std::string> signalHandlerNames;
    // Scripts run at document start in the main frame, before the page's own.
    std::vector<std::string> documentStartScripts;

    // Views of one process pool share their web content processes; views of different pools
    // share none, only the URL schemes the process answers. "" is the process's default pool.
    std::string processPool;

    // Requests of this scheme go to `schemeTaskHandler`; the scheme is secure and CORS-enabled.
    std::optional<std::string> customScheme;
    std::function<void(std::shared_ptr<SchemeTask>)> schemeTaskHandler;
};

struct NavigationAction {
    URLRequest request;
    NavigationType type = NavigationType::Other;
    // False for a request that asks for a new window. WebKitGTK does not tell a subframe's
    // navigation from the top document's: it is true for both.
    bool targetsMainFrame = true;
    // The user started it (a click, a key), or a script the host ran in the page did, since
    // WebKit counts what such a script does as the user's.
    bool userGesture = false;
};

enum class ScriptDialogKind { Alert, Confirm, Prompt };

// One alert, confirm or prompt of the page. Exactly one of the answers is given, once.
class ScriptDialog {
public:
    virtual ~ScriptDialog() = default;
    virtual ScriptDialogKind kind() const = 0;
    virtual std::string message() const = 0;
    virtual std::string defaultText() const = 0;
    // Alert: any; confirm: OK or Cancel; prompt: the text, or nullopt for Cancel.
    virtual void answer(bool confirmed, std::optional<std::string> text = std::nullopt) = 0;
};

// One value the page posted to the bridge's message handler.
struct ScriptMessage {
    // The posted value as JSON text; a posted string as the text it holds. Empty when
    // `batch` holds the message.
    std::string_view body;
    // The page posted a string. Posting text saves the engine the structured clone of the value,
    // and it is how a page says it reads the reply; a page that posts values never reads it.
    bool postedAsText = false;
    // A list of command arrays posted as a value, read without JSON text in between: a page
    // posts commands that carry long strings this way, since the engine carries such a value
    // cheaper than its text. Like text, it says the page reads the reply. The delegate may
    // take the value.
    JsonValue* batch = nullptr;
};

// What the page's postMessage promise resolves with: `text` (null when it is empty), or, when
// `strings` holds any, the list of `text` followed by them. A long string goes cheaper as a
// value of its own than inside JSON text, which the page would parse again.
struct ScriptReply {
    std::string text;
    std::vector<std::string> strings; // each well-formed UTF-8
};

// The web view's callbacks, on the main thread.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Answers what the page's postMessage promise resolves with.
    virtual ScriptReply didReceiveScriptMessage(WebView& webView, const ScriptMessage& message) = 0;
    // The page sent one of the configuration's signals. Most delegates listen to none.
    virtual void didReceiveSignal(WebView& /*webView*/, const std::string& /*name*/) {}
    virtual void didStartProvisionalNavigation(WebView& webView) = 0;
    virtual void didFinishNavigation(WebView& webView) = 0;
    // `url` is the URL that failed to load, when the engine names one.
    virtual void didFailNavigation(WebView& webView, const std::optional<URL>& url,
                                   const std::string& error, bool provisional) = 0;
    virtual void webContentProcessDidTerminate(WebView& webView) = 0;
    // Answers whether the navigation may go ahead.
    virtual bool decidePolicyForNavigationAction(WebView& webView,
                                                 const NavigationAction& action) = 0;

    // Returns false when the dialog was not taken (the engine then answers it by default).
    virtual bool runScriptDialog(WebView& webView, std::shared_ptr<ScriptDialog> dialog) = 0;
    // A new web view for a page that asks for one, or nullptr.
    virtual WebView* createWebView(WebView& opener, const NavigationAction& action) = 0;
    virtual void webViewDidClose(WebView& webView) = 0;
};

// A web view: a View that shows web content. Main thread only.
class WebView : public virtual View {
public:
    using JavaScriptCompletion =
        std::function<void(std::optional<JsonValue> result, std::optional<std::string> error)>;

    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void loadRequest(const URLRequest& request) = 0;
    virtual void loadHTML(const std::string& html, const std::optional<URL>& baseURL) = 0;
    virtual void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) = 0;
    virtual std::optional<URL> url() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual void reload() = 0;
    virtual void setAllowsBackForwardNavigationGestures(bool allowed) = 0;
    // A web view for a page's new window, sharing this one's configuration.
    virtual std::unique_ptr<WebView> createRelatedWebView() = 0;
    // Has the web engine draw the page as it is now and saves that as a PNG file; `done` hears
    // later whether it was saved.
    virtual void saveSnapshot(const std::filesystem::path& file,
                              std::function<void(bool saved)> done) = 0;
};

// Creates web views; the application installs the factory of its toolkit.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> createWebView(Rect frame,
                                                   const WebViewConfiguration& configuration) = 0;

    // nullptr until the application installs one.
    static WebViewFactory* current();
    static void setCurrent(std::shared_ptr<WebViewFactory> factory);
};

} // namespace Platform
