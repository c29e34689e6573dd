#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Proof Key for Code Exchange (RFC 7636) and the other random values of an OAuth 2.0 sign-in
// from an installed app, where no client secret can be kept.
namespace Platform::OAuthPkce {

// Base64 with the URL alphabet ("-_") and no padding (RFC 4648 section 5), as PKCE and JSON Web
// Tokens write bytes.
std::string base64URLEncode(std::span<const unsigned char> bytes);
// nullopt unless the text uses the URL alphabet only; padding is neither needed nor accepted.
std::optional<std::string> base64URLDecode(std::string_view text);

// 32 bytes from the system's secure random source, as 43 URL-safe characters. Used for the code
// verifier and for the state that ties the redirect to the request.
std::string randomToken();

// The S256 challenge of a verifier: BASE64URL(SHA-256(verifier)).
std::string s256Challenge(std::string_view verifier);

} // namespace Platform::OAuthPkce
