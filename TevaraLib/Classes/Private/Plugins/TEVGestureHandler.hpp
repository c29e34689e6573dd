#pragma once

#include "TEVPlugin.hpp"

#include <chrono>
#include <optional>
#include <string_view>

// Keeps long presses away from the page when the preference "SuppressesLongPressGesture" is on
// (shorter ones too with "Suppresses3DTouchGesture"). Applied once, when the plugin starts.
class TEVGestureHandler : public TEVPlugin {
public:
    struct LongPressRecognizer {
        std::chrono::milliseconds minimumPressDuration;
        double allowableMovement;
    };

    explicit TEVGestureHandler(TEVWebViewEngineProtocol* engine);

    void pluginInitialize() override;
    void applyLongPressFix();

    // Whether a preference text reads as true for these two preferences: after leading white
    // space, an optional sign and leading zeros, the next character is Y, y, T, t or 1 to 9.
    // ("yes" is true here, unlike for the host's boolean preferences.)
    static bool isTrueText(std::string_view text);

    // The recognizer the fix made, even when there was no web view to put it on.
    const std::optional<LongPressRecognizer>& lpgr() const { return lpgr_; }

private:
    bool preferenceIsTrue(std::string_view name) const;

    std::optional<LongPressRecognizer> lpgr_;
};
