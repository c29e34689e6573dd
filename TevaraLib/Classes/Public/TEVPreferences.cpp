/*
 * Keeps preferences in a map and reads them back as a bool, a string or a number. Each typed
 * reader fetches a copy of the value through tevaraSettingForKey and then branches on its JSON
 * type, since a value may be text or a real number or boolean. A type the reader cannot use yields
 * the default, or no value for strings.
 */
#include "TEVPreferences.hpp"

#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrowing a double beyond float's range is undefined in C++; IEEE gives infinity.
float toSingle(double value) {
    // NaN and the infinities skip this branch and convert unchanged; 1e39, above the float maximum
    // of about 3.4e38, becomes infinity.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

// The longest decimal number at the start of the text, after white space: sign, digits with
// an optional fraction, and an exponent only when it has digits. Hexadecimal, "inf" and "nan"
// are not numbers here. 0 when the text does not begin with a number.
float leadingDecimalNumber(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && isAsciiSpace(text[end]))
        ++end;
    const size_t start = end;
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    size_t digits = 0;
    const auto skipDigits = [&](size_t& position) {
        size_t count = 0;
        while (position < text.size() && isAsciiDigit(text[position]))
            ++position, ++count;
        return count;
    };
    digits += skipDigits(end);
    // The point is consumed even with no digits after it, so "5." is 5 and ".5" is 0.5, while a
    // lone "." leaves the digit count at 0.
    if (end < text.size() && text[end] == '.')
        digits += skipDigits(++end);
    if (digits == 0)
        return 0;
    // A separate position scans the exponent, and end moves only once digits are found: "2e3px"
    // gives 2000, but "2e+" stays 2.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (skipDigits(exponent) > 0)
            end = exponent;
    }
    // The decimal point is always "." whatever the process locale says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Cutting the text here keeps strtof from reading further: "0x10" is passed on as "0" and
    // gives 0, not 16.
    const std::string number(text.substr(start, end - start));
    return cLocale ? strtof_l(number.c_str(), nullptr, cLocale)
                   : std::strtof(number.c_str(), nullptr);
}

} // namespace

std::optional<Platform::JsonValue>
TEVPreferences::tevaraSettingForKey(std::string_view name) const {
    const auto found = values_.find(Platform::lowercased(name));
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

bool TEVPreferences::tevaraBoolSettingForKey(std::string_view name, bool defaultValue) const {
    const auto value = tevaraSettingForKey(name);
    if (!value) {
        Platform::log(std::string("The preference key \"")
                          .append(name)
                          .append(defaultValue
                                      ? "\" is not defined and will default to \"TRUE\""
                                      : "\" is not defined and will default to \"FALSE\""));
        return defaultValue;
    }
    // The text must match in full, with no trimming: " true" gives the default.
    if (value->is_string()) {
        const std::string text = Platform::lowercased(value->get_ref<const std::string&>());
        if (text == "true" || text == "1")
            return true;
        if (text == "false" || text == "0")
            return false;
        return defaultValue;
    }
    if (value->is_boolean())
        return value->get<bool>();
    // Compared as a double, so 1 and 1.0 are both true; 2 falls through to the default.
    if (value->is_number()) {
        const double number = value->get<double>();
        if (number == 1)
            return true;
        if (number == 0)
            return false;
    }
    return defaultValue;
}

std::optional<std::string> TEVPreferences::tevaraStringSettingForKey(std::string_view name) const {
    const auto value = tevaraSettingForKey(name);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

double TEVPreferences::tevaraFloatSettingForKey(std::string_view name, double defaultValue) const {
    const auto value = tevaraSettingForKey(name);
    if (!value)
        return defaultValue;
    // Text without a leading number gives 0 here, not the default: "abc" with a default of 250
    // reads as 0.
    if (value->is_string())
        return leadingDecimalNumber(value->get_ref<const std::string&>());
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_float())
        return toSingle(value->get<double>());
    // Tested before the signed case so that values above the signed 64-bit maximum keep their
    // size. 64-bit integers fit float's range, so toSingle is not needed, though large ones are
    // rounded.
    if (value->is_number_unsigned())
        return static_cast<float>(value->get<std::uint64_t>());
    if (value->is_number_integer())
        return static_cast<float>(value->get<std::int64_t>());
    // Null, arrays, objects and bytes have no numeric reading.
    return defaultValue;
}

// A name set twice keeps the later value, even if the two differ in letter case.
void TEVPreferences::setTevaraSetting(Platform::JsonValue value, std::string_view name) {
    values_.insert_or_assign(Platform::lowercased(name), std::move(value));
}

void TEVPreferences::removeTevaraSetting(std::string_view name) {
    values_.erase(Platform::lowercased(name));
}
