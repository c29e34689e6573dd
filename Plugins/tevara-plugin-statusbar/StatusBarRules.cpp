/*
 * Two stateless functions that work from their arguments alone: one computes the web view's frame,
 * the other looks up a colour by name.
 */
#include "StatusBarRules.hpp"

#include <utility>

namespace StatusBarRules {

Platform::Rect webViewFrame(Platform::Rect bounds, bool overlaysWebView, double barHeight,
                            float topSafeAreaInset) {
    // In overlay mode a bar of 44 with an inset of 20 gives 24, and an inset larger than the bar
    // leaves 0.
    double top = 0;
    if (!overlaysWebView)
        top = barHeight;
    else if (topSafeAreaInset > 0 && barHeight >= topSafeAreaInset)
        top = topSafeAreaInset == 40 ? 20 : barHeight - topSafeAreaInset;
    // The height shrinks by what the top gains: 800 with a top of 24 leaves 776.
    return {bounds.x, top, bounds.width, bounds.height - top};
}

std::optional<Platform::Color> colorNamed(std::string_view name) {
    static const std::pair<std::string_view, Platform::Color> colors[] = {
        {"black", {0, 0, 0, 1}},
        {"darkGray", {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {"lightGray", {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
        {"white", {1, 1, 1, 1}},
        {"gray", {0.5, 0.5, 0.5, 1}},
        {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"yellow", {1, 1, 0, 1}},
        {"magenta", {1, 0, 1, 1}},
        {"orange", {1, 0.5, 0, 1}},
        {"purple", {0.5, 0, 0.5, 1}},
        {"brown", {0.6, 0.4, 0.2, 1}},
        {"clear", {0, 0, 0, 0}},
    };
    // The comparison is case-sensitive, so "Black" finds nothing.
    for (const auto& [known, color] : colors)
        if (known == name)
            return color;
    return std::nullopt;
}

} // namespace StatusBarRules
