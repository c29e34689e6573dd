/*
 * Fills a TEVClassRegistry with the application's plugin classes and its web view engine, each
 * under a string name. The type fixes which class is meant and the string is the name it is
 * registered by; the compiler does not compare the two, so a misspelt string still builds.
 */
#include "ApplicationClasses.hpp"

#include "APPBadge.hpp"
#include "APPEmailComposer.hpp"
#include "AppAvailability.hpp"
#include "CFCallNumber.hpp"
#include "FileOpener2.hpp"
#include "FilePicker.hpp"
#include "GooglePlus.hpp"
#include "OneSignalPush.hpp"
#include "QuarraKeyboard.hpp"
#include "SafariViewController.hpp"
#include "SignInWithApple.hpp"
#include "TEVCamera.hpp"
#include "TEVClassRegistry.hpp"
#include "TEVConnection.hpp"
#include "TEVDevice.hpp"
#include "TEVFile.hpp"
#include "TEVFileTransfer.hpp"
#include "TEVMarket.hpp"
#include "TEVStatusBar.hpp"
#include "TEVVibration.hpp"
#include "TEVWKWebViewEngine.hpp"
#include "TevaraHttpPlugin.hpp"
#include "Toast.hpp"

void registerApplicationClasses(TEVClassRegistry& registry) {
    // The config.xml that AppTemplate writes names its plugins by these same strings in
    // "ios-package", TEVDevice for instance. Change a string here and the template has to follow.
    registry.addPlugin<TEVDevice>("TEVDevice");
    registry.addPlugin<TEVConnection>("TEVConnection");
    registry.addPlugin<TEVFile>("TEVFile");
    registry.addPlugin<QuarraKeyboard>("QuarraKeyboard");
    registry.addPlugin<Toast>("Toast");
    registry.addPlugin<TEVStatusBar>("TEVStatusBar");
    registry.addPlugin<APPBadge>("APPBadge");
    registry.addPlugin<TEVVibration>("TEVVibration");
    registry.addPlugin<CFCallNumber>("CFCallNumber");
    registry.addPlugin<AppAvailability>("AppAvailability");
    registry.addPlugin<TEVMarket>("TEVMarket");
    registry.addPlugin<SafariViewController>("SafariViewController");
    registry.addPlugin<TEVCamera>("TEVCamera");
    registry.addPlugin<SignInWithApple>("SignInWithApple");
    registry.addPlugin<FilePicker>("FilePicker");
    registry.addPlugin<FileOpener2>("FileOpener2");
    registry.addPlugin<APPEmailComposer>("APPEmailComposer");
    registry.addPlugin<GooglePlus>("GooglePlus");
    registry.addPlugin<OneSignalPush>("OneSignalPush");
    // The engine goes in through addEngine, not addPlugin, as it is the class that carries the web
    // view.
    registry.addEngine<TEVWKWebViewEngine>("TEVWKWebViewEngine");
    registry.addPlugin<TEVFileTransfer>("TEVFileTransfer");
    registry.addPlugin<TevaraHttpPlugin>("TevaraHttpPlugin");
}
