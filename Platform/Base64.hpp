#pragma once

#include "Platform/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 section 4): the "+/" alphabet, "=" padding, no line breaks.
// Safe from any thread.
namespace Platform::Base64 {

// Length of the encoded text for `byteCount` bytes.
constexpr std::size_t encodedLength(std::size_t byteCount) {
    return (byteCount + 2) / 3 * 4;
}

std::string encode(std::span<const std::uint8_t> bytes);

// Writes the encoded text straight onto the end of `out`, so a large payload is never held
// twice while a script is built around it.
void encodeAppend(std::string& out, std::span<const std::uint8_t> bytes);

// nullopt unless `text` is valid standard Base64: alphabet characters only, a length that is a
// multiple of four, and at most two "=" at the very end. Empty text gives empty bytes.
std::optional<Bytes> decode(std::string_view text);

} // namespace Platform::Base64
