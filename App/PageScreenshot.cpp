/*
 * Waits for the first page to become ready, saves a picture of it and quits the application,
 * whether or not the saving worked. The first page-load notification starts a chain of main-loop
 * callbacks: waitForDeviceReady probes the page by script until deviceready has fired or the
 * deadline passes, then save takes the picture. One shared Screenshot travels through the chain.
 * Dropping the returned observation ends the chain, because every later step first checks whether
 * it is still wanted.
 */
#include "PageScreenshot.hpp"

#include "Platform/Application.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/WebView.hpp"
#include "Platform/WindowSnapshot.hpp"
#include "TEVAppDelegate.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"

#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 100ms;
constexpr auto kReadyLimit = 10s;
constexpr auto kSettleTime = 1s;

// True once the page's deviceready has fired. The first call adds the listener; the bridge
// script calls one added after the event at once.
constexpr char kDeviceReadyProbe[] = "(function () {"
                                     " if (!('tevaraScreenshotReady' in window)) {"
                                     "  window.tevaraScreenshotReady = false;"
                                     "  document.addEventListener('deviceready', function () {"
                                     "   window.tevaraScreenshotReady = true; });"
                                     " }"
                                     " return window.tevaraScreenshotReady === true;"
                                     "})()";

// The delegate is held by reference and must outlive the observation. Pending callbacks check
// `wanted` before they reach for it, so they may still sit in the main loop after the observation
// is gone.
struct Screenshot {
    const TEVAppDelegate& delegate;
    std::filesystem::path file;
    std::chrono::steady_clock::time_point readyDeadline;
    // Cleared when the observation that started the wait is dropped.
    std::weak_ptr<const void> wanted;
};

void save(const std::shared_ptr<Screenshot>& shot) {
    TEVViewController* host = shot->delegate.viewController();
    auto* webView = host ? dynamic_cast<Platform::WebView*>(host->webView()) : nullptr;
    const std::string file = shot->file.string();
    if (!webView) {
        Platform::log("Could not save a screenshot of the page to " + file);
        Platform::Application::shared().quit();
        return;
    }
    // Holds the file name by value because it may be called after save has returned. It is passed
    // to at most two savers, and the second is asked only when the first declines.
    auto finish = [file](bool saved) {
        Platform::log(saved ? "Saved a screenshot of the page to " + file
                            : "Could not save a screenshot of the page to " + file);
        Platform::Application::shared().quit();
    };
    // The window shows what lies over the page too: the title bar, a toast.
    if (Platform::saveWindowSnapshot(*host->webView(), shot->file, finish))
        return;
    webView->saveSnapshot(shot->file, finish);
}

void waitForDeviceReady(const std::shared_ptr<Screenshot>& shot) {
    if (shot->wanted.expired())
        return;
    TEVViewController* host = shot->delegate.viewController();
    TEVWebViewEngineProtocol* engine = host ? host->webViewEngine() : nullptr;
    // Without an engine no script can be asked, so save runs at once; with no web view either, it
    // logs the failure and quits.
    if (!engine) {
        save(shot);
        return;
    }
    engine->evaluateJavaScript(kDeviceReadyProbe, [shot](std::optional<Platform::JsonValue> ready,
                                                         std::optional<std::string>) {
        // The script's answer arrives later, so the observation may have been dropped in the
        // meantime.
        if (shot->wanted.expired())
            return;
        // A failed script gives no value and counts as not ready yet, so it is tried again until
        // the deadline.
        if (ready && *ready == true) {
            // deviceready is when the page starts its own work, so it gets a second more to draw.
            // On a timeout the picture is taken without this pause.
            Platform::MainLoop::postDelayed(kSettleTime, [shot] {
                if (!shot->wanted.expired())
                    save(shot);
            });
        } else if (std::chrono::steady_clock::now() >= shot->readyDeadline) {
            Platform::log("The page's deviceready did not come; saving the page as it is.");
            save(shot);
        } else {
            // The next probe is scheduled only after this one has answered, so probes never
            // overlap; the 10 s limit is likewise tested on an answer, not by a timer of its own.
            Platform::MainLoop::postDelayed(kPollInterval, [shot] { waitForDeviceReady(shot); });
        }
    });
}

} // namespace

Platform::NotificationCenter::Observation saveScreenshotOnceSettled(const TEVAppDelegate& delegate,
                                                                    std::filesystem::path file) {
    // The observer's closure holds the owning pointer and a Screenshot just a weak one. When the
    // observation goes, the closure goes with it and the weak pointer expires.
    auto wanted = std::make_shared<bool>(true);
    auto started = std::make_shared<bool>(false);
    return Platform::NotificationCenter::defaultCenter().addObserver(
        TEVPageDidLoadNotification,
        [&delegate, file = std::move(file), wanted, started](const Platform::Notification&) {
            // Later page loads, such as a navigation, must not start a second chain. The flag sits
            // behind a pointer because the closure's captures are const when it is called.
            if (std::exchange(*started, true))
                return;
            waitForDeviceReady(std::make_shared<Screenshot>(
                Screenshot{delegate, file, std::chrono::steady_clock::now() + kReadyLimit,
                           std::weak_ptr<const void>(wanted)}));
        });
}
