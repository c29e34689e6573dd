/*
 * Connects a plugin to its host: the constructor subscribes to application and framework
 * notifications and forwards each to a virtual hook, and dispose() drops the subscriptions and the
 * links back. The remaining methods look up actions, names and host objects, answering nullptr
 * where there is none.
 */
#include "TEVPlugin.hpp"

#include "Platform/Application.hpp"
#include "TEVAppDelegate.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <cxxabi.h>
#include <typeinfo>

namespace {

// The demangler allocates its result with malloc, so it is copied and then released with free,
// which accepts the null of a failed call. On failure the mangled name is returned.
std::string demangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

} // namespace

TEVPlugin::TEVPlugin(TEVWebViewEngineProtocol* webViewEngine) : webViewEngine_(webViewEngine) {
    auto& center = Platform::NotificationCenter::defaultCenter();
    auto route = [this, &center](const char* name, auto hook, const void* sender = nullptr) {
        // The handler captures a bare this, so the subscription must not outlive the plugin.
        observations_.push_back(center.addObserver(
            name,
            [this, hook](const Platform::Notification& notification) { hook(*this, notification); },
            sender));
    };
    route(Platform::ApplicationWillTerminateNotification,
          [](TEVPlugin& plugin, const Platform::Notification&) { plugin.onAppTerminate(); });
    route(Platform::ApplicationDidReceiveMemoryWarningNotification,
          [](TEVPlugin& plugin, const Platform::Notification&) { plugin.onMemoryWarning(); });
    route(TEVPluginHandleOpenURLNotification,
          [](TEVPlugin& plugin, const Platform::Notification& n) { plugin.handleOpenURL(n); });
    route(TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification,
          [](TEVPlugin& plugin, const Platform::Notification& n) {
              plugin.handleOpenURLWithApplicationSourceAndAnnotation(n);
          });
    // Resets are heard only from the web view this plugin serves (any, while there is none).
    route(
        TEVPluginResetNotification,
        [](TEVPlugin& plugin, const Platform::Notification&) { plugin.onReset(); }, webView());
}

TEVPlugin::~TEVPlugin() = default;

void TEVPlugin::dispose() {
    observations_.clear();
    viewController_ = nullptr;
    webViewEngine_ = nullptr;
    commandDelegate_.reset();
}

// typeid on a polymorphic object gives the most derived class, so a subclass reports its own name.
std::string TEVPlugin::className() const {
    return className_.empty() ? demangledName(typeid(*this)) : className_;
}

// The pointer leads into the action table; registering the same name again replaces the function
// it points to.
const TEVPlugin::Action* TEVPlugin::actionNamed(std::string_view name) const {
    auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : &found->second;
}

Platform::View* TEVPlugin::webView() const {
    return webViewEngine_ ? webViewEngine_->engineWebView() : nullptr;
}

// The cast yields nullptr when the application's delegate is of another type.
TEVAppDelegate* TEVPlugin::appDelegate() const {
    return dynamic_cast<TEVAppDelegate*>(Platform::Application::shared().delegate());
}
