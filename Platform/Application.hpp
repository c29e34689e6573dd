#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Json.hpp"
#include "Platform/URL.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Platform {

// Life-cycle notifications of the application, posted on the main thread without an object.
inline constexpr char ApplicationWillResignActiveNotification[] =
    "ApplicationWillResignActiveNotification";
inline constexpr char ApplicationDidEnterBackgroundNotification[] =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr char ApplicationWillEnterForegroundNotification[] =
    "ApplicationWillEnterForegroundNotification";
inline constexpr char ApplicationDidBecomeActiveNotification[] =
    "ApplicationDidBecomeActiveNotification";
inline constexpr char ApplicationWillTerminateNotification[] =
    "ApplicationWillTerminateNotification";
inline constexpr char ApplicationDidReceiveMemoryWarningNotification[] =
    "ApplicationDidReceiveMemoryWarningNotification";

struct OpenURLOptions {
    std::optional<std::string> sourceApplication;
    std::optional<JsonValue> annotation;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool willFinishLaunching() { return true; }
    virtual bool didFinishLaunching() = 0;
    // Another application (or the command line) asks this one to open a URL.
    virtual bool openURL(const std::optional<URL>& url, const OpenURLOptions& options) = 0;
};

// The running application: its delegate, the screen it fills, and the source of the life-cycle
// notifications. The windowing layer reports window and system changes here; tests call the
// same entry points. Main thread only.
class Application {
public:
    static Application& shared();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

    Size screenSize() const { return screenSize_; }
    void setScreenSize(Size size) { screenSize_ = size; }

    // Runs the delegate's two launch steps; answers false when either declines. The launch
    // hooks run between them, before the delegate finishes launching.
    bool launch();
    // A service that must start with the application, before any page exists (a push client
    // that may have been started by a click on its notification), adds a hook at program load.
    static void addLaunchHook(std::function<void()> hook);
    // Ends the run loop the application runs in (the runner installs how).
    void quit() const {
        if (quitHandler_)
            quitHandler_();
    }
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void willTerminate();
    void didReceiveMemoryWarning();

private:
    ApplicationDelegate* delegate_ = nullptr;
    Size screenSize_{1024, 768};
    std::function<void()> quitHandler_;
};

} // namespace Platform
