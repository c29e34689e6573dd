#include "FormURLEncoding.hpp"

#include <algorithm>
#include <glib.h>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string escaped(std::string_view text) {
    // Unreserved characters stay; so do the query's "/" and "?". Everything else is escaped,
    // byte by byte, a NUL the page's text may hold included (GLib's escaping ends the text
    // there).
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (g_ascii_isalnum(c) || std::string_view("-._~/?").find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    return out;
}

std::string textOf(const Platform::JsonValue& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return value.dump();
}

void collect(const std::string& key, const Platform::JsonValue& value,
             std::vector<std::pair<std::string, const Platform::JsonValue*>>& pairs) {
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (const auto& item : value.items())
            keys.push_back(item.key());
        std::sort(keys.begin(), keys.end());
        for (const auto& inner : keys)
            collect(key.empty() ? inner : key + "[" + inner + "]", value.at(inner), pairs);
    } else if (value.is_array()) {
        for (const auto& element : value)
            collect(key + "[]", element, pairs);
    } else {
        pairs.emplace_back(key, &value);
    }
}

} // namespace

std::string formURLEncoded(const Platform::JsonValue& parameters) {
    std::vector<std::pair<std::string, const Platform::JsonValue*>> pairs;
    if (parameters.is_object() || parameters.is_array())
        collect("", parameters, pairs);
    std::string text;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Every pair gets its separator, also after one that writes nothing (an empty key
        // without a value), so the body keeps as many pairs as the data.
        if (i > 0)
            text += '&';
        const auto& [key, value] = pairs[i];
        text += escaped(key);
        if (!value->is_null())
            text += "=" + escaped(textOf(*value));
    }
    return text;
}
