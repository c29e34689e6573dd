#pragma once

#include "Platform/Json.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/StatusBar.hpp"
#include "TEVPlugin.hpp"

#include <memory>
#include <optional>
#include <string>

// The status bar: shown or hidden, its text style, the coloured band behind it, and whether the
// web view runs under it (overlay) or starts below it. The page hears on the callback of its
// "_ready" call whether the bar is visible, whenever that changes, and {"type": "tap"} when the
// user taps the bar.
//
// On the desktop the bar is the window's header bar (Platform::StatusBar); the band is its
// background, shown while the web view starts below the bar. Whether the bar's look is decided
// per view controller ("UIViewControllerBasedStatusBarAppearance") or by the application makes
// no difference here: both drive the one bar.
class TEVStatusBar : public TEVPlugin {
public:
    explicit TEVStatusBar(TEVWebViewEngineProtocol* webViewEngine);

    void pluginInitialize() override;
    void dispose() override;
    void onReset() override { eventsCallbackId_.reset(); }

    void _ready(const TEVInvokedUrlCommand& command);
    void overlaysWebView(const TEVInvokedUrlCommand& command);
    void styleDefault(const TEVInvokedUrlCommand& command);
    void styleLightContent(const TEVInvokedUrlCommand& command);
    void styleBlackTranslucent(const TEVInvokedUrlCommand& command);
    void styleBlackOpaque(const TEVInvokedUrlCommand& command);
    void backgroundColorByName(const TEVInvokedUrlCommand& command);
    void backgroundColorByHexString(const TEVInvokedUrlCommand& command);
    void hide(const TEVInvokedUrlCommand& command);
    void show(const TEVInvokedUrlCommand& command);

    bool statusBarOverlaysWebView() const { return statusBarOverlaysWebView_; }
    void setStatusBarOverlaysWebView(bool overlays);
    bool statusBarVisible() const { return statusBarVisible_; }
    // "default", "lightcontent", "blacktranslucent", "blackopaque" in any case; others ignored.
    void setStatusBarStyle(const std::string& name);
    void resizeWebView();

    Platform::StatusBar* statusBar() const { return statusBar_.get(); }
    // Where resizeWebView put the web view last.
    Platform::Rect webViewFrame() const { return webViewFrame_; }
    // The band's colour while it shows, else nullopt.
    std::optional<Platform::Color> shownBandColor() const;

private:
    std::optional<Platform::JsonValue> settingForKey(const std::string& name) const;
    void setStyleForStatusBar(Platform::StatusBar::Style style);
    void initializeStatusBarBackgroundView();
    void setBackgroundAttached(bool attached);
    void paintBackground(std::optional<Platform::Color> color);
    void _backgroundColorByHexString(const std::string& text);
    void statusBarDidChangeFrame();
    void updateIsVisible(bool visible);
    void fireTappedEvent();

    std::unique_ptr<Platform::StatusBar> statusBar_;
    bool statusBarOverlaysWebView_ = true;
    bool uiviewControllerBasedStatusBarAppearance_ = true;
    bool statusBarVisible_ = true;
    bool scrollsToTop_ = false;
    std::optional<Platform::Color> statusBarBackgroundColor_;
    // The background view: its colour, and whether it is in the view tree.
    std::optional<Platform::Color> backgroundColor_;
    bool backgroundAttached_ = false;
    std::optional<std::string> eventsCallbackId_;
    Platform::Rect webViewFrame_;
    Platform::NotificationCenter::Observation viewWillAppear_;
};
