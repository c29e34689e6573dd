#pragma once

#include "Platform/Geometry.hpp"

#include <optional>
#include <string_view>

// The status bar's pure rules: where the web view starts, and the colours the page may name.
namespace StatusBarRules {

// The web view's frame in `bounds` under a bar of height `barHeight` (0 when hidden). Below the
// bar it starts at the bar's height; under it (overlay) it starts at the top, unless the web view
// keeps a top safe-area inset smaller than the bar: then it moves down by the difference (by 20
// for an inset of 40, the height of a call bar).
Platform::Rect webViewFrame(Platform::Rect bounds, bool overlaysWebView, double barHeight,
                            float topSafeAreaInset);

// The colour of a name the page gives: "black", "darkGray", "lightGray", "white", "gray", "red",
// "green", "blue", "cyan", "yellow", "magenta", "orange", "purple", "brown" or "clear", spelled
// exactly so; nullopt for any other name.
std::optional<Platform::Color> colorNamed(std::string_view name);

} // namespace StatusBarRules
