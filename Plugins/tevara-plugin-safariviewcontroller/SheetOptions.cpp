/*
 * Turns the JSON given to "show" into checked options or an error text. The url is tested step by
 * step and the first failure ends the work, while a missing or mistyped flag or colour name just
 * counts as not given.
 */
#include "SheetOptions.hpp"

#include "Platform/HexColor.hpp"
#include "Platform/Text.hpp"

#include <optional>

namespace {

std::optional<std::string> textOption(const Platform::JsonValue& options, const char* key) {
    const auto found = options.find(key);
    if (found == options.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Only the JSON value true counts; 1 or the string "true" gives false.
bool isTrue(const Platform::JsonValue& options, const char* key) {
    const auto found = options.find(key);
    return found != options.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

std::variant<SheetOptions, std::string> SheetOptions::from(const Platform::JsonValue& options) {
    // Anything but an object is treated as an empty one and so ends in the error for a missing
    // url. It is static because a reference to it is used below.
    static const Platform::JsonValue none = Platform::JsonValue::object();
    const Platform::JsonValue& given = options.is_object() ? options : none;
    const auto text = textOption(given, "url");
    if (!text || text->empty())
        return std::string("url can't be empty");
    if (!Platform::lowercased(*text).starts_with("http"))
        return std::string("url must start with http or https");
    const auto url = Platform::URL::parse(*text);
    if (!url || url->host().empty())
        return std::string("bad url");
    if (url->scheme() != "http" && url->scheme() != "https")
        return std::string("url must start with http or https");

    SheetOptions sheet;
    sheet.url = *url;
    sheet.hidden = isTrue(given, "hidden");
    sheet.animated = isTrue(given, "animated");
    sheet.enterReaderModeIfAvailable = isTrue(given, "enterReaderModeIfAvailable");

    // Either tint name stands in for the other; the controls are tinted only when both are
    // then set, so "barColor" with "tintColor" colours the bar alone.
    auto tint = textOption(given, "tintColor");
    auto controlTint = textOption(given, "controlTintColor");
    const auto bar = textOption(given, "barColor");
    // With "tintColor" alone, controlTint copies it; with "controlTintColor" alone, tint does the
    // copying. When both are given, the controls take "controlTintColor" and the other value only
    // has to be present.
    if (!bar && !controlTint)
        controlTint = tint;
    else if (!tint)
        tint = controlTint;
    if (tint && controlTint)
        sheet.style.controlTintColor = Platform::colorFromHexString(*controlTint);
    if (bar)
        sheet.style.barColor = Platform::colorFromHexString(*bar);
    return sheet;
}
