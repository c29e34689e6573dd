/*
 * Makes the random and hashed values of the sign-in and converts bytes to and from URL-safe text.
 * randomToken() and s256Challenge() both end in base64URLEncode(), so a 32-byte value comes out as
 * 43 characters.
 */
#include "Platform/OAuthPkce.hpp"

#include "Platform/Base64.hpp"

#include <array>
#include <cerrno>
#include <glib.h>
#include <stdexcept>
#include <sys/random.h>

namespace Platform::OAuthPkce {

std::string base64URLEncode(std::span<const unsigned char> bytes) {
    std::string text = Base64::encode(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

std::optional<std::string> base64URLDecode(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        // Characters of the standard alphabet are refused before the mapping, which would
        // otherwise make them indistinguishable from translated ones.
        if (c == '+' || c == '/' || c == '=')
            return std::nullopt;
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // A last group of one character carries six bits, too few for a byte.
    if (standard.size() % 4 == 1)
        return std::nullopt;
    // 43 characters leave 3 over and get one '='; for 44 the outer remainder turns 4 into 0.
    standard.append((4 - standard.size() % 4) % 4, '=');
    const auto bytes = Base64::decode(standard);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked, so each round requests only the rest.
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A guessable verifier or state would let another program take the sign-in over.
            throw std::runtime_error("no secure random source");
        }
        filled += static_cast<std::size_t>(got);
    }
    return base64URLEncode(bytes);
}

std::string s256Challenge(std::string_view verifier) {
    std::array<guint8, 32> digest{};
    gsize length = digest.size();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(verifier.data()),
                      static_cast<gssize>(verifier.size()));
    // length goes in as the buffer's capacity and comes back as the digest's size.
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    return base64URLEncode(std::span<const unsigned char>(digest.data(), length));
}

} // namespace Platform::OAuthPkce
