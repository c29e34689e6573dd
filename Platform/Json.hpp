#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace Platform {

// The one value type that crosses the bridge. Insertion order of object members is kept, and
// the binary alternative carries raw bytes (the page sees them as ArrayBuffers).
using JsonValue = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

inline JsonValue bytesValue(Bytes bytes) {
    return JsonValue::binary(std::move(bytes));
}

} // namespace Platform
