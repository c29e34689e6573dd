#pragma once

#include "Platform/NotificationCenter.hpp"
#include "Platform/Text.hpp"
#include "Platform/URLRequest.hpp"
#include "Platform/View.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TEVAppDelegate;
class TEVCommandDelegate;
class TEVInvokedUrlCommand;
class TEVViewController;
class TEVWebViewEngineProtocol;

// Base of every native service the page can call. The host owns each plugin; the plugin's links
// back to the host, the engine and the command delegate are non-owning, and dispose() clears
// them and the plugin's subscriptions.
// Page actions are member functions registered by name in the action table.
class TEVPlugin : public std::enable_shared_from_this<TEVPlugin> {
public:
    using Action = std::function<void(const TEVInvokedUrlCommand&)>;

    explicit TEVPlugin(TEVWebViewEngineProtocol* webViewEngine);
    virtual ~TEVPlugin();
    TEVPlugin(const TEVPlugin&) = delete;
    TEVPlugin& operator=(const TEVPlugin&) = delete;

    // Called once after the host registered the plugin and set its links.
    virtual void pluginInitialize() {}
    virtual void dispose();

    // Hooks routed from notifications; the base does nothing.
    virtual void onAppTerminate() {}
    virtual void onMemoryWarning() {}
    virtual void onReset() {}
    virtual void handleOpenURL(const Platform::Notification&) {}
    virtual void handleOpenURLWithApplicationSourceAndAnnotation(const Platform::Notification&) {}

    // Optional hooks; nullopt / false means "no opinion" and lets the caller go on.
    virtual std::optional<bool> shouldOverrideLoadWithRequest(const Platform::URLRequest&,
                                                              Platform::NavigationType) {
        return std::nullopt;
    }
    virtual bool overrideSchemeTask(Platform::SchemeTask&) { return false; }
    virtual void stopSchemeTask(Platform::SchemeTask&) {}

    // The action registered under `name`, or nullptr.
    const Action* actionNamed(std::string_view name) const;

    // The name this plugin's class is known by in the class table (the class table sets it;
    // otherwise the C++ class name).
    std::string className() const;
    void setClassName(std::string name) { className_ = std::move(name); }

    bool hasPendingOperation() const { return hasPendingOperation_; }
    void setHasPendingOperation(bool pending) { hasPendingOperation_ = pending; }

    TEVWebViewEngineProtocol* webViewEngine() const { return webViewEngine_; }
    TEVViewController* viewController() const { return viewController_; }
    void setViewController(TEVViewController* viewController) { viewController_ = viewController; }
    // Empty once the host has gone; safe to call from any thread.
    std::shared_ptr<TEVCommandDelegate> commandDelegate() const { return commandDelegate_.lock(); }
    void setCommandDelegate(std::weak_ptr<TEVCommandDelegate> delegate) {
        commandDelegate_ = std::move(delegate);
    }
    Platform::View* webView() const;
    TEVAppDelegate* appDelegate() const;

    // Resources in the package folder "<class name>.bundle": the translation of `key` from its
    // Localizable.strings for the user's languages (the key itself when there is none), and the
    // path of an image.
    std::string pluginLocalizedString(std::string_view key) const;
    std::optional<std::filesystem::path> pluginImageResource(std::string_view name) const;

protected:
    template <class PluginClass>
    void registerAction(std::string name,
                        void (PluginClass::*method)(const TEVInvokedUrlCommand&)) {
        auto* self = static_cast<PluginClass*>(this);
        actions_.insert_or_assign(
            std::move(name),
            [self, method](const TEVInvokedUrlCommand& command) { (self->*method)(command); });
    }
    // An action that runs the work its own way, for instance in order on a queue of the plugin.
    void registerActionFunction(std::string name, Action action) {
        actions_.insert_or_assign(std::move(name), std::move(action));
    }

private:
    std::atomic<bool> hasPendingOperation_{false};
    TEVWebViewEngineProtocol* webViewEngine_;
    TEVViewController* viewController_ = nullptr;
    std::weak_ptr<TEVCommandDelegate> commandDelegate_;
    std::string className_;
    std::unordered_map<std::string, Action, Platform::StringHash, std::equal_to<>> actions_;
    std::vector<Platform::NotificationCenter::Observation> observations_;
};
