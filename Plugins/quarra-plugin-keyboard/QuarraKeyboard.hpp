#pragma once

#include "Platform/TextInputFocus.hpp"
#include "TEVPlugin.hpp"

#include <memory>

// Tells the page when the on-screen keyboard comes and goes, with its height, as the window
// events "native.keyboardshow" / "native.showkeyboard" and "native.keyboardhide" /
// "native.hidekeyboard". The keyboard follows the web view's text input: it comes when editable
// content takes focus and goes when focus leaves it; its height is the platform's
// (Platform::OnScreenKeyboard, 0 with a hardware keyboard).
//
// WebKitGTK has no bar of buttons above an on-screen keyboard and does not move its content to
// reveal a focused field from native code, so the accessory bar and scroll settings are kept
// and reported but change nothing on screen.
class QuarraKeyboard : public TEVPlugin {
public:
    explicit QuarraKeyboard(TEVWebViewEngineProtocol* webViewEngine);

    void pluginInitialize() override;
    void dispose() override;

    void hideKeyboardAccessoryBar(const TEVInvokedUrlCommand& command);
    void disableScroll(const TEVInvokedUrlCommand& command);
    void close(const TEVInvokedUrlCommand& command);
    void show(const TEVInvokedUrlCommand& command);

    bool hideKeyboardAccessoryBar() const { return hideKeyboardAccessoryBar_; }
    void setHideKeyboardAccessoryBar(bool hide);
    bool disableScroll() const { return disableScroll_; }
    void setDisableScroll(bool disable);

    // What the page hears when the keyboard comes (with its height) and goes.
    void keyboardWillShow(double height);
    void keyboardWillHide();

private:
    void textInputFocusChanged(bool editing);

    bool hideKeyboardAccessoryBar_ = false;
    bool disableScroll_ = false;
    std::unique_ptr<Platform::TextInputFocus> textInputFocus_;
};
