#pragma once

#include "Platform/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The preferences dictionary: values keyed by the lower-cased preference name, so names are
// case-insensitive on every path in and out. Values read from config.xml are strings; numbers
// and booleans are accepted too, since code may build a dictionary of its own.
// Filled while the configuration loads and only read afterwards (from any thread).
class TEVPreferences {
public:
    std::optional<Platform::JsonValue> tevaraSettingForKey(std::string_view name) const;
    // The value when it is a string; absent otherwise.
    std::optional<std::string> tevaraStringSettingForKey(std::string_view name) const;
    // "true"/"1" and "false"/"0" in any letter case, or the numbers 1 and 0; anything else
    // gives the default. An absent name also logs that the default is used.
    bool tevaraBoolSettingForKey(std::string_view name, bool defaultValue) const;
    // The value read as a single-precision number (a string by its leading decimal number,
    // 0 when there is none), widened to double; absent gives the default.
    double tevaraFloatSettingForKey(std::string_view name, double defaultValue) const;

    void setTevaraSetting(Platform::JsonValue value, std::string_view name);
    void removeTevaraSetting(std::string_view name);
    size_t size() const { return values_.size(); }

private:
    std::unordered_map<std::string, Platform::JsonValue> values_;
};
