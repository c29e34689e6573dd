#include "TEVAppDelegate.hpp"

#include "Platform/BackgroundPool.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SandboxFolders.hpp"
#include "Platform/StagingNames.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVViewController.hpp"

TEVAppDelegate::TEVAppDelegate() = default;

TEVAppDelegate::~TEVAppDelegate() {
    // The host goes before the window that shows its view.
    viewController_.reset();
    window_.reset();
}

void TEVAppDelegate::setViewController(std::unique_ptr<TEVViewController> viewController) {
    viewController_ = std::move(viewController);
}

bool TEVAppDelegate::willFinishLaunching() {
    const std::string version =
        Platform::format("%d.%d.%d", kVersionMajor, kVersionMinor, kVersionPatch);
    Platform::log(
        Platform::format("Ostrel Tevara iOS platform version %s is starting.", version.c_str()));
    return true;
}

bool TEVAppDelegate::didFinishLaunching() {
    // Writes cut short by a crash of an earlier run left their staging files behind; they go
    // behind the first page, and the names this run stages meanwhile are spared.
    Platform::BackgroundPool::submit(
        [] { Platform::StagingNames::sweep(Platform::SandboxFolders::current()); });
    window_ =
        Platform::ViewFactory::current().createWindow(Platform::Application::shared().screenSize());
    if (!viewController_)
        viewController_ = std::make_unique<TEVViewController>();
    // Asking for the view loads it: configuration, engine, plugins and the start page.
    window_->setContentView(viewController_->view());
    viewController_->viewWillAppear();
    window_->makeKeyAndVisible();
    viewController_->viewDidAppear();
    return true;
}

bool TEVAppDelegate::openURL(const std::optional<Platform::URL>& url,
                             const Platform::OpenURLOptions& options) {
    if (!url)
        return false;
    Platform::JsonValue info = {{"url", url->absoluteString()}};
    if (options.sourceApplication)
        info["sourceApplication"] = *options.sourceApplication;
    if (options.annotation)
        info["annotation"] = *options.annotation;
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.post(TEVPluginHandleOpenURLNotification, nullptr, *url);
    center.post(TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                std::move(info));
    return true;
}
