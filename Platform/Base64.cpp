#include "Platform/Base64.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <openssl/evp.h>

namespace Platform::Base64 {

namespace {

// OpenSSL's block functions take int lengths; longer inputs go through in whole chunks
// (a multiple of 3 bytes to encode, of 4 characters to decode) so no group is split.
constexpr std::size_t kEncodeChunk = std::size_t{3} << 28;
constexpr std::size_t kDecodeChunk = std::size_t{4} << 28;
static_assert(kEncodeChunk <= INT_MAX && kDecodeChunk <= INT_MAX);

constexpr bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// EVP_DecodeBlock rejects a character outside the alphabet inside its input, but it skips
// leading white space, drops trailing white space and reads "=" anywhere as zero bits. These
// checks close those gaps: "=" only as the last one or two characters of the text, and
// every chunk handed over starts and ends (before padding) with an alphabet character.
std::optional<std::size_t> paddingOfWellFormed(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    if (std::memchr(text.data(), '=', text.size() - padding) != nullptr)
        return std::nullopt;
    return padding;
}

bool hasAlphabetEdges(std::string_view body) {
    return !body.empty() && isAlphabet(body.front()) && isAlphabet(body.back());
}

} // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    encodeAppend(text, bytes);
    return text;
}

void encodeAppend(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    const std::size_t length = encodedLength(bytes.size());
    out.resize(start + length + 1); // EVP_EncodeBlock ends with a NUL
    auto* next = reinterpret_cast<unsigned char*>(out.data() + start);
    for (std::size_t offset = 0; offset < bytes.size(); offset += kEncodeChunk) {
        const std::size_t chunk = std::min(kEncodeChunk, bytes.size() - offset);
        next += EVP_EncodeBlock(next, bytes.data() + offset, static_cast<int>(chunk));
    }
    out.resize(start + length);
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.empty())
        return Bytes{};
    const auto padding = paddingOfWellFormed(text);
    if (!padding)
        return std::nullopt;
    // EVP_DecodeBlock writes three bytes per group, the padded ones as zeros.
    Bytes bytes(text.size() / 4 * 3);
    auto* next = bytes.data();
    for (std::size_t offset = 0; offset < text.size(); offset += kDecodeChunk) {
        const std::string_view chunk = text.substr(offset, kDecodeChunk);
        const bool last = offset + chunk.size() == text.size();
        if (!hasAlphabetEdges(chunk.substr(0, chunk.size() - (last ? *padding : 0))))
            return std::nullopt;
        const int written =
            EVP_DecodeBlock(next, reinterpret_cast<const unsigned char*>(chunk.data()),
                            static_cast<int>(chunk.size()));
        if (written < 0)
            return std::nullopt;
        next += written;
    }
    bytes.resize(bytes.size() - *padding);
    return bytes;
}

} // namespace Platform::Base64
