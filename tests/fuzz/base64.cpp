// Base64 as the bridge reads it from ArrayBuffer markers and writes it into answers.
//
// Properties: decoding agrees with a plain reading of RFC 4648 section 4 (alphabet only, a
// multiple of four characters, at most two "=" at the very end), for acceptance and for the
// bytes; encoding gives padded standard text of the announced length that decodes back to the
// bytes, and appending keeps what was there.

#include "FuzzSupport.hpp"
#include "Platform/Base64.hpp"

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::optional<Platform::Bytes> referenceDecode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    Platform::Bytes bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = sextet(text[i]);
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = Platform::Base64::decode(text);
    const auto expected = referenceDecode(text);
    FuzzSupport::check(decoded.has_value() == expected.has_value(),
                       decoded ? "decoded text that is not Base64" : "refused valid Base64", text);
    FuzzSupport::check(decoded == expected, "decoded other bytes than the text holds", text);

    const std::span<const std::uint8_t> bytes(data, size);
    const std::string encoded = Platform::Base64::encode(bytes);
    FuzzSupport::check(encoded.size() == Platform::Base64::encodedLength(size),
                       "the encoded length is not the announced one", encoded);
    FuzzSupport::check(Platform::Base64::decode(encoded) == Platform::Bytes(bytes.begin(), bytes.end()),
                       "encoded bytes do not decode back", encoded);
    FuzzSupport::check(referenceDecode(encoded).has_value(), "encoded text is not Base64", encoded);
    std::string appended = "kept";
    Platform::Base64::encodeAppend(appended, bytes);
    FuzzSupport::check(appended == "kept" + encoded, "appending changed the text", appended);
    return 0;
}
