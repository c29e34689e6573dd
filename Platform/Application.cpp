#include "Application.hpp"

#include "Platform/NotificationCenter.hpp"

namespace Platform {

namespace {
void postLifeCycle(const char* name) {
    NotificationCenter::defaultCenter().post(name);
}
} // namespace

Application& Application::shared() {
    static Application application;
    return application;
}

bool Application::launch() {
    return delegate_ && delegate_->willFinishLaunching() && delegate_->didFinishLaunching();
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
