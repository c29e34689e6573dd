#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Platform/URL.hpp"
#include "TEVPlugin.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Relays URLs that opened the application to the page's global function handleOpenURL, once
// the first page has loaded. At most one URL waits; a newer one replaces it. Main thread only.
class TEVHandleOpenURL : public TEVPlugin {
public:
    explicit TEVHandleOpenURL(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {}

    void pluginInitialize() override;

    void applicationLaunchedWithUrl(const Platform::Notification& notification);
    void applicationPageDidLoad(const Platform::Notification& notification);

    // Delivers the URL now when a page has loaded; otherwise it waits for the first load.
    void processOpenUrl(const Platform::URL& url, bool pageLoaded);

    // The page script that calls handleOpenURL with the text once deviceready has fired (at
    // once when it already has). The text is a JSON string literal in it, so any text gives a
    // well-formed script that passes it unchanged.
    static std::string handleOpenURLScript(std::string_view urlText);

    bool pageLoaded() const { return pageLoaded_; }
    const std::optional<Platform::URL>& url() const { return url_; }

private:
    void deliver(const Platform::URL& url);

    bool pageLoaded_ = false;
    std::optional<Platform::URL> url_;
    std::vector<Platform::NotificationCenter::Observation> observations_;
};
