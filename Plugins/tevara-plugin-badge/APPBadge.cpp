/*
 * Serves two separate pieces of state to the page: the launcher entry's count and a configuration
 * value in the user defaults. Commands that touch the count are posted to the main loop and
 * answered from there, while a configuration is written at once and read in the background. Queued
 * count work holds the plugin weakly, so it does nothing once the plugin is gone.
 */
#include "APPBadge.hpp"

#include "BadgeNumber.hpp"
#include "Platform/LauncherEntry.hpp"
#include "Platform/MainLoop.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"

APPBadge::APPBadge(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    registerAction("load", &APPBadge::load);
    registerAction("save", &APPBadge::save);
    registerAction("clear", &APPBadge::clear);
    registerAction("set", &APPBadge::set);
    registerAction("get", &APPBadge::get);
    registerAction("check", &APPBadge::check);
    registerAction("request", &APPBadge::request);
}

void APPBadge::pluginInitialize() {
    Platform::LauncherEntry::shared();
}

void APPBadge::load(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // The settings are resolved here, so the job uses neither the plugin nor a later setSettings.
    // It holds a plain pointer, which must stay valid until the job has run.
    auto* settings = &this->settings();
    delegate->runInBackground([delegate, settings, callbackId = command.callbackId()] {
        const auto stored = settings->objectForKey(configKey);
        delegate->sendPluginResult(TEVPluginResult(TEVCommandStatus_OK, stored), callbackId);
    });
}

void APPBadge::save(const TEVInvokedUrlCommand& command) {
    // Never answered: the page does not wait for it, so it is kept before the next command
    // runs, where a load finds it. The settings write the file behind the caller.
    settings().setObject(configKey, command.argumentAtIndex(0));
}

void APPBadge::clear(const TEVInvokedUrlCommand& command) {
    // Clearing is setting zero, so the page receives 0 as its answer.
    setBadgeLater(0, command.callbackId());
}

void APPBadge::set(const TEVInvokedUrlCommand& command) {
    // Read now, as the command arrives.
    setBadgeLater(badgeNumberFrom(command.argumentAtIndex(0)), command.callbackId());
}

void APPBadge::get(const TEVInvokedUrlCommand& command) {
    // The count is read when the task runs, not when the command arrives, so changes made in
    // between show up in the answer.
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    Platform::MainLoop::post([weakSelf, callbackId = command.callbackId()] {
        if (const auto self = std::static_pointer_cast<APPBadge>(weakSelf.lock()))
            self->sendPluginResultAsLong(Platform::LauncherEntry::shared().count(), callbackId);
    });
}

void APPBadge::check(const TEVInvokedUrlCommand& command) {
    sendPluginResultAsBool(true, command.callbackId());
}

void APPBadge::request(const TEVInvokedUrlCommand& command) {
    sendPluginResultAsBool(true, command.callbackId());
}

// Chosen on each call, so passing null to setSettings goes back to the standard defaults.
Platform::UserDefaults& APPBadge::settings() const {
    return settings_ ? *settings_ : Platform::UserDefaults::standard();
}

void APPBadge::setBadgeLater(std::int64_t number, const std::optional<std::string>& callbackId) {
    // If the plugin is destroyed before the task runs, the count stays as it was and the callback
    // gets no answer.
    std::weak_ptr<TEVPlugin> weakSelf = weak_from_this();
    Platform::MainLoop::post([weakSelf, number, callbackId] {
        if (const auto self = std::static_pointer_cast<APPBadge>(weakSelf.lock())) {
            Platform::LauncherEntry::shared().setCount(number);
            // Answers with the number asked for, without reading it back from the launcher entry:
            // a set of 5 calls setCount(5) and then sends 5.
            self->sendPluginResultAsLong(number, callbackId);
        }
    });
}

void APPBadge::sendPluginResultAsBool(bool value, const std::optional<std::string>& callbackId) {
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(TEVPluginResult::messageAsBool(TEVCommandStatus_OK, value),
                                   callbackId);
}

// A double holds whole numbers exactly up to 2^53 (9007199254740992); a larger count may be
// rounded on its way to the page.
void APPBadge::sendPluginResultAsLong(std::int64_t value,
                                      const std::optional<std::string>& callbackId) {
    // Counts go to the page as numbers made from doubles, as they always have.
    if (const auto delegate = commandDelegate())
        delegate->sendPluginResult(
            TEVPluginResult::messageAsDouble(TEVCommandStatus_OK, static_cast<double>(value)),
            callbackId);
}
