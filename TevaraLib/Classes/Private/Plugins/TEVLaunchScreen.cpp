/*
 * Binds the page's "show" and "hide" actions to one call on the view controller, with true or
 * false; without a controller they do nothing.
 */
#include "TEVLaunchScreen.hpp"

#include "TEVViewController.hpp"

TEVLaunchScreen::TEVLaunchScreen(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {
    registerAction("show", &TEVLaunchScreen::show);
    registerAction("hide", &TEVLaunchScreen::hide);
}

void TEVLaunchScreen::show(const TEVInvokedUrlCommand&) {
    if (TEVViewController* host = viewController())
        host->showLaunchScreen(true);
}

void TEVLaunchScreen::hide(const TEVInvokedUrlCommand&) {
    if (TEVViewController* host = viewController())
        host->showLaunchScreen(false);
}
