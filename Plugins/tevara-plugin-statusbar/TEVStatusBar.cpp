/*
 * Drives the window's status bar for the page and keeps the web view's frame in step with it.
 * pluginInitialize creates the bar, hooks its events and applies the settings, while page commands
 * change it later. Every colour change passes through paintBackground, which hands the bar a
 * colour only while the band is attached, and every layout change ends in resizeWebView. Events go
 * to the callback id that _ready stores, so none are sent before that call or after a reset clears
 * the id.
 */
#include "TEVStatusBar.hpp"

#include "Platform/AppPackage.hpp"
#include "Platform/BoolValue.hpp"
#include "Platform/HexColor.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/Text.hpp"
#include "StatusBarRules.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"
#include "TEVViewController.hpp"

#include <chrono>

namespace {

// An absent key gives the fallback; a present one goes through boolValue, whatever the fallback
// is.
bool infoBool(std::string_view key, bool fallback) {
    const auto value = Platform::AppPackage::main()->objectForInfoDictionaryKey(key);
    return value ? Platform::boolValue(*value) : fallback;
}

} // namespace

TEVStatusBar::TEVStatusBar(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("_ready", &TEVStatusBar::_ready);
    registerAction("overlaysWebView", &TEVStatusBar::overlaysWebView);
    registerAction("styleDefault", &TEVStatusBar::styleDefault);
    registerAction("styleLightContent", &TEVStatusBar::styleLightContent);
    registerAction("styleBlackTranslucent", &TEVStatusBar::styleBlackTranslucent);
    registerAction("styleBlackOpaque", &TEVStatusBar::styleBlackOpaque);
    registerAction("backgroundColorByName", &TEVStatusBar::backgroundColorByName);
    registerAction("backgroundColorByHexString", &TEVStatusBar::backgroundColorByHexString);
    registerAction("hide", &TEVStatusBar::hide);
    registerAction("show", &TEVStatusBar::show);
}

// Without a view controller this returns early and statusBar_ stays null, which is why the other
// methods test it before use.
void TEVStatusBar::pluginInitialize() {
    if (!viewController())
        return;
    uiviewControllerBasedStatusBarAppearance_ =
        infoBool("UIViewControllerBasedStatusBarAppearance", true);
    Platform::View& root = viewController()->view();
    statusBar_ = Platform::StatusBar::create(root, infoBool("UIStatusBarHidden", false));
    root.addSubview(*statusBar_);
    // The three handlers and the observer below capture this, so dispose has to detach them before
    // the plugin goes away.
    statusBar_->setHiddenChangeHandler([this](bool hidden) { updateIsVisible(!hidden); });
    statusBar_->setFrameChangeHandler([this] { statusBarDidChangeFrame(); });
    statusBar_->setTapHandler([this] { fireTappedEvent(); });
    viewWillAppear_ = Platform::NotificationCenter::defaultCenter().addObserver(
        TEVViewWillAppearNotification, [this](const Platform::Notification&) { resizeWebView(); });

    // Overlay is the starting state and the band is detached. The StatusBarOverlaysWebView setting
    // is not read here but in _ready.
    statusBarOverlaysWebView_ = true;
    // Runs before the colour setting is read. A configured colour is then remembered by
    // paintBackground, but the bar gets nullopt until the band is attached.
    initializeStatusBarBackgroundView();
    if (const auto color = settingForKey("StatusBarBackgroundColor"); color && color->is_string())
        _backgroundColorByHexString(color->get<std::string>());
    if (const auto style = settingForKey("StatusBarStyle"); style && style->is_string())
        setStatusBarStyle(style->get<std::string>());
    // The desktop web view has no scroll-to-top of its own for the bar to trigger: kept only.
    const auto scrollToTop = settingForKey("StatusBarDefaultScrollToTop");
    scrollsToTop_ = scrollToTop && Platform::boolValue(*scrollToTop);
    statusBarVisible_ = !statusBar_->isStatusBarHidden();
}

// Cancels everything that could call back into this object, then takes the bar out of its parent,
// and only then lets the base class finish.
void TEVStatusBar::dispose() {
    viewWillAppear_.cancel();
    if (statusBar_) {
        statusBar_->setHiddenChangeHandler(nullptr);
        statusBar_->setFrameChangeHandler(nullptr);
        statusBar_->setTapHandler(nullptr);
        statusBar_->removeFromSuperview();
    }
    TEVPlugin::dispose();
}

// The name is lowercased for the lookup, so "StatusBarStyle" is searched as "statusbarstyle". A
// missing delegate or missing settings look the same to the caller as an absent key.
std::optional<Platform::JsonValue> TEVStatusBar::settingForKey(const std::string& name) const {
    const auto delegate = commandDelegate();
    const auto settings = delegate ? delegate->settings() : nullptr;
    return settings ? settings->tevaraSettingForKey(Platform::lowercased(name)) : std::nullopt;
}

// MARK: Page commands

void TEVStatusBar::_ready(const TEVInvokedUrlCommand& command) {
    // Stored first, because updateIsVisible sends nothing without a callback id. The page thus
    // gets the current visibility at once, and false if there is no bar.
    eventsCallbackId_ = command.callbackId();
    updateIsVisible(statusBar_ && !statusBar_->isStatusBarHidden());
    if (const auto overlays = settingForKey("StatusBarOverlaysWebView")) {
        setStatusBarOverlaysWebView(Platform::boolValue(*overlays));
        // The setter returns early when the value is unchanged, as with a setting of true on the
        // first call, so the overlay case is laid out here explicitly.
        if (statusBarOverlaysWebView_)
            resizeWebView();
    }
}

void TEVStatusBar::overlaysWebView(const TEVInvokedUrlCommand& command) {
    setStatusBarOverlaysWebView(
        Platform::boolValue(command.argumentAtIndex(0, true, TEVArgumentKind::Number)));
}

void TEVStatusBar::styleDefault(const TEVInvokedUrlCommand&) {
    setStyleForStatusBar(Platform::StatusBar::Style::Default);
}
void TEVStatusBar::styleLightContent(const TEVInvokedUrlCommand&) {
    setStyleForStatusBar(Platform::StatusBar::Style::LightContent);
}
// Both black styles map to light content, as setStatusBarStyle also does for their names in the
// settings.
void TEVStatusBar::styleBlackTranslucent(const TEVInvokedUrlCommand&) {
    setStyleForStatusBar(Platform::StatusBar::Style::LightContent);
}
void TEVStatusBar::styleBlackOpaque(const TEVInvokedUrlCommand&) {
    setStyleForStatusBar(Platform::StatusBar::Style::LightContent);
}

// An unknown name leaves the band as it is. A known one changes backgroundColor_ but not
// statusBarBackgroundColor_, so it survives hide and show but is lost when overlay is switched on
// and off again.
void TEVStatusBar::backgroundColorByName(const TEVInvokedUrlCommand& command) {
    const auto name = command.argumentAtIndex(0, "black", TEVArgumentKind::String);
    // Painted on the current background view only: a new one takes the hexadecimal colour.
    if (const auto color = StatusBarRules::colorNamed(name.get<std::string>()))
        paintBackground(color);
}

void TEVStatusBar::backgroundColorByHexString(const TEVInvokedUrlCommand& command) {
    const std::string text =
        command.argumentAtIndex(0, "#000000", TEVArgumentKind::String).get<std::string>();
    // Seven characters are the hash sign and six digits. A shorter text such as "#fff" is ignored
    // and the colour stays.
    if (text.size() >= 7 && text[0] == '#')
        _backgroundColorByHexString(text);
}

void TEVStatusBar::hide(const TEVInvokedUrlCommand&) {
    // Set before the early return, so the flag records the last request even when there is no bar
    // or it is already hidden.
    statusBarVisible_ = false;
    if (!statusBar_ || statusBar_->isStatusBarHidden())
        return;
    statusBar_->setStatusBarHidden(true);
    setBackgroundAttached(false);
    // Comes after the bar's state has changed, because resizeWebView reads the bar's frame at that
    // moment. The page is told by the hidden-change handler, not from here.
    resizeWebView();
}

void TEVStatusBar::show(const TEVInvokedUrlCommand&) {
    statusBarVisible_ = true;
    if (!statusBar_ || !statusBar_->isStatusBarHidden())
        return;
    statusBar_->setStatusBarHidden(false);
    resizeWebView();
    // In overlay mode the band stays detached, so showing the bar brings back no colour.
    if (!statusBarOverlaysWebView_)
        setBackgroundAttached(true);
}

// MARK: The bar, the band and the web view

void TEVStatusBar::setStatusBarOverlaysWebView(bool overlays) {
    if (overlays == statusBarOverlaysWebView_)
        return;
    // The flag has to change before resizeWebView, which passes it on to the frame rule.
    statusBarOverlaysWebView_ = overlays;
    resizeWebView();
    if (overlays) {
        setBackgroundAttached(false);
    } else {
        // Goes back to the last hexadecimal colour, or to none if there was none, before the band
        // is attached and painted.
        initializeStatusBarBackgroundView();
        setBackgroundAttached(true);
    }
}

// Configuration counterpart of the style commands; an unknown name leaves the current style alone.
void TEVStatusBar::setStatusBarStyle(const std::string& name) {
    const std::string lower = Platform::lowercased(name);
    if (lower == "default")
        setStyleForStatusBar(Platform::StatusBar::Style::Default);
    else if (lower == "lightcontent" || lower == "blacktranslucent" || lower == "blackopaque")
        setStyleForStatusBar(Platform::StatusBar::Style::LightContent);
}

void TEVStatusBar::setStyleForStatusBar(Platform::StatusBar::Style style) {
    if (statusBar_)
        statusBar_->setStyle(style);
}

void TEVStatusBar::initializeStatusBarBackgroundView() {
    backgroundColor_ = statusBarBackgroundColor_;
    paintBackground(backgroundColor_);
}

void TEVStatusBar::setBackgroundAttached(bool attached) {
    backgroundAttached_ = attached;
    paintBackground(backgroundColor_);
}

// Remembers the colour even while the band is detached, so a later setBackgroundAttached(true) can
// paint it. An empty colour clears the band.
void TEVStatusBar::paintBackground(std::optional<Platform::Color> color) {
    backgroundColor_ = color;
    if (statusBar_)
        statusBar_->setBandColor(backgroundAttached_ ? backgroundColor_ : std::nullopt);
}

std::optional<Platform::Color> TEVStatusBar::shownBandColor() const {
    return statusBar_ ? statusBar_->bandColor() : std::nullopt;
}

// Kept in two places: statusBarBackgroundColor_ is the colour to return to, backgroundColor_ the
// one in use, which a named colour may replace.
void TEVStatusBar::_backgroundColorByHexString(const std::string& text) {
    statusBarBackgroundColor_ = Platform::colorFromHexString(text);
    paintBackground(statusBarBackgroundColor_);
}

// Computes the frame afresh from the view's size and the bar's height, so repeated calls do no
// harm. If the web view, bar or controller is missing, webViewFrame_ keeps its last value.
void TEVStatusBar::resizeWebView() {
    Platform::View* web = webView();
    if (!web || !statusBar_ || !viewController())
        return;
    const Platform::Size size = viewController()->view().size();
    const Platform::Rect bounds{0, 0, size.width, size.height};
    const double barHeight = statusBar_->statusBarFrame().height;
    // Laid out over the whole window first, the web view lies under all of the bar: that is its
    // top safe area.
    const float topInset = static_cast<float>(barHeight);
    webViewFrame_ =
        StatusBarRules::webViewFrame(bounds, statusBarOverlaysWebView_, barHeight, topInset);
    Platform::placeView(*web, webViewFrame_);
}

void TEVStatusBar::statusBarDidChangeFrame() {
    std::weak_ptr<TEVPlugin> weak = weak_from_this();
    // The bar's height is read when the delay of 100 ms ends, not when the change is reported. The
    // weak pointer lets the plugin be destroyed in the meantime, in which case nothing happens.
    Platform::MainLoop::postDelayed(std::chrono::milliseconds(100), [weak] {
        if (const auto plugin = weak.lock())
            static_cast<TEVStatusBar&>(*plugin).resizeWebView();
    });
}

// MARK: Events

void TEVStatusBar::updateIsVisible(bool visible) {
    const auto delegate = commandDelegate();
    if (!eventsCallbackId_ || !delegate)
        return;
    TEVPluginResult result = TEVPluginResult::messageAsBool(TEVCommandStatus_OK, visible);
    // Keeps the callback open after this result, since later visibility changes and taps use the
    // same id.
    result.setKeepCallbackAsBool(true);
    delegate->sendPluginResult(result, eventsCallbackId_);
}

void TEVStatusBar::fireTappedEvent() {
    const auto delegate = commandDelegate();
    if (!eventsCallbackId_ || !delegate)
        return;
    TEVPluginResult result =
        TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, {{"type", "tap"}});
    result.setKeepCallbackAsBool(true);
    delegate->sendPluginResult(result, eventsCallbackId_);
}
