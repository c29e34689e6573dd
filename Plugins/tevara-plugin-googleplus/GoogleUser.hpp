#pragma once

#include "Platform/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A signed-in Google account: its profile, read from the ID token's claims, and its tokens.
struct GoogleUser {
    std::string email;
    std::string idToken;
    std::string serverAuthCode;
    std::string accessToken;
    std::string refreshToken;
    std::string userId;
    std::optional<std::string> displayName;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;
    // The profile picture as given, before any size is asked for.
    std::optional<std::string> imageURL;

    // The page's answer to a sign-in: the ten keys, the picture at 120 pixels.
    Platform::JsonValue answer() const;

    // The user a token endpoint's answer describes (its "access_token", "id_token",
    // "refresh_token" and "server_code"), or what is wrong with it. The ID token came straight
    // from the token endpoint over a checked connection, so its claims are read without checking
    // its signature (OpenID Connect Core 3.1.3.7); its audience must still be this client.
    // `keptRefreshToken` stands in when the answer carries no refresh token of its own, as
    // answers to a refresh do not.
    static std::variant<GoogleUser, std::string>
    fromTokenResponse(const Platform::JsonValue& response, std::string_view clientId,
                      std::string_view keptRefreshToken = {});
};

// A Google profile picture URL ends in a size option ("=s96-c"); this asks for `pixels` instead.
// Other URLs are left as they are: adding an option to them could break them.
std::string profileImageURL(std::string_view url, int pixels);
