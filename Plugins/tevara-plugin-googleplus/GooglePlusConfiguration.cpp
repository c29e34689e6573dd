/*
 * Collects what a sign-in needs from three sources: the app's information list, the preferences
 * and the page's options. The client id comes from a preference or is derived from the registered
 * URL scheme. Missing mandatory values come back as an empty optional or a reason text, for the
 * caller to report.
 */
#include "GooglePlusConfiguration.hpp"

#include "TEVPreferences.hpp"

namespace GooglePlusConfiguration {

namespace {

// A member of another type counts as absent: {"loginHint": 5} gives none.
std::optional<std::string> textMember(const Platform::JsonValue& object, const char* name) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Makes a preference that is present but blank count as unset.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    return text && !text->empty() ? text : std::nullopt;
}

} // namespace

std::optional<std::string> reversedClientId(const Platform::JsonValue& infoDictionary) {
    const auto types = infoDictionary.find("CFBundleURLTypes");
    if (types == infoDictionary.end() || !types->is_array())
        return std::nullopt;
    for (const auto& type : *types) {
        // An empty optional differs from any text, so types without a name are passed over too. A
        // match also proves that type is an object, which the find below relies on.
        if (textMember(type, "CFBundleURLName") != "REVERSED_CLIENT_ID")
            continue;
        const auto schemes = type.find("CFBundleURLSchemes");
        // The first type with this name decides; when it has no usable scheme, later ones are not
        // tried.
        if (schemes == type.end() || !schemes->is_array() || schemes->empty() ||
            !(*schemes)[0].is_string())
            return std::nullopt;
        return nonEmpty((*schemes)[0].get<std::string>());
    }
    return std::nullopt;
}

// Takes the last part off the end each round: "com.example.123" gives "123.", then "123.example.",
// then "123.example.com". Empty parts survive, so "a..b" gives "b..a", and a text without dots
// comes back unchanged.
std::string reversedComponents(std::string_view dotted) {
    std::string reversed;
    while (true) {
        const auto dot = dotted.rfind('.');
        reversed += dotted.substr(dot == std::string_view::npos ? 0 : dot + 1);
        if (dot == std::string_view::npos)
            return reversed;
        reversed += '.';
        dotted = dotted.substr(0, dot);
    }
}

std::optional<std::string> clientId(const TEVPreferences& preferences,
                                    const Platform::JsonValue& infoDictionary) {
    if (auto configured = nonEmpty(preferences.tevaraStringSettingForKey("GooglePlusClientId")))
        return configured;
    if (const auto reversed = reversedClientId(infoDictionary))
        return reversedComponents(*reversed);
    return std::nullopt;
}

std::variant<GoogleSignInEndpoints, std::string> endpoints(const TEVPreferences& preferences) {
    GoogleSignInEndpoints found;
    const auto authorization =
        nonEmpty(preferences.tevaraStringSettingForKey("GooglePlusAuthorizationEndpoint"));
    const auto token = nonEmpty(preferences.tevaraStringSettingForKey("GooglePlusTokenEndpoint"));
    if (!authorization || !token)
        return std::string("Sign-in is not set up: config.xml needs the preferences "
                           "GooglePlusAuthorizationEndpoint and GooglePlusTokenEndpoint");
    found.authorization = *authorization;
    found.token = *token;
    found.revocation =
        nonEmpty(preferences.tevaraStringSettingForKey("GooglePlusRevocationEndpoint"));
    found.clientSecret = nonEmpty(preferences.tevaraStringSettingForKey("GooglePlusClientSecret"));
    return found;
}

GoogleSignInSettings settings(const Platform::JsonValue& options, std::string clientId) {
    GoogleSignInSettings result;
    result.clientId = std::move(clientId);
    result.loginHint = textMember(options, "loginHint");
    // Only the JSON value true counts, not the text "true". Without it "webClientId" is ignored
    // and no server code is requested.
    const bool offline = options.is_object() && options.value("offline", Platform::JsonValue()) ==
                                                    Platform::JsonValue(true);
    if (offline)
        result.serverClientId = textMember(options, "webClientId");
    result.hostedDomain = textMember(options, "hostedDomain");
    // Splits at single spaces, so "a  b" gives "a", "" and "b"; GoogleSignInClient::scopeText
    // drops the empty one. The views point into scopes, which outlives the loop, and each part is
    // copied into the result.
    if (const auto scopes = textMember(options, "scopes")) {
        std::string_view rest = *scopes;
        while (true) {
            const auto space = rest.find(' ');
            result.scopes.emplace_back(rest.substr(0, space));
            if (space == std::string_view::npos)
                break;
            rest = rest.substr(space + 1);
        }
    }
    return result;
}

} // namespace GooglePlusConfiguration
