/*
 * Drives the app's launch through its delegate and turns life-cycle calls into notifications on
 * the default center. Launch hooks are gathered in one list beforehand and run between the
 * delegate's two launch steps, so they must be added before launch() is called to take part.
 */
#include "Application.hpp"

#include "Platform/NotificationCenter.hpp"

#include <vector>

namespace Platform {

namespace {
void postLifeCycle(const char* name) {
    NotificationCenter::defaultCenter().post(name);
}

std::vector<std::function<void()>>& launchHooks() {
    // Made on first use, so hooks can be added even while other static objects are being
    // initialised.
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

void Application::addLaunchHook(std::function<void()> hook) {
    launchHooks().push_back(std::move(hook));
}

Application& Application::shared() {
    static Application application;
    return application;
}

bool Application::launch() {
    // Without a delegate, or when it declines, no hook runs and the launch answers false.
    if (!delegate_ || !delegate_->willFinishLaunching())
        return false;
    for (const auto& hook : launchHooks())
        hook();
    return delegate_->didFinishLaunching();
}

void Application::willResignActive() {
    postLifeCycle(ApplicationWillResignActiveNotification);
}
void Application::didEnterBackground() {
    postLifeCycle(ApplicationDidEnterBackgroundNotification);
}
void Application::willEnterForeground() {
    postLifeCycle(ApplicationWillEnterForegroundNotification);
}
void Application::didBecomeActive() {
    postLifeCycle(ApplicationDidBecomeActiveNotification);
}
void Application::willTerminate() {
    postLifeCycle(ApplicationWillTerminateNotification);
}
void Application::didReceiveMemoryWarning() {
    postLifeCycle(ApplicationDidReceiveMemoryWarningNotification);
}

} // namespace Platform
