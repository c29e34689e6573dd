/*
 * Reads two preferences when the plugin starts and, if the first is on, asks the web view to
 * suppress long presses. The second only shortens the press length, so it has no effect alone.
 */
#include "TEVGestureHandler.hpp"

#include "Platform/Log.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVPreferences.hpp"

namespace {

// The press lengths are the single-precision 0.45 s and 0.15 s, whole milliseconds either way.
constexpr std::chrono::milliseconds longPressDuration{450};
constexpr std::chrono::milliseconds shortPressDuration{150};
constexpr double allowableMovement = 200;

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

TEVGestureHandler::TEVGestureHandler(TEVWebViewEngineProtocol* engine) : TEVPlugin(engine) {}

void TEVGestureHandler::pluginInitialize() {
    applyLongPressFix();
}

// "  -007" is true, since 7 follows the skipped part. "0.5" is false because a point follows the
// zero, and so are "on", an empty text and "000".
bool TEVGestureHandler::isTrueText(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isWhiteSpace(text[at]))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    while (at < text.size() && text[at] == '0')
        ++at;
    if (at == text.size())
        return false;
    const char next = text[at];
    return next == 'Y' || next == 'y' || next == 'T' || next == 't' || (next >= '1' && next <= '9');
}

// Accepts a text, a boolean or a non-zero number; a missing preference or any other type is false.
// Names are passed in lower case, as no conversion happens here.
bool TEVGestureHandler::preferenceIsTrue(std::string_view name) const {
    const auto delegate = commandDelegate();
    const auto settings = delegate ? delegate->settings() : nullptr;
    const auto value = settings ? settings->tevaraSettingForKey(name) : std::nullopt;
    if (!value)
        return false;
    if (value->is_string())
        return isTrueText(value->get_ref<const std::string&>());
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() != 0;
}

void TEVGestureHandler::applyLongPressFix() {
    if (!preferenceIsTrue("suppresseslongpressgesture"))
        return;
    lpgr_ = LongPressRecognizer{longPressDuration, allowableMovement};
    // Lowers the limit from 450 to 150 ms, so shorter presses are caught too.
    if (preferenceIsTrue("suppresses3dtouchgesture"))
        lpgr_->minimumPressDuration = shortPressDuration;

    // lpgr_ is already filled at this point, so it keeps the chosen values even if there is no web
    // view.
    Platform::View* content = webView();
    if (!content) {
        Platform::log("No webview subviews found, not applying the longpress fix.");
        return;
    }
    content->suppressLongPresses(lpgr_->minimumPressDuration, lpgr_->allowableMovement);
}
