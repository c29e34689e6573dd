/*
 * Turns focus changes in the web view into keyboard events for the page. pluginInitialize starts
 * an observer whose callback goes through textInputFocusChanged to keyboardWillShow or
 * keyboardWillHide, which run their scripts through the command delegate. The observer also serves
 * close, and it lives until dispose.
 */
#include "QuarraKeyboard.hpp"

#include "KeyboardEventScripts.hpp"
#include "Platform/BoolValue.hpp"
#include "Platform/Log.hpp"
#include "Platform/OnScreenKeyboard.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"

#include <optional>

namespace {

// The setting commands change nothing without a first argument, or with null.
std::optional<bool> settingArgument(const TEVInvokedUrlCommand& command) {
    const Platform::JsonValue value = command.argumentAtIndex(0);
    if (value.is_null())
        return std::nullopt;
    return Platform::boolValue(value);
}

} // namespace

QuarraKeyboard::QuarraKeyboard(TEVWebViewEngineProtocol* webViewEngine)
    : TEVPlugin(webViewEngine) {
    registerAction("hideKeyboardAccessoryBar", &QuarraKeyboard::hideKeyboardAccessoryBar);
    registerAction("disableScroll", &QuarraKeyboard::disableScroll);
    registerAction("close", &QuarraKeyboard::close);
    registerAction("show", &QuarraKeyboard::show);
}

void QuarraKeyboard::pluginInitialize() {
    setHideKeyboardAccessoryBar(true);
    setDisableScroll(false);
    // Without a web view there is no observer: no events are sent and close does nothing. The
    // callback captures this, so the observer must not outlive the plugin.
    if (Platform::View* view = webView())
        textInputFocus_ = Platform::TextInputFocus::observe(
            *view, [this](bool editing) { textInputFocusChanged(editing); });
}

void QuarraKeyboard::dispose() {
    // The observer goes first, so no focus change reaches a plugin that the base class has begun
    // to tear down.
    textInputFocus_.reset();
    TEVPlugin::dispose();
}

void QuarraKeyboard::hideKeyboardAccessoryBar(const TEVInvokedUrlCommand& command) {
    if (const auto hide = settingArgument(command))
        setHideKeyboardAccessoryBar(*hide);
}

void QuarraKeyboard::disableScroll(const TEVInvokedUrlCommand& command) {
    if (const auto disable = settingArgument(command))
        setDisableScroll(*disable);
}

void QuarraKeyboard::close(const TEVInvokedUrlCommand&) {
    // Only the focus is ended here; the hide events follow when the observer reports that editing
    // stopped.
    if (textInputFocus_)
        textInputFocus_->endEditing();
}

void QuarraKeyboard::show(const TEVInvokedUrlCommand&) {
    Platform::log("Showing keyboard not supported in iOS due to platform limitations.");
}

void QuarraKeyboard::setHideKeyboardAccessoryBar(bool hide) {
    hideKeyboardAccessoryBar_ = hide;
}

void QuarraKeyboard::setDisableScroll(bool disable) {
    disableScroll_ = disable;
}

void QuarraKeyboard::textInputFocusChanged(bool editing) {
    // The height is read at the moment focus arrives, and later changes of height send no event
    // from here.
    if (editing)
        keyboardWillShow(Platform::OnScreenKeyboard::height());
    else
        keyboardWillHide();
}

void QuarraKeyboard::keyboardWillShow(double height) {
    // The scripts run in array order, so the visibility flag is set before either event fires.
    // Without a delegate the event is dropped.
    if (const auto delegate = commandDelegate())
        for (const std::string& script : KeyboardEventScripts::willShow(height))
            delegate->evalJs(script);
}

void QuarraKeyboard::keyboardWillHide() {
    if (const auto delegate = commandDelegate())
        for (const std::string& script : KeyboardEventScripts::willHide())
            delegate->evalJs(script);
}
