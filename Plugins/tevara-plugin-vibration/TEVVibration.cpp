/*
 * Offers the page one command, "vibrate", which ignores its arguments and triggers a single
 * vibration.
 */
#include "TEVVibration.hpp"

#include "Platform/Haptics.hpp"

TEVVibration::TEVVibration(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("vibrate", &TEVVibration::vibrate);
}

void TEVVibration::vibrate(const TEVInvokedUrlCommand&) {
    Platform::Haptics::vibrateOnce();
}
