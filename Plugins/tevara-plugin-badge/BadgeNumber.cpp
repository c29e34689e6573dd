/*
 * Turns a JSON value into a signed 64-bit number by testing its kinds in turn: text, boolean,
 * unsigned, signed, floating point. Text and floating-point values each go through a helper that
 * stops at the range's ends instead of overflowing, and null, arrays and objects fall through to
 * 0.
 */
#include "BadgeNumber.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace {

using Limits = std::numeric_limits<std::int64_t>;

std::int64_t integerValueOfText(std::string_view text) {
    size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string_view::npos)
        return 0;
    bool negative = false;
    // A sign with no digit after it leaves the loop unentered and gives 0.
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    // Accumulated as a negative number, whose range reaches one further.
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tests whether the next step would pass the minimum before taking it, as signed overflow
        // is undefined. At -922337203685477580 a digit 8 still fits and lands on the minimum; a 9
        // does not.
        if (value < (Limits::min() + digit) / 10)
            return negative ? Limits::min() : Limits::max();
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" stops at the maximum.
    return value == Limits::min() ? Limits::max() : -value;
}

std::int64_t integerValueOfNumber(double number) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(number))
        return 0;
    // 2^63 is the first double past the range.
    if (number >= 9223372036854775808.0)
        return Limits::max();
    if (number <= -9223372036854775808.0)
        return Limits::min();
    return static_cast<std::int64_t>(number);
}

} // namespace

std::int64_t badgeNumberFrom(const Platform::JsonValue& value) {
    if (value.is_string())
        return integerValueOfText(value.get_ref<const std::string&>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Unsigned first: the JSON type counts unsigned numbers as integers too.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(Limits::max())
                   ? Limits::max()
                   : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return integerValueOfNumber(value.get<double>());
    return 0;
}
