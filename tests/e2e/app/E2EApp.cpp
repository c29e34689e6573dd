// The tevara command with the end-to-end tests' stand-ins: the echo plugin, the sheet plugin,
// dialogs answered from TEVARA_E2E_DIALOG_ANSWERS, URLs for other applications written to the log
// instead of opened, the schemes listed in TEVARA_E2E_URL_HANDLERS ("tel,mailto") as the only ones
// with an installed handler, a URL from TEVARA_E2E_OPEN_URL_AFTER_LOAD opened once the first page
// has loaded, a network the page changes (TEVARA_E2E_NETWORK, E2ENetworkPlugin.hpp), and, with
// TEVARA_E2E_REPORT_PAGE set, a report of what a page without a bridge of its own shows
// (reportFirstPage), an on-screen keyboard of TEVARA_E2E_KEYBOARD_HEIGHT pixels, the camera's
// test pattern (TEVARA_E2E_CAMERA=test; "none": no camera), the camera helper plugin, a file
// chooser answered from TEVARA_E2E_PICK ("<path>|cancel|..."), the desktop's file dialog,
// document opener and mail composer (E2EDesktopStandIns.hpp), a browser that follows http
// links (TEVARA_E2E_BROWSER=follow, E2EBrowser.hpp) and a keyring in a file
// (TEVARA_E2E_KEYRING, E2EKeyring.hpp).
#include "E2EBrowser.hpp"
#include "E2ECameraPlugin.hpp"
#include "E2EDesktopStandIns.hpp"
#include "E2EEchoPlugin.hpp"
#include "E2EKeyring.hpp"
#include "E2ENetworkPlugin.hpp"
#include "E2ESheetPlugin.hpp"
#include "Platform/Application.hpp"
#include "Platform/GstCameraCapture.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/OnScreenKeyboard.hpp"
#include "Platform/URLLauncher.hpp"
#include "ScriptedDialogPresenter.hpp"
#include "ScriptedMediaPicker.hpp"
#include "TEVAppDelegate.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVPluginNotifications.hpp"
#include "TEVViewController.hpp"
#include "TEVWebViewEngineProtocol.hpp"
#include "TevaraCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A second after the first page has loaded (the launch view's fade has ended by then), logs the
// page's text, whether the web view shows and the launch view's opacity, then "E2E DONE".
Platform::NotificationCenter::Observation reportFirstPage() {
    auto reported = std::make_shared<bool>(false);
    return Platform::NotificationCenter::defaultCenter().addObserver(
        TEVPageDidLoadNotification, [reported](const Platform::Notification&) {
            if (std::exchange(*reported, true))
                return;
            Platform::MainLoop::postDelayed(std::chrono::seconds(1), [] {
                auto* delegate =
                    dynamic_cast<TEVAppDelegate*>(Platform::Application::shared().delegate());
                TEVViewController* host = delegate ? delegate->viewController() : nullptr;
                if (!host || !host->webViewEngine())
                    return;
                host->webViewEngine()->evaluateJavaScript(
                    "document.body ? document.body.innerText : ''",
                    [host](std::optional<Platform::JsonValue> text, std::optional<std::string>) {
                        Platform::log("E2E page text: " +
                                      (text && text->is_string() ? text->get<std::string>() : ""));
                        Platform::log(Platform::format("E2E web view hidden: %d",
                                                       host->webView()->isHidden() ? 1 : 0));
                        Platform::log(Platform::format("E2E launch view alpha: %.2f",
                                                       host->launchView()->alpha()));
                        Platform::log("E2E DONE");
                    });
            });
        });
}

// A machine without a camera, whatever is plugged in.
class NoCamera : public Platform::CameraCapture {
public:
    bool isAvailable() override { return false; }
    void requestAccess(AccessCompletion completion) override { completion(false); }
    bool isAccessAuthorized() override { return false; }
    void present(Platform::CameraDirection, Completion completion) override {
        Platform::MainLoop::post([completion] { completion(std::nullopt); });
    }
    void presentVideo(Platform::CameraDirection, const std::filesystem::path&,
                      MovieCompletion completion) override {
        Platform::MainLoop::post([completion] { completion(std::nullopt); });
    }
    void dismiss() override {}
};

} // namespace

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<E2EEchoPlugin>("E2EEchoPlugin");
    TEVClassRegistry::shared().addPlugin<E2ENetworkPlugin>("E2ENetworkPlugin");
    TEVClassRegistry::shared().addPlugin<E2ESheetPlugin>("E2ESheetPlugin");
    TEVClassRegistry::shared().addPlugin<E2ECameraPlugin>("E2ECameraPlugin");
    if (const char* camera = std::getenv("TEVARA_E2E_CAMERA")) {
        if (std::string(camera) == "test")
            Platform::CameraCapture::setCurrent(std::make_shared<Platform::GstCameraCapture>(
                Platform::GstCameraCapture::Source::TestPattern));
        else
            Platform::CameraCapture::setCurrent(std::make_shared<NoCamera>());
    }
    if (const char* choices = std::getenv("TEVARA_E2E_PICK"))
        Platform::MediaPicker::setCurrent(
            std::make_shared<ScriptedMediaPicker>(ScriptedMediaPicker::parseChoices(choices)));
    if (const char* network = std::getenv("TEVARA_E2E_NETWORK")) {
        const auto state = E2ENetworkState::parse(network);
        if (!state) {
            std::fprintf(stderr, "TEVARA_E2E_NETWORK is not <flags>[:<technology>]: %s\n", network);
            return 2;
        }
        state->install();
    }
    if (const char* answers = std::getenv("TEVARA_E2E_DIALOG_ANSWERS"))
        Platform::DialogPresenter::setCurrent(std::make_shared<ScriptedDialogPresenter>(
            ScriptedDialogPresenter::parseAnswers(answers)));
    if (const char* height = std::getenv("TEVARA_E2E_KEYBOARD_HEIGHT"))
        Platform::OnScreenKeyboard::setHeightSource(
            [value = std::strtod(height, nullptr)] { return value; });
    installDesktopStandIns();
    const char* browser = std::getenv("TEVARA_E2E_BROWSER");
    const bool browserFollows = browser && std::string_view(browser) == "follow";
    Platform::URLLauncher::setOpener([browserFollows](const Platform::URL& url) {
        if (browserFollows && url.scheme() == "http")
            e2eBrowserOpen(url);
        else
            Platform::log("E2E launcher opened " + url.absoluteString());
    });
    if (const char* keyring = std::getenv("TEVARA_E2E_KEYRING"))
        Platform::SecretStore::setCurrent(std::make_shared<E2EKeyring>(keyring));

    if (const char* handled = std::getenv("TEVARA_E2E_URL_HANDLERS"))
        Platform::URLLauncher::setHandlerQuery(
            [list = "," + std::string(handled) + ","](std::string_view scheme) {
                return list.find("," + std::string(scheme) + ",") != std::string::npos;
            });

    Platform::NotificationCenter::Observation openAfterLoad;
    if (const char* url = std::getenv("TEVARA_E2E_OPEN_URL_AFTER_LOAD")) {
        openAfterLoad = Platform::NotificationCenter::defaultCenter().addObserver(
            TEVPageDidLoadNotification,
            [&openAfterLoad, text = std::string(url)](const Platform::Notification&) {
                Platform::MainLoop::postDelayed(std::chrono::milliseconds(300), [text] {
                    if (auto* delegate = Platform::Application::shared().delegate())
                        delegate->openURL(Platform::URL::parse(text), {});
                });
                openAfterLoad.cancel();
            });
    }

    Platform::NotificationCenter::Observation pageReport;
    if (std::getenv("TEVARA_E2E_REPORT_PAGE"))
        pageReport = reportFirstPage();

    return runTevaraCommandLine(argc, argv);
}
