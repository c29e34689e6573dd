/*
 * Turns a token endpoint's JSON answer into a GoogleUser, and a GoogleUser into the JSON object
 * handed to the page. fromTokenResponse checks first and fills in later: the answer's shape, the
 * two required tokens, the ID token's payload, its audience and its subject each end the call with
 * an error text before the optional profile is read. The anonymous helpers reduce missing,
 * mistyped and empty values to one "absent" case. The picture URL is stored untouched and resized
 * when answer() builds its object.
 */
#include "GoogleUser.hpp"

#include "Platform/OAuthPkce.hpp"

#include <cctype>

namespace {

// A missing claim, a claim of another type and an empty string all give nullopt, so callers need
// no separate test for each.
std::optional<std::string> textClaim(const Platform::JsonValue& claims, const char* name) {
    const auto found = claims.find(name);
    if (found == claims.end() || !found->is_string() || found->get<std::string>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

std::string textMember(const Platform::JsonValue& object, const char* name) {
    return textClaim(object, name).value_or("");
}

std::optional<Platform::JsonValue> claimsOf(std::string_view idToken) {
    const auto first = idToken.find('.');
    // Without a first dot this search restarts at 0 and finds none either, so the next check
    // rejects the token. For "aa.bbb.cc" the dots are at 2 and 6, and the payload is the 3
    // characters from index 3.
    const auto second = idToken.find('.', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return std::nullopt;
    const auto payload = Platform::OAuthPkce::base64URLDecode(
        idToken.substr(first + 1, second - first - 1));
    if (!payload)
        return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // check turns into nullopt.
    auto claims = Platform::JsonValue::parse(*payload, nullptr, false);
    if (claims.is_discarded() || !claims.is_object())
        return std::nullopt;
    return claims;
}

// The claim may be one string or an array of them; one exact match in an array is enough. An
// absent claim or another type fails the check.
bool hasAudience(const Platform::JsonValue& claims, std::string_view clientId) {
    const auto audience = claims.find("aud");
    if (audience == claims.end())
        return false;
    if (audience->is_string())
        return audience->get<std::string>() == clientId;
    if (audience->is_array())
        for (const auto& entry : *audience)
            if (entry.is_string() && entry.get<std::string>() == clientId)
                return true;
    return false;
}

// Keeps the key in the page's object with a JSON null, rather than dropping it or sending an empty
// string.
Platform::JsonValue textOrNull(const std::optional<std::string>& text) {
    return text ? Platform::JsonValue(*text) : Platform::JsonValue(nullptr);
}

} // namespace

Platform::JsonValue GoogleUser::answer() const {
    return {
        {"email", email},
        {"idToken", idToken},
        {"serverAuthCode", serverAuthCode},
        {"accessToken", accessToken},
        {"refreshToken", refreshToken},
        {"userId", userId},
        {"displayName", textOrNull(displayName)},
        {"givenName", textOrNull(givenName)},
        {"familyName", textOrNull(familyName)},
        {"imageUrl", imageURL ? Platform::JsonValue(profileImageURL(*imageURL, 120))
                              : Platform::JsonValue(nullptr)},
    };
}

std::variant<GoogleUser, std::string>
GoogleUser::fromTokenResponse(const Platform::JsonValue& response, std::string_view clientId,
                              std::string_view keptRefreshToken) {
    if (!response.is_object())
        return std::string("The token endpoint's answer is not a JSON object.");
    GoogleUser user;
    user.accessToken = textMember(response, "access_token");
    user.idToken = textMember(response, "id_token");
    // textMember gives "" for an absent or non-string member, so this one test also covers tokens
    // of the wrong type.
    if (user.accessToken.empty() || user.idToken.empty())
        return std::string("The token endpoint's answer has no access token or no ID token.");
    const auto claims = claimsOf(user.idToken);
    if (!claims)
        return std::string("The ID token cannot be read.");
    if (!hasAudience(*claims, clientId))
        return std::string("The ID token was issued to another client.");
    user.userId = textMember(*claims, "sub");
    if (user.userId.empty())
        return std::string("The ID token names no user.");
    user.refreshToken = textMember(response, "refresh_token");
    // The kept token must not replace a fresh one, so it is used when the answer brings none. With
    // the default argument the field then stays empty.
    if (user.refreshToken.empty())
        user.refreshToken = keptRefreshToken;
    // An absent server code or email becomes an empty string, while the names and picture below
    // stay nullopt and reach the page as null.
    user.serverAuthCode = textMember(response, "server_code");
    user.email = textMember(*claims, "email");
    user.displayName = textClaim(*claims, "name");
    user.givenName = textClaim(*claims, "given_name");
    user.familyName = textClaim(*claims, "family_name");
    user.imageURL = textClaim(*claims, "picture");
    return user;
}

std::string profileImageURL(std::string_view url, int pixels) {
    // "...=s96-c" or "...=s96" at the very end, after the last '/'.
    const auto option = url.rfind("=s");
    // A slash after the last "=s" means the match lies inside the path, as in "a=s1/b.jpg", and is
    // not a closing size option.
    if (option == std::string_view::npos || url.find('/', option) != std::string_view::npos)
        return std::string(url);
    auto digitsEnd = option + 2;
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // may hold.
    while (digitsEnd < url.size() && std::isdigit(static_cast<unsigned char>(url[digitsEnd])))
        ++digitsEnd;
    const std::string_view rest = url.substr(digitsEnd);
    // At least one digit must follow, and then nothing or exactly "-c". For "x=s96-c" and 120
    // pixels, option is 1, digitsEnd is 5 and rest is "-c", which gives "x=s120-c"; "x=small" is
    // returned as it came.
    if (digitsEnd == option + 2 || (!rest.empty() && rest != "-c"))
        return std::string(url);
    return std::string(url.substr(0, option + 2)) + std::to_string(pixels) + std::string(rest);
}
