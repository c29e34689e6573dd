/*
 * Reads texts and JSON values as yes or no, judging a text by its first significant character
 * alone, so whatever follows it has no influence.
 */
#include "BoolValue.hpp"

namespace Platform {

bool boolValueOfText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                                text[at] == '\r' || text[at] == '\f' || text[at] == '\v'))
        ++at;
    // Zeros are skipped, not parsed: "007" stops at 7 and is true, "000" runs out and is false,
    // "-1" stops at the sign and is false.
    while (at < text.size() && text[at] == '0')
        ++at;
    if (at == text.size())
        return false;
    const char first = text[at];
    return first == 'y' || first == 'Y' || first == 't' || first == 'T' ||
           (first >= '1' && first <= '9');
}

bool boolValue(const JsonValue& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string())
        return boolValueOfText(value.get_ref<const std::string&>());
    return false;
}

} // namespace Platform
