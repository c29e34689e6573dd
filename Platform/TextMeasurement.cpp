/*
 * Sets the text in a throwaway Pango layout and reads its logical extents back as pixels. Pango
 * counts in units of 1/PANGO_SCALE pixel, so lengths are multiplied by it going in and divided by
 * it coming out.
 */
#include "TextMeasurement.hpp"

#include "Platform/GObjectPtr.hpp"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>
#include <string>

namespace Platform {

Size measureText(std::string_view text, double pixelSize, bool bold, Size constraint) {
    const auto context = GObjectPtr<PangoContext>::adopt(
        pango_font_map_create_context(pango_cairo_font_map_get_default()));
    const auto layout = GObjectPtr<PangoLayout>::adopt(pango_layout_new(context.get()));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, hostFontFamily);
    pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Pango reads a negative width as no limit, so a negative constraint becomes 0 and still
    // wraps.
    pango_layout_set_width(layout.get(), int(std::max(0.0, constraint.width) * PANGO_SCALE));
    const std::string copy(text);
    pango_layout_set_text(layout.get(), copy.c_str(), int(copy.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double width = std::ceil(double(logical.width) / PANGO_SCALE);
    const double height = std::ceil(double(logical.height) / PANGO_SCALE);
    // The limit is rounded up as well: text 120 wide under a constraint of 100.4 gives 101.
    return {std::min(width, std::ceil(constraint.width)),
            std::min(height, std::ceil(constraint.height))};
}

} // namespace Platform
