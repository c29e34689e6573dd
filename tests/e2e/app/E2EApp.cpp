// The tevara command with the end-to-end tests' stand-ins: the echo plugin, dialogs answered
// from TEVARA_E2E_DIALOG_ANSWERS, URLs for other applications written to the log instead of
// opened, a URL from TEVARA_E2E_OPEN_URL_AFTER_LOAD opened once the first page has loaded, and
// a network the page changes (TEVARA_E2E_NETWORK, E2ENetworkPlugin.hpp).
#include "E2EEchoPlugin.hpp"
#include "E2ENetworkPlugin.hpp"
#include "Platform/Application.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainLoop.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/URLLauncher.hpp"
#include "ScriptedDialogPresenter.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVPluginNotifications.hpp"
#include "TevaraCommand.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    TEVClassRegistry::shared().addPlugin<E2EEchoPlugin>("E2EEchoPlugin");
    TEVClassRegistry::shared().addPlugin<E2ENetworkPlugin>("E2ENetworkPlugin");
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
    Platform::URLLauncher::setOpener([](const Platform::URL& url) {
        Platform::log("E2E launcher opened " + url.absoluteString());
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

    return runTevaraCommandLine(argc, argv);
}
