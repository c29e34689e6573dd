#pragma once

#include "GoogleSignInClient.hpp"
#include "Platform/Json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

class TEVPreferences;

// Where the sign-in's settings come from: the app's information list and config.xml, and the
// page's options.
namespace GooglePlusConfiguration {

inline constexpr char kMissingClientId[] =
    "Could not find REVERSED_CLIENT_ID url scheme in app .plist";

// The first URL scheme of the Info.plist URL type named "REVERSED_CLIENT_ID".
std::optional<std::string> reversedClientId(const Platform::JsonValue& infoDictionary);
// "a.b.c" gives "c.b.a".
std::string reversedComponents(std::string_view dotted);

// The preference GooglePlusClientId, else the reversed client id turned back; none when neither.
std::optional<std::string> clientId(const TEVPreferences& preferences,
                                    const Platform::JsonValue& infoDictionary);

// The preferences GooglePlusAuthorizationEndpoint and GooglePlusTokenEndpoint (both needed),
// GooglePlusRevocationEndpoint and GooglePlusClientSecret; or why they do not do.
std::variant<GoogleSignInEndpoints, std::string> endpoints(const TEVPreferences& preferences);

// The page's options ("scopes", "webClientId" with "offline", "hostedDomain", "loginHint");
// members of other types are left out.
GoogleSignInSettings settings(const Platform::JsonValue& options, std::string clientId);

} // namespace GooglePlusConfiguration
