#pragma once

#include "Platform/Geometry.hpp"

#include <string_view>

namespace Platform {

// The font texts that the host draws itself (toasts) are set in; the size is in pixels.
inline constexpr char hostFontFamily[] = "Sans";

// The size, rounded up to whole pixels, that `text` takes when Pango sets it in the host's font
// at `pixelSize` (bold or regular), wrapped at word boundaries to `constraint`'s width and cut at
// its height. Works without a display.
Size measureText(std::string_view text, double pixelSize, bool bold, Size constraint);

} // namespace Platform
