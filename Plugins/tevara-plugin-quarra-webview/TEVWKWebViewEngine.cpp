/*
 * Puts the whole page behind a custom scheme, so that its files, media and rewritten file links
 * all go through one asset handler and one served folder. makeConfiguration does the central work:
 * it fixes the server address, gathers the document-start scripts, picks the folder, then creates
 * the handler and the loopback media server that answers through it. The page actions read or
 * change basePath_, and a change must reach the handler before the page loads again.
 * setServerBasePath and rewrittenForAppScheme dereference the server address, so makeConfiguration
 * must have run before them.
 */
#include "TEVWKWebViewEngine.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/DialogPresenter.hpp"
#include "Platform/Localization.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoopbackMediaServer.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/Text.hpp"
#include "Platform/URLLauncher.hpp"
#include "Platform/UserDefaults.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"
#include "TEVURLSchemeHandler.hpp"
#include "TEVViewController.hpp"
#include "TEVWKProcessPoolFactory.hpp"
#include "TEVWKServerBasePath.hpp"
#include "TEVWKWebViewUIDelegate.hpp"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Searched for literally in tevara.js. If the file spells this line in another way, the search
// finds nothing and the script is injected unchanged.
constexpr std::string_view pathPrefixLine = "var pathPrefix = findTevaraPath();";

// A script of the package's web content, or none (logged) when it is missing or unreadable.
std::optional<std::string> packageScript(const fs::path& file, const std::string& missingLine,
                                         const std::string& unreadableLine) {
    // The overload with an error code does not throw; a failed check counts as a missing file.
    std::error_code error;
    if (!fs::exists(file, error)) {
        Platform::log(missingLine);
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    // Inserting a stream buffer that yields no characters sets the fail bit, so an empty file also
    // ends here and is logged as unreadable.
    if (!(stream && text << stream.rdbuf())) {
        Platform::log(unreadableLine + file.string());
        return std::nullopt;
    }
    return text.str();
}

// Tells the app's own pages, and no other page the web view may show, where their media files
// are served.
std::string mediaURLScript(const std::string& server, const std::string& mediaURL) {
    std::string serverLiteral;
    std::string mediaLiteral;
    // The script lowercases the page's location before comparing, so the server is lowercased here
    // too; otherwise a Hostname with capitals would never match. The literals must bring their own
    // quotes, as the script text adds none around them.
    tev_appendJSON(serverLiteral, Platform::lowercased(server));
    tev_appendJSON(mediaLiteral, mediaURL);
    return "if ((location.protocol + '//' + location.host).toLowerCase() === " + serverLiteral +
           ") window.WEBVIEW_MEDIA_URL = " + mediaLiteral + ";";
}

// Compares the bare scheme exactly: "tel" matches, while "tel:" or "TEL" would not.
bool opensInAnotherApp(std::string_view scheme) {
    for (const char* intent : {"tel", "mailto", "facetime", "sms", "maps"})
        if (scheme == intent)
            return true;
    return false;
}

} // namespace

TEVWKWebViewEngine::TEVWKWebViewEngine(Platform::Rect frame) : TEVWebViewEngine(frame) {
    registerAction("getServerBasePath", &TEVWKWebViewEngine::getServerBasePath);
    registerAction("setServerBasePath", &TEVWKWebViewEngine::setServerBasePath);
    registerAction("persistServerBasePath", &TEVWKWebViewEngine::persistServerBasePath);
}

void TEVWKWebViewEngine::dispose() {
    // The media server goes before the handler because its requests are answered through handler_.
    // Scheme tasks that still arrive afterwards find no handler and are failed by the callback set
    // in makeConfiguration.
    mediaServer_.reset();
    handler_.reset();
    TEVWebViewEngine::dispose();
}

// Uses no engine state, being static; makeConfiguration adds the scripts, the scheme and the
// request callbacks to what this returns.
Platform::WebViewConfiguration
TEVWKWebViewEngine::createConfigurationFromSettings(const TEVPreferences& settings) {
    Platform::WebViewConfiguration configuration;
    configuration.processPool = TEVWKProcessPoolFactory::sharedProcessPool();
    // Media may always start by themselves.
    configuration.mediaPlaybackRequiresUserGesture = false;
    // WebKitGTK keeps a page in the background running as it is, renders incrementally and has
    // no AirPlay: those switches are read for the log only.
    settings.tevaraBoolSettingForKey("WKSuspendInBackground", true);
    // No default is given for either user agent preference, unlike Hostname and iosScheme below:
    // an absent one is handed on as absent.
    configuration.userAgentSuffix = settings.tevaraStringSettingForKey("AppendUserAgent");
    configuration.mediaPlaybackAllowsInline =
        settings.tevaraBoolSettingForKey("AllowInlineMediaPlayback", true);
    settings.tevaraBoolSettingForKey("SuppressesIncrementalRendering", false);
    settings.tevaraBoolSettingForKey("MediaPlaybackAllowsAirPlay", true);
    configuration.customUserAgent = settings.tevaraStringSettingForKey("OverrideUserAgent");
    configuration.developerExtras = settings.tevaraBoolSettingForKey("InspectableWebview", true);
    // A page that can be inspected also writes its console to the log.
    configuration.consoleToLog = configuration.developerExtras;
    configuration.minimumFontSize = settings.tevaraFloatSettingForKey("MinimumFontSize", 0);
    return configuration;
}

void TEVWKWebViewEngine::updateSettings(const TEVPreferences& settings) {
    // GTK scrolling does not bounce, has no link previews and cannot be switched off for a web
    // view; those preferences are read for the log only.
    settings.tevaraBoolSettingForKey("DisallowOverscroll", false);
    settings.tevaraBoolSettingForKey("AllowLinkPreview", false);
    settings.tevaraBoolSettingForKey("ScrollEnabled", false);
    const bool backForwardGestures =
        settings.tevaraBoolSettingForKey("AllowBackForwardNavigationGestures", false);
    // The value is not stored, so a call made before the web view exists leaves no trace.
    if (webView())
        webView()->setAllowsBackForwardNavigationGestures(backForwardGestures);
}

std::unique_ptr<TEVWebViewUIDelegate> TEVWKWebViewEngine::makeUIDelegate(const TEVPreferences&) {
    return std::make_unique<TEVWKWebViewUIDelegate>(Platform::AppPackage::main()->displayName());
}

Platform::WebViewConfiguration TEVWKWebViewEngine::makeConfiguration(const TEVPreferences& settings) {
    const std::string host = settings.tevaraStringSettingForKey("Hostname").value_or("localhost");
    std::string scheme =
        Platform::lowercased(settings.tevaraStringSettingForKey("iosScheme").value_or("quarra"));
    // These schemes already have a meaning of their own to the web view, so they cannot name the
    // app's server. Lowercasing comes first, so "HTTPS" also falls back to "quarra".
    if (scheme == "http" || scheme == "https" || scheme == "file")
        scheme = "quarra";
    tevIsFileScheme_ = false;
    TEV_ASSETS_URL_ = scheme + "://" + host;
    // The host's navigation rules count the server's pages as the app's own.
    viewController()->setAppScheme(scheme);

    Platform::WebViewConfiguration configuration = createConfigurationFromSettings(settings);
    // Must stay the same text that didReceiveSignal compares with, or the page's signal is
    // ignored.
    configuration.signalHandlerNames = {"stopScroll"};
    const fs::path www = Platform::AppPackage::main()->root() / "www";
    Platform::log("TEVWKWebViewEngine: trying to inject XHR polyfill");
    // The server address is appended to the plugin's own text as one script, so
    // window.WEBVIEW_SERVER_URL is not set here when wk-plugin.js is missing or unreadable.
    if (auto plugin = packageScript(www / "wk-plugin.js",
                                    "TEVWKWebViewEngine: WK plugin was not found",
                                    "TEVWKWebViewEngine: WK plugin can not be loaded: "))
        configuration.documentStartScripts.push_back(
            *plugin + "window.WEBVIEW_SERVER_URL = '" + *TEV_ASSETS_URL_ + "';");
    if (settings.tevaraBoolSettingForKey("AutoInjectTevara", false)) {
        Platform::log("TEVWKWebViewEngine: trying to inject XHR polyfill");
        if (auto bridge = packageScript(www / "tevara.js",
                                        "TEVWKWebViewEngine: tevara.js WAS NOT FOUND",
                                        "TEVWKWebViewEngine: tevara.js can not be loaded: ")) {
            Platform::log("TEVWKWebViewEngine: auto injecting tevara");
            if (const auto at = bridge->find(pathPrefixLine); at != std::string::npos)
                bridge->replace(at, pathPrefixLine.size(),
                                "var pathPrefix = '" + *TEV_ASSETS_URL_ + www.string() + "/';");
            configuration.documentStartScripts.push_back(std::move(*bridge));
        }
    }

    // The served folder follows wwwFolderName(), while the injected scripts above are read from
    // the fixed folder "www".
    basePath_ = TEVWKServerBasePath::getStartPath(
        Platform::UserDefaults::standard(), *Platform::AppPackage::main(),
        Platform::AppPackage::main()->root() / viewController()->wwwFolderName(),
        TEVWKServerBasePath::isDeployDisabled(settings));
    // Created before the media server starts, since that server's callback reads handler_.
    handler_ = std::make_unique<QRAAssetHandler>(basePath_, scheme);
    configuration.customScheme = scheme;
    // The engine owns the media server, whose callback would keep the engine alive in a cycle if
    // it held a shared pointer. The engine itself must be owned by a shared_ptr, or this pointer
    // is empty and every request is turned away.
    std::weak_ptr<TEVPlugin> weakEngine = weak_from_this();
    // WebKitGTK's media player does not read the app's scheme: audio and video come from a
    // loopback server that answers as the scheme does.
    mediaServer_ = Platform::LoopbackMediaServer::start([weakEngine](const std::string& path) {
        // The downcast holds because the weak pointer was taken from this very object. The locked
        // pointer also keeps the engine alive until the answer is built.
        const auto engine = std::static_pointer_cast<TEVWKWebViewEngine>(weakEngine.lock());
        return engine && engine->handler_
                   ? engine->handler_->responseForPath(path)
                   : Platform::SchemeResponse{404, {}, {}, Platform::Bytes()};
    });
    // The script needs the server's base URL, so it can only be added once the server runs.
    // Without a server the page simply gets no window.WEBVIEW_MEDIA_URL and the rest of the
    // configuration goes on.
    if (mediaServer_)
        configuration.documentStartScripts.push_back(
            mediaURLScript(*TEV_ASSETS_URL_, mediaServer_->baseURL()));
    configuration.schemeTaskHandler = [weakEngine](std::shared_ptr<Platform::SchemeTask> task) {
        const auto engine = std::static_pointer_cast<TEVWKWebViewEngine>(weakEngine.lock());
        // With the engine or its handler gone, the task is failed outright so that the page's
        // request ends instead of staying open.
        if (engine && engine->handler_)
            engine->handler_->startURLSchemeTask(*task);
        else
            task->fail("The app has closed.");
    };
    return configuration;
}

void TEVWKWebViewEngine::didBuildWebView(const TEVPreferences&) {
    Platform::log("Using Quarra WKWebView");
}

// Maps a file URL to the server's address in three steps: choose a path, resolve it against the
// server, then put the query and fragment back.
Platform::URL TEVWKWebViewEngine::rewrittenForAppScheme(const Platform::URL& fileURL) const {
    const std::string startPage = viewController()->startPage().value_or("index.html");
    const auto startReference = Platform::URL::parse(startPage);
    // Only the path of the start page names a file, so a query or fragment in the preference is
    // left out of the lookup; text that does not parse is used whole.
    const auto startFile =
        commandDelegate()->pathForResource(startReference ? startReference->path() : startPage);
    const fs::path www = Platform::AppPackage::main()->root() / viewController()->wwwFolderName();
    const fs::path file = fileURL.path();
    std::string path;
    // With web content in /opt/app/www, the start file becomes "/" and /opt/app/www/img/a.png
    // becomes "/img/a.png". /var/x.pdf has a relative path starting with "..", so it gets
    // appFilePrefix followed by its full path. lexically_relative compares text only and does not
    // follow links; an empty result, when no relative path can be formed, also takes the last
    // case.
    if (startFile && fileURL.path() == *startFile)
        path = "/";
    else if (const auto relative = file.lexically_relative(www);
             !relative.empty() && *relative.begin() != "..")
        path = "/" + relative.string();
    else
        path = std::string(TEVURLSchemeHandler::appFilePrefix) + file.string();
    // The path is encoded before it is resolved, since a raw "?" or "#" in a file name would start
    // a query or fragment. If the path cannot be resolved, the result falls back to the file URL.
    auto rewritten = Platform::URL::parse(*TEV_ASSETS_URL_)
                         .value_or(fileURL)
                         .resolve(Platform::percentEncodedForPath(path))
                         .value_or(fileURL);
    // The query has to come before the fragment: resolving a query alone drops a fragment already
    // there, while resolving a fragment alone keeps the query.
    if (const auto query = fileURL.query())
        rewritten = rewritten.resolve("?" + *query).value_or(rewritten);
    if (const auto fragment = fileURL.fragment())
        rewritten = rewritten.resolve("#" + *fragment).value_or(rewritten);
    return rewritten;
}

// MARK: The served folder

void TEVWKWebViewEngine::getServerBasePath(const TEVInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(
        TEVPluginResult::messageAsString(TEVCommandStatus_OK, basePath_.string()),
        command.callbackId());
}

void TEVWKWebViewEngine::setServerBasePath(const TEVInvokedUrlCommand& command) {
    const auto argument = command.argumentAtIndex(0);
    // An argument that is not a string becomes an empty path and is refused below; the log then
    // shows its raw JSON instead.
    const std::string path = argument.is_string() ? argument.get<std::string>() : std::string();
    // A page serves the app's own files only, never the rest of the machine.
    if (path.empty() || !fs::path(path).is_absolute() ||
        !Platform::isPathInsideAny(path, TEVURLSchemeHandler::appFolders())) {
        Platform::log("TEVWKWebViewEngine: setServerBasePath refuses " +
                      (path.empty() ? argument.dump() : path));
        commandDelegate()->sendPluginResult(
            TEVPluginResult::messageAsString(TEVCommandStatus_ERROR,
                                             "The folder is not one of the app's own"),
            command.callbackId());
        return;
    }
    // The handler gets the new folder before the root is loaded, or the load could still be
    // answered from the old one. No result is sent on this path; only a refusal is answered.
    basePath_ = path;
    if (handler_)
        handler_->setAssetPath(basePath_);
    if (const auto root = Platform::URL::parse(*TEV_ASSETS_URL_ + "/"); root && webView())
        webView()->loadRequest({*root});
}

void TEVWKWebViewEngine::persistServerBasePath(const TEVInvokedUrlCommand&) {
    // Keeps the folder being served now, whatever arguments the command carries, and sends no
    // result.
    TEVWKServerBasePath::persistServerBasePath(Platform::UserDefaults::standard(), basePath_);
}

// MARK: Page signals

void TEVWKWebViewEngine::didReceiveSignal(Platform::WebView&, const std::string& name) {
    // Other names are dropped here and are not passed on to the base class.
    if (name == "stopScroll")
        handleStopScroll();
}

void TEVWKWebViewEngine::handleStopScroll() {
    Platform::log("TEVWKWebViewEngine: handleStopScroll");
    if (webView())
        webView()->evaluateJavaScript("window.QuarraStopScroll.fire()", {});
}

// MARK: Navigation

void TEVWKWebViewEngine::didFailNavigation(Platform::WebView& webView,
                                           const std::optional<Platform::URL>& url,
                                           const std::string& error, bool provisional) {
    // The base class handles the failure first, so its part is done even when there is no
    // presenter and the dialog is skipped.
    TEVWebViewEngine::didFailNavigation(webView, url, error, provisional);
    const auto presenter = Platform::DialogPresenter::current();
    if (!presenter)
        return;
    const auto& package = *Platform::AppPackage::main();
    // The dialog has a single button and so no choice to act on, which is why the response
    // callback is empty.
    presenter->present({package.displayName(), "Failed to load webpage with error: " + error,
                        {Platform::localizedString(package, "OK")}, std::nullopt},
                       [](Platform::DialogResponse) {});
}

bool TEVWKWebViewEngine::decidePolicyForNavigationAction(
    Platform::WebView& webView, const Platform::NavigationAction& action) {
    // The base class decides first, so a link it refuses is not handed to another app either.
    const bool allowed = TEVWebViewEngine::decidePolicyForNavigationAction(webView, action);
    if (allowed && opensInAnotherApp(action.request.url.scheme())) {
        Platform::URLLauncher::open(action.request.url);
        // The link now belongs to the other app, so the web view must not try to load it as well.
        return false;
    }
    return allowed;
}
