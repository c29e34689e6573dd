/*
 * Two notifications drive the relay: one brings a URL, the other reports a page load, and their
 * handlers share pageLoaded_ and the waiting url_. A URL that arrives before the first load is
 * stored and sent when that load is reported; later ones go straight to the page as a script
 * through the command delegate.
 */
#include "TEVHandleOpenURL.hpp"

#include "TEVCommandDelegate.hpp"
#include "TEVPluginNotifications.hpp"

void TEVHandleOpenURL::pluginInitialize() {
    auto& center = Platform::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(TEVPluginHandleOpenURLNotification,
                                               [this](const Platform::Notification& notification) {
                                                   applicationLaunchedWithUrl(notification);
                                               }));
    observations_.push_back(center.addObserver(TEVPageDidLoadNotification,
                                               [this](const Platform::Notification& notification) {
                                                   applicationPageDidLoad(notification);
                                               }));
}

void TEVHandleOpenURL::applicationLaunchedWithUrl(const Platform::Notification& notification) {
    // The pointer form of any_cast gives null instead of throwing, so a notification whose object
    // is not a URL is ignored.
    if (const auto* url = std::any_cast<Platform::URL>(&notification.object))
        processOpenUrl(*url, pageLoaded_);
}

void TEVHandleOpenURL::applicationPageDidLoad(const Platform::Notification&) {
    // Stays true for good: a URL that comes during a later page load is delivered at once, not
    // kept.
    pageLoaded_ = true;
    if (url_) {
        deliver(*url_);
        // Emptied so that the next page load does not send the same URL again.
        url_.reset();
    }
}

void TEVHandleOpenURL::processOpenUrl(const Platform::URL& url, bool pageLoaded) {
    if (pageLoaded)
        deliver(url);
    else
        url_ = url;
}

void TEVHandleOpenURL::deliver(const Platform::URL& url) {
    if (const auto delegate = commandDelegate())
        delegate->evalJs(handleOpenURLScript(url.absoluteString()));
}
