#include "TEVWebViewEngine.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/SchemeTask.hpp"
#include "Platform/Text.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPreferences.hpp"
#include "TEVURLSchemeHandler.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewUIDelegate.hpp"

namespace {

// Schemes the web view serves itself; an app scheme cannot take one of them over.
bool isHandledNatively(std::string_view scheme) {
    for (const char* native : {"http", "https", "file", "about", "data", "blob", "javascript", "ws",
                               "wss", "ftp", "webkit"})
        if (scheme == native)
            return true;
    return false;
}

// Batch text is a list of command arrays; a command array starts with its callback id.
bool isBatch(const Platform::JsonValue& body) {
    return body.empty() || body.front().is_array();
}

std::optional<std::string> stringSetting(const TEVPreferences& settings, std::string_view name) {
    const auto value = settings.tevaraSettingForKey(name);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

} // namespace

TEVWebViewEngine::TEVWebViewEngine(Platform::Rect frame) : TEVPlugin(nullptr), frame_(frame) {
    registerAction("allowsBackForwardNavigationGestures",
                   &TEVWebViewEngine::allowsBackForwardNavigationGestures);
}

TEVWebViewEngine::~TEVWebViewEngine() {
    if (webView_)
        webView_->setDelegate(nullptr);
}

Platform::WebViewConfiguration
TEVWebViewEngine::createConfigurationFromSettings(const TEVPreferences& settings) {
    // Every preference is read in the same order on every platform, those WebKitGTK has no
    // switch for too: the log then tells the defaults an app runs with, line for line.
    Platform::WebViewConfiguration configuration;
    configuration.mediaPlaybackAllowsInline =
        settings.tevaraBoolSettingForKey("AllowInlineMediaPlayback", false);
    // WebKitGTK has one switch for every media type: a gesture is needed unless no type needs one.
    const auto mediaTypes = stringSetting(settings, "MediaTypesRequiringUserActionForPlayback");
    if (mediaTypes && *mediaTypes != "none" && *mediaTypes != "audio" && *mediaTypes != "video" &&
        *mediaTypes != "all")
        Platform::log(
            "Invalid \"MediaTypesRequiringUserActionForPlayback\" was detected. Fallback to "
            "default value of \"all\" types.");
    configuration.mediaPlaybackRequiresUserGesture = mediaTypes != "none";
    // No counterpart: WebKitGTK always renders incrementally and has no AirPlay. (The AirPlay
    // switch's other name, AllowsAirPlayForMediaPlayback, is only looked up when it is set,
    // which logs nothing; it is left out.)
    settings.tevaraBoolSettingForKey("SuppressesIncrementalRendering", false);
    settings.tevaraBoolSettingForKey("MediaPlaybackAllowsAirPlay", true);
    configuration.userAgentSuffix = stringSetting(settings, "AppendUserAgent");
    // PreferredContentMode and LimitsNavigationsToAppBoundDomains belong to web view features
    // this platform does not offer, so they are not asked for.
    configuration.developerExtras = settings.tevaraBoolSettingForKey("InspectableWebview", true);
    // A page that can be inspected also writes its console to the log.
    configuration.consoleToLog = configuration.developerExtras;
    configuration.customUserAgent = stringSetting(settings, "OverrideUserAgent");
    configuration.minimumFontSize = settings.tevaraFloatSettingForKey("MinimumFontSize", 0);
    return configuration;
}

void TEVWebViewEngine::updateSettings(const TEVPreferences& settings) {
    // DisallowOverscroll, WKWebViewDecelerationSpeed and Allow3DTouchLinkPreview have no
    // WebKitGTK counterpart (GTK scrolling does not bounce and has no link previews); the
    // switches are read for the log all the same.
    settings.tevaraBoolSettingForKey("DisallowOverscroll", false);
    const bool backForwardGestures =
        settings.tevaraBoolSettingForKey("AllowBackForwardNavigationGestures", false);
    settings.tevaraBoolSettingForKey("Allow3DTouchLinkPreview", true);
    if (webView_)
        webView_->setAllowsBackForwardNavigationGestures(backForwardGestures);
}

void TEVWebViewEngine::pluginInitialize() {
    const auto settings = commandDelegate() ? commandDelegate()->settings() : nullptr;
    if (!settings || !viewController())
        return;
    uiDelegate_ = makeUIDelegate(*settings);
    Platform::WebViewConfiguration configuration = makeConfiguration(*settings);
    configuration.scriptMessageHandlerName = "tevara";

    Platform::WebViewFactory* factory = Platform::WebViewFactory::current();
    if (!factory) {
        Platform::log("No web view is available to " + engineName() + ".");
        return;
    }
    webView_ = factory->createWebView(frame_, configuration);
    webView_->setDelegate(this);
    updateSettings(*settings);

    Platform::log(engineName() + " will reload WKWebView if required on resume");
    foregroundObservation_ = Platform::NotificationCenter::defaultCenter().addObserver(
        Platform::ApplicationWillEnterForegroundNotification,
        [this](const Platform::Notification&) { onAppWillEnterForeground(); });
    didBuildWebView(*settings);
}

void TEVWebViewEngine::didBuildWebView(const TEVPreferences&) {
    Platform::log("Using WKWebView");
}

std::unique_ptr<TEVWebViewUIDelegate>
TEVWebViewEngine::makeUIDelegate(const TEVPreferences& settings) {
    return std::make_unique<TEVWebViewUIDelegate>(
        Platform::AppPackage::main()->displayName(),
        settings.tevaraBoolSettingForKey("AllowNewWindows", false), &viewController()->view());
}

Platform::WebViewConfiguration TEVWebViewEngine::makeConfiguration(const TEVPreferences& settings) {
    const auto scheme = stringSetting(settings, "scheme");
    tevIsFileScheme_ = !scheme || *scheme == "file";
    Platform::WebViewConfiguration configuration = createConfigurationFromSettings(settings);
    if (!tevIsFileScheme_) {
        // Lower case, as every URL carries its scheme, so the scheme's pages are recognised.
        const std::string requested = Platform::lowercased(*scheme);
        const std::string appScheme = isHandledNatively(requested) ? "app" : requested;
        viewController()->setAppScheme(appScheme);
        TEV_ASSETS_URL_ =
            appScheme + "://" + stringSetting(settings, "hostname").value_or("localhost");
        // Written as a JSON string literal, so no value of the preferences can break the script.
        std::string literal;
        tev_appendJSON(literal, *TEV_ASSETS_URL_);
        configuration.documentStartScripts.push_back("window.TEV_ASSETS_URL = " + literal + ";");
        schemeHandler_ = std::make_unique<TEVURLSchemeHandler>(viewController());
        configuration.customScheme = appScheme;
        std::weak_ptr<TEVPlugin> weakEngine = weak_from_this();
        configuration.schemeTaskHandler = [weakEngine](std::shared_ptr<Platform::SchemeTask> task) {
            const auto engine = std::static_pointer_cast<TEVWebViewEngine>(weakEngine.lock());
            if (engine && engine->schemeHandler_)
                engine->schemeHandler_->startURLSchemeTask(*task);
            else
                task->fail("The app has closed.");
        };
    }
    return configuration;
}

void TEVWebViewEngine::dispose() {
    foregroundObservation_.cancel();
    ++reloadGeneration_; // no planned reload runs
    if (webView_)
        webView_->setDelegate(nullptr);
    uiDelegate_.reset();
    schemeHandler_.reset();
    TEVPlugin::dispose();
}

// MARK: Loading

bool TEVWebViewEngine::canLoadRequest(const Platform::URLRequest&) const {
    // WebKitGTK loads file URLs itself; every request can be loaded.
    return true;
}

Platform::URL TEVWebViewEngine::rewrittenForAppScheme(const Platform::URL& fileURL) const {
    const std::string startPage = viewController()->startPage().value_or("index.html");
    const auto startReference = Platform::URL::parse(startPage);
    const auto startFile =
        commandDelegate()->pathForResource(startReference ? startReference->path() : startPage);
    const std::string base = startFile && fileURL.path() == *startFile
                                 ? *TEV_ASSETS_URL_ + "/" + startPage
                                 : *TEV_ASSETS_URL_ + fileURL.encodedPath();
    auto rewritten = Platform::URL::parse(base).value_or(fileURL);
    if (const auto query = fileURL.query())
        rewritten = rewritten.resolve("?" + *query).value_or(rewritten);
    if (const auto fragment = fileURL.fragment())
        rewritten = rewritten.resolve("#" + *fragment).value_or(rewritten);
    return rewritten;
}

void TEVWebViewEngine::loadRequest(const Platform::URLRequest& request) {
    if (!webView_)
        return;
    hostDocument_.reset();
    if (request.url.isFileURL() && !tevIsFileScheme_) {
        webView_->loadRequest({rewrittenForAppScheme(request.url), request.timeout});
        return;
    }
    webView_->loadRequest(request);
}

void TEVWebViewEngine::loadHTMLString(const std::string& html,
                                      const std::optional<Platform::URL>& baseURL) {
    if (!webView_)
        return;
    hostDocument_ = baseURL ? *baseURL : *Platform::URL::parse("about:blank");
    webView_->loadHTML(html, baseURL);
}

void TEVWebViewEngine::evaluateJavaScript(const std::string& script,
                                          JavaScriptCompletion completion) {
    if (webView_)
        webView_->evaluateJavaScript(script, std::move(completion));
    else if (completion)
        completion(std::nullopt, "there is no web view");
}

std::optional<Platform::URL> TEVWebViewEngine::URL() const {
    return webView_ ? webView_->url() : std::nullopt;
}

void TEVWebViewEngine::updateWithInfo(const Platform::JsonValue& info) {
    const auto preferences = info.find("kTEVWebViewEngineWebViewPreferences");
    if (preferences == info.end() || !preferences->is_object())
        return;
    TEVPreferences settings;
    for (const auto& [name, value] : preferences->items())
        settings.setTevaraSetting(value, name);
    updateSettings(settings);
}

void TEVWebViewEngine::allowsBackForwardNavigationGestures(const TEVInvokedUrlCommand& command) {
    const auto allowed = command.argumentAtIndex(0, false, TEVArgumentKind::Number);
    if (webView_)
        webView_->setAllowsBackForwardNavigationGestures(
            allowed.is_boolean() ? allowed.get<bool>() : allowed.is_number() && allowed != 0);
}

// MARK: The page's commands

Platform::ScriptReply
TEVWebViewEngine::didReceiveScriptMessage(Platform::WebView&,
                                          const Platform::ScriptMessage& message) {
    TEVViewController* host = viewController();
    if (!host)
        return {};
    // Held here: an action may take the host down.
    const auto delegate = host->commandDelegateImpl();
    const auto queue = host->commandQueue();
    if (!message.postedAsText && !message.batch) {
        runPageCommands(*queue, message);
        return {};
    }
    // Every such message is answered by a reply, even one that holds no command: the page
    // counts them.
    delegate->setPageAcceptsPrivateForms(true);
    delegate->openReply();
    runPageCommands(*queue, message);
    return delegate->closeReply();
}

void TEVWebViewEngine::runPageCommands(TEVCommandQueue& queue,
                                       const Platform::ScriptMessage& message) {
    const auto logFailure = [&](const Platform::JsonValue& command) {
        Platform::log("FAILED pluginJSON = " + tev_JSONExcerptForLog(command));
    };
    if (message.batch) {
        queue.executeNow(std::move(*message.batch), logFailure);
        return;
    }
    auto body = tev_JSONObject(message.body);
    if (!body || !body->is_array()) {
        Platform::log("FAILED pluginJSON = " + tev_excerptForLog(message.body));
        return;
    }
    if (message.postedAsText && isBatch(*body)) {
        queue.executeNow(std::move(*body), logFailure);
        return;
    }
    queue.executeNow(Platform::JsonValue::array({std::move(*body)}),
                     [&](const Platform::JsonValue&) {
                         Platform::log("FAILED pluginJSON = " + tev_excerptForLog(message.body));
                     });
}

// MARK: Navigation

void TEVWebViewEngine::didStartProvisionalNavigation(Platform::WebView& webView) {
    // The next page has yet to say which answer forms it reads.
    if (TEVViewController* host = viewController())
        host->commandDelegateImpl()->setPageAcceptsPrivateForms(false);
    Platform::NotificationCenter::defaultCenter().post(TEVPluginResetNotification,
                                                       static_cast<Platform::View*>(&webView));
}

void TEVWebViewEngine::didFinishNavigation(Platform::WebView& webView) {
    Platform::NotificationCenter::defaultCenter().post(TEVPageDidLoadNotification,
                                                       static_cast<Platform::View*>(&webView));
}

void TEVWebViewEngine::didFailNavigation(Platform::WebView& webView,
                                         const std::optional<Platform::URL>& url,
                                         const std::string& error, bool) {
    const std::string message = "Failed to load webpage with error: " + error;
    Platform::log(message);
    // The error page takes the place of what the app's web view shows; a page's extra window
    // keeps what it shows.
    TEVViewController* host = viewController();
    const auto target =
        host && &webView == webView_.get() ? host->errorURLWithMessage(message) : std::nullopt;
    if (!target)
        return;
    if (url && isErrorPage(*url)) {
        // Loading it again would fail again, for ever.
        Platform::log("The error page could not be loaded either: " + url->absoluteString());
        loadHTMLString(TEVViewController::htmlShowingMessage(message), std::nullopt);
        return;
    }
    Platform::log(target->absoluteString());
    loadRequest({*target});
}

bool TEVWebViewEngine::isErrorPage(const Platform::URL& url) const {
    const auto errorPage = viewController() ? viewController()->errorURL() : std::nullopt;
    if (!errorPage)
        return false;
    const Platform::URL shown = errorPage->isFileURL() && !tevIsFileScheme_
                                    ? rewrittenForAppScheme(*errorPage)
                                    : *errorPage;
    return url.scheme() == shown.scheme() && url.host() == shown.host() &&
           url.port() == shown.port() && url.path() == shown.path();
}

void TEVWebViewEngine::webContentProcessDidTerminate(Platform::WebView& webView) {
    // A page's extra window shares the web content process of this engine's web view: reloading
    // this one brings the process back, and the window is left for the user to close.
    if (&webView != webView_.get())
        return;
    const auto decision = recovery_.processEnded(TEVWebContentRecovery::Clock::now());
    switch (decision.action) {
    case TEVWebContentRecovery::Action::Reload:
        Platform::log(Platform::format("The web content process ended; reloading in %lld ms.",
                                       static_cast<long long>(decision.delay.count())));
        reloadAfter(decision.delay);
        return;
    case TEVWebContentRecovery::Action::GiveUp: {
        ++reloadGeneration_;
        const std::string message = Platform::format(
            "The web content process ended %zu times within %lld seconds; the page is not "
            "reloaded again.",
            recovery_.recentEnds(), static_cast<long long>(TEVWebContentRecovery::kWindow.count()));
        Platform::log(message);
        if (TEVViewController* host = viewController())
            host->showErrorPage(message);
        return;
    }
    case TEVWebContentRecovery::Action::Nothing:
        return;
    }
}

void TEVWebViewEngine::reloadAfter(std::chrono::milliseconds delay) {
    const unsigned generation = ++reloadGeneration_;
    std::weak_ptr<TEVPlugin> weakEngine = weak_from_this();
    Platform::MainLoop::postDelayed(delay, [weakEngine, generation] {
        const auto engine = std::static_pointer_cast<TEVWebViewEngine>(weakEngine.lock());
        if (engine && engine->webView_ && engine->reloadGeneration_ == generation)
            engine->webView_->reload();
    });
}

bool TEVWebViewEngine::isLocalDocument(const Platform::URL& url) const {
    return url == hostDocument_ || url.absoluteString() == "about:srcdoc";
}

bool TEVWebViewEngine::decidePolicyForNavigationAction(Platform::WebView&,
                                                       const Platform::NavigationAction& action) {
    // What the host shows itself and what a page writes into its frames are not navigations:
    // no plugin's rules apply to them.
    if (isLocalDocument(action.request.url))
        return true;
    // WebKitGTK does not say whether a navigation is the top document's or a frame's. One the
    // user started in this window (not a new one) is taken as the top document's own: frames
    // do not get to act on their own, and the user's taps, which intents are for, do.
    Platform::URLRequest request = action.request;
    if (action.targetsMainFrame && action.userGesture)
        request.mainDocumentURL = request.url;
    std::optional<bool> verdict;
    if (TEVViewController* host = viewController()) {
        for (const auto& [className, plugin] : host->pluginObjects()) {
            const auto answer = plugin->shouldOverrideLoadWithRequest(request, action.type);
            if (!answer)
                continue;
            verdict = answer;
            if (!*answer)
                break;
        }
    }
    if (verdict)
        return *verdict;
    // Without a plugin's opinion the app's own content loads: its files, its scheme, and the
    // local "about:" documents (the blank one HTML text is shown in, a frame's srcdoc). Anything
    // else goes to the system.
    const Platform::URL& url = action.request.url;
    const auto appScheme = viewController() ? viewController()->appScheme() : std::nullopt;
    if (url.isFileURL() || url.scheme() == appScheme || url.scheme() == "about")
        return true;
    Platform::NotificationCenter::defaultCenter().post(TEVPluginHandleOpenURLNotification, nullptr,
                                                       url);
    return false;
}

// MARK: Interface

bool TEVWebViewEngine::runScriptDialog(Platform::WebView& webView,
                                       std::shared_ptr<Platform::ScriptDialog> dialog) {
    return uiDelegate_ && uiDelegate_->runScriptDialog(webView, std::move(dialog));
}

Platform::WebView* TEVWebViewEngine::createWebView(Platform::WebView& opener,
                                                   const Platform::NavigationAction& action) {
    return uiDelegate_ ? uiDelegate_->createWebView(opener, action, this) : nullptr;
}

void TEVWebViewEngine::webViewDidClose(Platform::WebView& webView) {
    if (uiDelegate_)
        uiDelegate_->webViewDidClose(webView);
}

// MARK: Foreground

bool TEVWebViewEngine::shouldReloadWebView(const std::optional<Platform::URL>& url,
                                           const std::optional<std::string>& title) const {
    const bool reload = !title || (url && url->absoluteString() == "about:blank");
    const std::string name = engineName();
    Platform::log(name + " shouldReloadWebView::");
    Platform::log(name + " shouldReloadWebView title: " + title.value_or("(null)"));
    Platform::log(name + " shouldReloadWebView location: " +
                  (url ? url->absoluteString() : std::string("(null)")));
    Platform::log(name + Platform::format(" shouldReloadWebView reload: %u", reload ? 1u : 0u));
    return reload;
}

void TEVWebViewEngine::onAppWillEnterForeground() {
    if (webView_ && shouldReloadWebView(webView_->url(), webView_->title())) {
        Platform::log(engineName() + " reloading!");
        webView_->reload();
    }
}
