/*
 * Reports when typing focus enters or leaves editable content in a WebKit view. A script injected
 * into the page compares the focused element with its last known state and posts a boolean, which
 * WebKit delivers as a signal to onMessage() and from there to the observer. The script, its
 * message handler and later evaluations share one script world, without which they could not find
 * each other. Other kinds of view get an object that does nothing.
 */
#include "TextInputFocus.hpp"

#include "Platform/FaultBoundary.hpp"
#include "Platform/WebKitWebView.hpp"

namespace Platform {

namespace {

// The watching script runs in a script world of its own: the page can neither see its state nor
// post to its handler, so only real focus changes are reported.
constexpr char worldName[] = "tevara-text-input";
// The watching script spells this name out as messageHandlers.textInput, so the two must change
// together.
constexpr char handlerName[] = "textInput";

// Posts true when editable content takes focus and false when focus leaves it. A move from one
// field to another posts nothing: the check after focusout waits until focus has landed.
constexpr char watchScript[] = R"JS((function () {
  if (window.__textInputWatched) return;
  window.__textInputWatched = true;
  var handler = window.webkit.messageHandlers.textInput;
  var notTyped = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
                  'reset', 'submit'];
  function editable(element) {
    if (!element) return false;
    if (element.isContentEditable) return true;
    if (element.disabled || element.readOnly) return false;
    if (element.tagName === 'TEXTAREA') return true;
    return element.tagName === 'INPUT' &&
      notTyped.indexOf((element.getAttribute('type') || 'text').toLowerCase()) < 0;
  }
  var editing = false;
  function report() {
    var now = editable(document.activeElement);
    if (now === editing) return;
    editing = now;
    handler.postMessage(now);
  }
  document.addEventListener('focusin', report, true);
  document.addEventListener('focusout', function () { setTimeout(report, 0); }, true);
})();)JS";

// Blurring fires focusout in the page, so a watched field that loses focus this way is reported as
// false through the usual path. The body is left alone, since it is the active element when
// nothing has focus.
constexpr char endEditingScript[] =
    "(function () { var e = document.activeElement; if (e && e !== document.body) e.blur(); })();";

// Ties the script, the message handler and the signal connection to the object's lifetime: the
// constructor sets up all three and the destructor takes them down.
class WebKitTextInputFocus : public TextInputFocus {
public:
    WebKitTextInputFocus(::WebKitWebView* webView, Observer observer)
        : webView_(GObjectPtr<::WebKitWebView>::retain(webView)),
          manager_(GObjectPtr<WebKitUserContentManager>::retain(
              webkit_web_view_get_user_content_manager(webView))),
          observer_(std::move(observer)) {
        webkit_user_content_manager_register_script_message_handler(manager_.get(), handlerName,
                                                                    worldName);
        // The signal's detail is the handler name, so messages posted to other handlers on the
        // same manager do not arrive here.
        messageHandler_ = g_signal_connect(
            manager_.get(), (std::string("script-message-received::") + handlerName).c_str(),
            G_CALLBACK(onMessage), this);
        script_ = webkit_user_script_new_for_world(watchScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                   worldName, nullptr, nullptr);
        // Added scripts run only in documents loaded from now on, at their start and in every
        // frame. Should both this and the evaluation below reach one document, the script's
        // __textInputWatched flag makes the second run return at once.
        webkit_user_content_manager_add_script(manager_.get(), script_);
        // The page already loaded has no watcher yet.
        evaluate(watchScript);
    }

    ~WebKitTextInputFocus() override {
        // Disconnected first, because the signal carries a bare `this` that must not be used once
        // the object goes.
        g_signal_handler_disconnect(manager_.get(), messageHandler_);
        webkit_user_content_manager_remove_script(manager_.get(), script_);
        webkit_user_script_unref(script_);
        webkit_user_content_manager_unregister_script_message_handler(manager_.get(), handlerName,
                                                                      worldName);
    }

    void endEditing() override { evaluate(endEditingScript); }

private:
    void evaluate(const char* script) {
        // A length of -1 means the script is NUL-terminated. With no completion callback, the
        // result and any script error are ignored.
        webkit_web_view_evaluate_javascript(webView_.get(), script, -1, worldName, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    // Moving from a text field to a checkbox posts one false: focusin reports the change, and the
    // delayed check after focusout then finds nothing new.
    static void onMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = static_cast<WebKitTextInputFocus*>(data);
        const bool editing = jsc_value_to_boolean(value);
        // The observer is called from a C signal emission, which a C++ exception must not unwind
        // through.
        runWithinFaultBoundary("A text input focus change",
                               [&] { self->observer_(editing); });
    }

    // Both objects are retained, so the destructor can still undo its registrations if the view
    // has been closed elsewhere.
    GObjectPtr<::WebKitWebView> webView_;
    GObjectPtr<WebKitUserContentManager> manager_;
    Observer observer_;
    WebKitUserScript* script_ = nullptr;
    gulong messageHandler_ = 0;
};

class SilentTextInputFocus : public TextInputFocus {
public:
    void endEditing() override {}
};

} // namespace

std::unique_ptr<TextInputFocus> TextInputFocus::observe(View& webView, Observer observer) {
    // Unqualified, WebKitWebView is this namespace's view class; the C type of the same name is
    // written with a leading `::`.
    if (auto* webKitView = dynamic_cast<WebKitWebView*>(&webView))
        return std::make_unique<WebKitTextInputFocus>(webKitView->webView(), std::move(observer));
    return std::make_unique<SilentTextInputFocus>();
}

} // namespace Platform
