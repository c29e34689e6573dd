/*
 * Hosts a web view with a launch view in front of it, from loading the configuration to teardown.
 * The first call to view() runs the start-up steps in a fixed order, because each builds on what
 * the earlier ones stored: settings, launch view, engine, start-up plugins, start page, colours.
 * Notifications observed since construction drive the rest: a loaded page reveals the web view and
 * may hide the launch view, application state changes run scripts in the page, and termination
 * empties the temporary folder.
 */
#include "TEVViewController.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/Application.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/XMLParser.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVCommandDelegateImpl.hpp"
#include "TEVCommandQueue.hpp"
#include "TEVConfigParser.hpp"
#include "TEVPlugin.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPreferences.hpp"
#include "TEVStartupStop.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <algorithm>
#include <system_error>

namespace {

// Serves both as the default fade time and as its lower bound in showLaunchScreen.
constexpr double kMinimumFadeMilliseconds = 250;

// The fallback covers a missing key, a value that is not a string, and text that does not parse as
// a hex colour.
Platform::Color packageColor(std::string_view key, Platform::Color fallback) {
    const auto value = Platform::AppPackage::main()->objectForInfoDictionaryKey(key);
    if (value && value->is_string())
        if (auto color = Platform::Color::fromHexText(value->get<std::string>()))
            return *color;
    return fallback;
}

} // namespace

// The delegate is built from the queue, so commandQueue_ has to be declared before
// commandDelegate_ in the class: members are initialised in declaration order. The observers
// capture a bare this, and the handles in observations_ are what the destructor drops to end them.
TEVViewController::TEVViewController()
    : commandQueue_(std::make_shared<TEVCommandQueue>(this)),
      commandDelegate_(std::make_shared<TEVCommandDelegateImpl>(this, commandQueue_)) {
    auto& center = Platform::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (TEVViewController::*handler)()) {
        observations_.push_back(center.addObserver(
            name, [this, handler](const Platform::Notification&) { (this->*handler)(); }));
    };
    observe(Platform::ApplicationWillTerminateNotification, &TEVViewController::onAppWillTerminate);
    observe(Platform::ApplicationWillResignActiveNotification,
            &TEVViewController::onAppWillResignActive);
    observe(Platform::ApplicationDidBecomeActiveNotification,
            &TEVViewController::onAppDidBecomeActive);
    observe(Platform::ApplicationWillEnterForegroundNotification,
            &TEVViewController::onAppWillEnterForeground);
    observe(Platform::ApplicationDidEnterBackgroundNotification,
            &TEVViewController::onAppDidEnterBackground);
    observe(TEVPageDidLoadNotification, &TEVViewController::onWebViewPageDidLoad);
    // Registered apart from the others because didReceiveMemoryWarning returns a bool and so does
    // not match the handler type that observe takes. The result is dropped here.
    observations_.push_back(
        center.addObserver(Platform::ApplicationDidReceiveMemoryWarningNotification,
                           [this](const Platform::Notification&) { didReceiveMemoryWarning(); }));

    const auto orientations = Platform::AppPackage::main()->objectForInfoDictionaryKey(
        "UISupportedInterfaceOrientations");
    // A missing entry becomes JSON null, which is not an array, so the parser falls back to
    // portrait alone.
    supportedOrientations_ = parseInterfaceOrientations(orientations.value_or(nullptr));
}

TEVViewController::~TEVViewController() {
    // Dropped first, so that no notification reaches a host that is half torn down.
    observations_.clear();
    commandQueue_->dispose();
    // Nothing is loaded into the web view any more: it goes with the engine.
    for (auto& [className, plugin] : pluginObjects_)
        plugin->dispose();
    pluginObjects_.clear();
    // webView() asks the engine for its view, so the view has to be detached before the engine is
    // released.
    if (Platform::View* web = webView())
        web->removeFromSuperview();
    webViewEngine_.reset();
    // The delegate is shared and may outlive the host, so it is told to let go of its pointer to
    // it.
    commandDelegate_->detachFromViewController();
}

// MARK: View life cycle

Platform::View& TEVViewController::view() {
    if (!view_) {
        // view_ is set before viewDidLoad runs, because the steps in there call view() again;
        // without that they would recurse into creating another view.
        view_ = Platform::ViewFactory::current().createView(
            Platform::Application::shared().screenSize());
        viewDidLoad();
    }
    return *view_;
}

void TEVViewController::viewDidLoad() {
    // Has to come first: the engine's class name and the start page are both taken from what this
    // stores.
    loadSettings();
    if (!launchView_)
        createLaunchView();
    // An engine that is already in place is kept, and no second one is created.
    if (!webView())
        createGapView();
    startStartupPlugins();
    loadStartPage();
    applyColors();
}

namespace {
void postViewNotification(const char* name, std::any object = {}) {
    Platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(object));
}
} // namespace

void TEVViewController::viewWillAppear() {
    postViewNotification(TEVViewWillAppearNotification);
}
void TEVViewController::viewDidAppear() {
    postViewNotification(TEVViewDidAppearNotification);
}
void TEVViewController::viewWillDisappear() {
    postViewNotification(TEVViewWillDisappearNotification);
}
void TEVViewController::viewDidDisappear() {
    postViewNotification(TEVViewDidDisappearNotification);
}
void TEVViewController::viewWillLayoutSubviews() {
    postViewNotification(TEVViewWillLayoutSubviewsNotification);
}
void TEVViewController::viewDidLayoutSubviews() {
    postViewNotification(TEVViewDidLayoutSubviewsNotification);
}
// The only one of these notifications with a payload: observers get the new size as a
// Platform::Size in a std::any.
void TEVViewController::viewWillTransitionToSize(Platform::Size size) {
    postViewNotification(TEVViewWillTransitionToSizeNotification, size);
}

// MARK: Start-up steps

void TEVViewController::createLaunchView() {
    launchView_ = Platform::ViewFactory::current().createView(view().size());
    // Made transparent before it is added, so it does not show until showLaunchScreen(true) fades
    // it in.
    launchView_->setAlpha(0);
    view_->addSubview(*launchView_);
}

void TEVViewController::createGapView() {
    const Platform::Size size = view().size();
    Platform::View* web = newTevaraViewWithFrame({0, 0, size.width, size.height});
    if (!web)
        return;
    // Stays hidden until onWebViewPageDidLoad, so an unfinished page is not seen. The launch view
    // was added earlier, hence the move to the back, which keeps the web view behind it.
    web->setHidden(true);
    view_->addSubview(*web);
    view_->sendSubviewToBack(*web);
}

std::shared_ptr<TEVPlugin> TEVViewController::initWebViewEngine(std::string_view className,
                                                                Platform::Rect bounds) {
    return TEVClassRegistry::shared().createEngine(className, bounds);
}

// Picks the engine in two steps. The class named by "TevaraWebViewEngine" is tried first; if it is
// no engine or refuses the start page, the class named by "TevaraDefaultWebViewEngine" replaces
// it. With neither setting, both names are "TEVWebViewEngine". The default is not asked whether it
// can load the page, but start-up stops if it is no engine either.
Platform::View* TEVViewController::newTevaraViewWithFrame(Platform::Rect bounds) {
    const std::string defaultClassName =
        settings_->tevaraStringSettingForKey("TevaraDefaultWebViewEngine")
            .value_or("TEVWebViewEngine");
    const std::string wantedClassName =
        settings_->tevaraStringSettingForKey("TevaraWebViewEngine").value_or(defaultClassName);

    std::shared_ptr<TEVPlugin> plugin = initWebViewEngine(wantedClassName, bounds);
    auto engine = std::dynamic_pointer_cast<TEVWebViewEngineProtocol>(plugin);
    const auto startRequest = startPageRequest();
    // Without a start request there is nothing to ask the engine, so being an engine is enough.
    if (!engine || (startRequest && !engine->canLoadRequest(*startRequest))) {
        plugin = initWebViewEngine(defaultClassName, bounds);
        engine = std::dynamic_pointer_cast<TEVWebViewEngineProtocol>(plugin);
        if (!engine)
            throw TEVStartupStop("we expected the default web view engine to conform to the "
                                 "TEVWebViewEngineProtocol");
    }
    // Registered under the wanted name even when the default class stands in for it.
    registerPluginWithClassName(plugin, wantedClassName);
    // Both pointers share one object: the plugin registration and webViewEngine_ refer to the same
    // engine, which is why the destructor clears both.
    webViewEngine_ = std::move(engine);
    return webViewEngine_->engineWebView();
}

void TEVViewController::applyColors() {
    const Platform::Color background = packageColor("BackgroundColor", Platform::Color{});
    if (Platform::View* web = webView())
        web->setBackgroundColor(background);
    // The launch view is used without a check, so this must run after createLaunchView. Without a
    // splash colour of its own it takes the background colour.
    launchView_->setBackgroundColor(packageColor("SplashScreenBackgroundColor", background));
}

// MARK: Configuration

std::filesystem::path TEVViewController::configFilePath() const {
    const std::string name = configFile_.value_or("config.xml");
    std::filesystem::path path = name;
    // An absolute path is used as it stands; a relative name is looked up among the package's
    // resources.
    if (!path.is_absolute()) {
        const auto found = Platform::AppPackage::main()->pathForResource(name);
        if (!found)
            throw TEVStartupStop(
                Platform::format("ERROR: %s not found in the main bundle!", name.c_str()));
        path = *found;
    }
    std::error_code error;
    // The error_code form does not throw: if the file's status cannot be read, it returns false
    // and the file is reported as not existing.
    if (!std::filesystem::exists(path, error))
        throw TEVStartupStop(Platform::format(
            "ERROR: %s does not exist. Please run tevara-ios/bin/tevara_plist_to_config_xml "
            "path/to/project.",
            path.c_str()));
    return path;
}

void TEVViewController::parseSettingsWithParser(Platform::XMLParserDelegate& delegate) {
    // A parser that cannot start logs it; the host then goes on with empty products.
    Platform::XMLParser(delegate).parseFile(configFilePath());
}

void TEVViewController::loadSettings() {
    TEVConfigParser parser;
    parseSettingsWithParser(parser);
    pluginsMap_ = parser.pluginsDict();
    startupPluginNames_ = parser.startupPluginNames();
    settings_ = parser.settings();
    // The delegate reads the same settings as the host, so it must be given them again whenever
    // settings_ is replaced.
    commandDelegate_->setSettings(settings_);
    if (wwwFolderName_.empty())
        wwwFolderName_ = "www";
    // A start page set before loading wins over the one in the configuration, and "index.html" is
    // used only when neither gives one.
    if (parser.startPage() && !startPage_)
        startPage_ = parser.startPage();
    if (!startPage_)
        startPage_ = "index.html";
    // Room for 20 entries up front; it is not a limit.
    pluginObjects_.reserve(20);
}

// The pointer belongs to the engine and is null until one has been created, so callers check it.
Platform::View* TEVViewController::webView() const {
    return webViewEngine_ ? webViewEngine_->engineWebView() : nullptr;
}

std::shared_ptr<TEVCommandDelegate> TEVViewController::commandDelegate() const {
    return commandDelegate_;
}

// Reads only the first scheme of the first URL type: with [["a", "b"], ["c"]] as the scheme lists
// the answer is "a". Each level's type is checked before it is indexed, and a mismatch gives no
// value.
std::optional<std::string> TEVViewController::appURLScheme() const {
    const auto types = Platform::AppPackage::main()->objectForInfoDictionaryKey("CFBundleURLTypes");
    if (!types || !types->is_array() || types->empty() || !(*types)[0].is_object())
        return std::nullopt;
    const auto schemes = (*types)[0].find("CFBundleURLSchemes");
    if (schemes == (*types)[0].end() || !schemes->is_array() || schemes->empty() ||
        !(*schemes)[0].is_string())
        return std::nullopt;
    return (*schemes)[0].get<std::string>();
}

// MARK: Launch view

void TEVViewController::showLaunchScreen(bool visible) {
    // A setting of 100 is raised to 250, while 1000 stays 1000. Text that is not a number reads as
    // 0 and so also ends up at 250.
    const double milliseconds = std::max(
        kMinimumFadeMilliseconds,
        settings_->tevaraFloatSettingForKey("FadeSplashScreenDuration", kMinimumFadeMilliseconds));
    launchView_->animateAlpha(visible ? 1.0 : 0.0,
                              std::chrono::milliseconds(static_cast<long long>(milliseconds)));
    if (!visible)
        if (Platform::View* web = webView())
            web->becomeFirstResponder();
}

void TEVViewController::onWebViewPageDidLoad() {
    if (Platform::View* web = webView())
        web->setHidden(false);
    // When automatic hiding is off, the launch view stays as it is until showLaunchScreen(false)
    // is called elsewhere.
    if (!settings_->tevaraBoolSettingForKey("AutoHideSplashScreen", true))
        return;
    const double delay = settings_->tevaraFloatSettingForKey("SplashScreenDelay", 0);
    // Without a delay the fade starts within this call, not on a later turn of the main loop.
    if (delay == 0) {
        showLaunchScreen(false);
        return;
    }
    // The delayed call holds a bare this, so the queue stands in for the host: once it is gone,
    // the call does nothing. This relies on nobody keeping a strong reference to the queue beyond
    // the host's life.
    std::weak_ptr<TEVCommandQueue> hostAlive = commandQueue_;
    Platform::MainLoop::postDelayed(std::chrono::milliseconds(static_cast<long long>(delay)),
                                    [this, hostAlive] {
                                        if (hostAlive.lock())
                                            showLaunchScreen(false);
                                    });
}

// MARK: Application life cycle

void TEVViewController::evalLifeCycleScript(const char* script, bool scheduled) {
    // Done before the script is handed over, so that an empty web view starts loading its page
    // again.
    checkAndReinitViewUrl();
    commandDelegate_->evalJs(script, scheduled);
}

void TEVViewController::onAppWillResignActive() {
    evalLifeCycleScript("tevara.fireDocumentEvent('resign');", false);
}

void TEVViewController::onAppDidEnterBackground() {
    evalLifeCycleScript("tevara.fireDocumentEvent('pause', null, true);", false);
}

void TEVViewController::onAppWillEnterForeground() {
    evalLifeCycleScript("tevara.fireDocumentEvent('resume');", true);
}

void TEVViewController::onAppDidBecomeActive() {
    evalLifeCycleScript("tevara.fireDocumentEvent('active');", true);
}

// "about:blank" counts as empty, since a web view showing it has no page of the app.
bool TEVViewController::isUrlEmpty(const std::optional<Platform::URL>& url) {
    if (!url)
        return true;
    const std::string text = url->absoluteString();
    return text.empty() || text == "about:blank";
}

// Returns true only when a reload was requested. Without an engine, with a page already present,
// or with no start request, nothing is changed.
bool TEVViewController::checkAndReinitViewUrl() {
    if (!webViewEngine_ || !isUrlEmpty(webViewEngine_->URL()))
        return false;
    const auto request = startPageRequest();
    if (!request)
        return false;
    webViewEngine_->loadRequest(*request);
    return true;
}

// Returns false if at least one plugin still has work pending. The loop does not stop at the
// first, so that each such plugin is logged.
bool TEVViewController::didReceiveMemoryWarning() {
    bool pending = false;
    for (const auto& [className, plugin] : pluginObjects_) {
        if (plugin->hasPendingOperation()) {
            Platform::log(Platform::format("Plugin '%s' has a pending operation, memory purge is "
                                           "delayed for didReceiveMemoryWarning.",
                                           className.c_str()));
            pending = true;
        }
    }
    return !pending;
}

void TEVViewController::onAppWillTerminate() {
    const std::filesystem::path temporary = Platform::SandboxFolders::current().temporary();
    std::error_code error;
    // Removes what the folder holds but not the folder itself. A failure to open or advance the
    // listing ends the loop without throwing.
    for (auto entry = std::filesystem::directory_iterator(temporary, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Kept apart from the listing's error, so that one entry that cannot be deleted is logged
        // and the rest are still tried.
        std::error_code removal;
        std::filesystem::remove_all(entry->path(), removal);
        if (removal)
            Platform::log(Platform::format("Failed to delete: %s (error: %s)",
                                           entry->path().c_str(), removal.message().c_str()));
    }
}

// MARK: Orientations

std::vector<int> TEVViewController::parseInterfaceOrientations(const Platform::JsonValue& names) {
    static const std::pair<const char*, int> known[] = {
        {"UIInterfaceOrientationPortrait", Portrait},
        {"UIInterfaceOrientationPortraitUpsideDown", PortraitUpsideDown},
        {"UIInterfaceOrientationLandscapeLeft", LandscapeLeft},
        {"UIInterfaceOrientationLandscapeRight", LandscapeRight},
    };
    // Keeps the order of the list. Unknown names and entries that are not strings are skipped, and
    // a repeated name is added again.
    std::vector<int> orientations;
    if (names.is_array())
        for (const auto& name : names)
            for (const auto& [text, value] : known)
                if (name.is_string() && name.get<std::string>() == text)
                    orientations.push_back(value);
    // The result is never empty: with no usable name, portrait is the one orientation supported.
    if (orientations.empty())
        orientations.push_back(Portrait);
    return orientations;
}

// Sets one bit per orientation, at the position given by its value: values 1 and 3 give 2 + 8 =
// 10. Repeated entries set the same bit and change nothing.
unsigned TEVViewController::supportedInterfaceOrientations() const {
    unsigned mask = 0;
    for (int orientation : supportedOrientations_)
        mask |= 1u << orientation;
    return mask;
}

bool TEVViewController::supportsOrientation(int orientation) const {
    return std::find(supportedOrientations_.begin(), supportedOrientations_.end(), orientation) !=
           supportedOrientations_.end();
}
