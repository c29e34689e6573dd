#pragma once

#include "Platform/BrowserSheet.hpp"
#include "TEVPlugin.hpp"

#include <memory>
#include <optional>
#include <string>

// Opens a web page in a browser sheet over the app (or loads it unseen) and tells the page when
// the sheet opened, when its first load ended and when the user closed it.
class SafariViewController : public TEVPlugin, private Platform::BrowserSheetDelegate {
public:
    explicit SafariViewController(TEVWebViewEngineProtocol* webViewEngine);
    ~SafariViewController() override;

    void dispose() override;

    void isAvailable(const TEVInvokedUrlCommand& command);
    void show(const TEVInvokedUrlCommand& command);
    void hide(const TEVInvokedUrlCommand& command);

private:
    void browserSheetDidCompleteInitialLoad(Platform::BrowserSheet& sheet, bool succeeded) override;
    void browserSheetDidFinish(Platform::BrowserSheet& sheet) override;
    void sendEvent(const char* event, bool keepCallback);
    // Lets the sheet go after the signal that reported on it has returned.
    void releaseSheetLater();

    std::unique_ptr<Platform::BrowserSheet> vc_;
    std::optional<std::string> callbackId_;
    bool animated_ = false;
};
