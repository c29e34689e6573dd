/*
 * Checks the parts of the sign-in that need neither a host nor a network. Configuration turns the
 * plist, the preferences and the page's options into a client ID, settings and endpoints; the
 * client builds the consent page's URL from them; the user is read from the token endpoint's
 * answer. Functions that can fail return a variant or an optional, so the tests check which
 * alternative is held before they read it.
 */
#include "GooglePlusConfiguration.hpp"
#include "GoogleSignInClient.hpp"
#include "GoogleUser.hpp"
#include "OAuthHttp.hpp"
#include "Platform/OAuthPkce.hpp"
#include "TEVPreferences.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

// Builds a token in the three-part JWT form: header, claims and signature, each in base64url and
// joined by dots. The last part is fixed text and does not depend on the claims, so a test can
// vary the claims freely.
std::string idToken(const JsonValue& claims) {
    const auto part = [](const std::string& text) {
        // The encoder wants unsigned bytes. The view points into text, which outlives the call.
        return Platform::OAuthPkce::base64URLEncode(
            {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    };
    return part(R"({"alg":"RS256"})") + "." + part(claims.dump()) + ".c2ln";
}

TEST(GoogleUserTest, AnswerHasTheTenKeysWithNullForMissingProfileParts) {
    const JsonValue full = {{"sub", "1234"},
                            {"aud", "client.apps"},
                            {"email", "ada@example.com"},
                            {"name", "Ada Lovelace"},
                            {"given_name", "Ada"},
                            {"family_name", "Lovelace"},
                            {"picture", "https://lh3.example/a/photo=s96-c"}};
    const auto user = GoogleUser::fromTokenResponse({{"access_token", "at"},
                                                     {"id_token", idToken(full)},
                                                     {"refresh_token", "rt"},
                                                     {"server_code", "sc"}},
                                                    "client.apps");
    // The streamed message is evaluated only when the assertion fails. On success
    // std::get<std::string> would throw, since the variant then holds a user.
    ASSERT_TRUE(std::holds_alternative<GoogleUser>(user)) << std::get<std::string>(user);
    const JsonValue answer = std::get<GoogleUser>(user).answer();
    // The values come from two places: the tokens and the server code from the response itself,
    // the rest from the ID token's claims. The picture is the one value that changes, from s96 to
    // s120.
    EXPECT_EQ(answer, (JsonValue{{"email", "ada@example.com"},
                                 {"idToken", idToken(full)},
                                 {"serverAuthCode", "sc"},
                                 {"accessToken", "at"},
                                 {"refreshToken", "rt"},
                                 {"userId", "1234"},
                                 {"displayName", "Ada Lovelace"},
                                 {"givenName", "Ada"},
                                 {"familyName", "Lovelace"},
                                 {"imageUrl", "https://lh3.example/a/photo=s120-c"}}));

    // No picture, no names, no server code; the kept refresh token stands in for a missing one.
    const JsonValue bare = {{"sub", "9"}, {"aud", JsonValue::array({"other", "client.apps"})}};
    // The audience is a list here, and it is enough that this client is one of its entries.
    const auto plain = GoogleUser::fromTokenResponse(
        {{"access_token", "at2"}, {"id_token", idToken(bare)}}, "client.apps", "kept");
    ASSERT_TRUE(std::holds_alternative<GoogleUser>(plain)) << std::get<std::string>(plain);
    // Missing parts differ in kind: email and server code become empty texts, while names and
    // picture become null. A page that tests for null depends on this.
    EXPECT_EQ(std::get<GoogleUser>(plain).answer(),
              (JsonValue{{"email", ""},
                         {"idToken", idToken(bare)},
                         {"serverAuthCode", ""},
                         {"accessToken", "at2"},
                         {"refreshToken", "kept"},
                         {"userId", "9"},
                         {"displayName", nullptr},
                         {"givenName", nullptr},
                         {"familyName", nullptr},
                         {"imageUrl", nullptr}}));
}

TEST(GoogleUserTest, TokenAnswersThatNameNoUserOfThisClientAreRefused) {
    const JsonValue claims = {{"sub", "1"}, {"aud", "client.apps"}};
    // The rows follow the stages of reading: a JSON object, both tokens present, a readable ID
    // token, the right audience, a user. A token without any audience counts as another client's.
    // The last row has the right audience and lacks only the subject, so it gets as far as the
    // final reason.
    const std::pair<JsonValue, std::string> cases[] = {
        {JsonValue::array(), "The token endpoint's answer is not a JSON object."},
        {{{"id_token", idToken(claims)}},
         "The token endpoint's answer has no access token or no ID token."},
        {{{"access_token", "at"}}, "The token endpoint's answer has no access token or no ID token."},
        {{{"access_token", "at"}, {"id_token", "not-a-jwt"}}, "The ID token cannot be read."},
        {{{"access_token", "at"}, {"id_token", "a.!!!.c"}}, "The ID token cannot be read."},
        {{{"access_token", "at"}, {"id_token", idToken({{"sub", "1"}, {"aud", "someone.else"}})}},
         "The ID token was issued to another client."},
        {{{"access_token", "at"}, {"id_token", idToken({{"sub", "1"}})}},
         "The ID token was issued to another client."},
        {{{"access_token", "at"}, {"id_token", idToken({{"aud", "client.apps"}})}},
         "The ID token names no user."},
    };
    for (const auto& [response, reason] : cases) {
        const auto outcome = GoogleUser::fromTokenResponse(response, "client.apps");
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << response.dump();
        EXPECT_EQ(std::get<std::string>(outcome), reason) << response.dump();
    }
}

TEST(GoogleUserTest, ProfileImageSizeOption) {
    // Only the number is replaced, and a trailing -c survives: =s96-c becomes =s120-c. The option
    // must be s and digits, optionally followed by -c, and must end the URL; =s96-rj has another
    // suffix and stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"https://lh3.example/a/x=s96-c", "https://lh3.example/a/x=s120-c"},
        {"https://lh3.example/a/x=s64", "https://lh3.example/a/x=s120"},
        // Not a size option at the end: left as it is.
        {"https://example.com/p.png", "https://example.com/p.png"},
        {"https://example.com/x=s96/p.png", "https://example.com/x=s96/p.png"},
        {"https://example.com/x=sabc", "https://example.com/x=sabc"},
        {"https://example.com/x=s96-rj", "https://example.com/x=s96-rj"},
    };
    for (const auto& [url, sized] : cases)
        EXPECT_EQ(profileImageURL(url, 120), sized) << url;
}

TEST(GooglePlusConfigurationTest, ClientIdFromThePreferenceOrTheReversedURLScheme) {
    const JsonValue info = {
        {"CFBundleURLTypes",
         JsonValue::array({{{"CFBundleURLName", "other"}, {"CFBundleURLSchemes", {"x.y"}}},
                           {{"CFBundleURLName", "REVERSED_CLIENT_ID"},
                            {"CFBundleURLSchemes", {"com.googleusercontent.apps.123-abc", "z"}}}})}};
    // The entry is found by its name, not its position, and the first of its schemes is used; z is
    // ignored.
    EXPECT_EQ(GooglePlusConfiguration::reversedClientId(info),
              "com.googleusercontent.apps.123-abc");
    TEVPreferences preferences;
    // With no preference set, the scheme's parts are reversed: com, googleusercontent, apps,
    // 123-abc becomes 123-abc, apps, googleusercontent, com. The hyphen does not split a part.
    EXPECT_EQ(GooglePlusConfiguration::clientId(preferences, info),
              "123-abc.apps.googleusercontent.com");
    // The value comes first and the setting's name second. The odd capitals show that the name is
    // matched without regard to case, and the preference then wins over the plist's scheme.
    preferences.setTevaraSetting("configured.id", "googlepluscLIENTid");
    EXPECT_EQ(GooglePlusConfiguration::clientId(preferences, info), "configured.id");

    // In turn: no URL types, no entry of the right name, the right entry without schemes, and a
    // text where an array belongs. Each must give no ID rather than throw.
    const JsonValue without[] = {
        JsonValue::object(),
        {{"CFBundleURLTypes", JsonValue::array({{{"CFBundleURLName", "other"},
                                                 {"CFBundleURLSchemes", {"a.b"}}}})}},
        {{"CFBundleURLTypes", JsonValue::array({{{"CFBundleURLName", "REVERSED_CLIENT_ID"},
                                                 {"CFBundleURLSchemes", JsonValue::array()}}})}},
        {{"CFBundleURLTypes", "REVERSED_CLIENT_ID"}},
    };
    for (const auto& plist : without) {
        EXPECT_EQ(GooglePlusConfiguration::reversedClientId(plist), std::nullopt) << plist.dump();
        EXPECT_EQ(GooglePlusConfiguration::clientId(TEVPreferences(), plist), std::nullopt);
    }
    EXPECT_EQ(GooglePlusConfiguration::reversedComponents("a.b.c"), "c.b.a");
    // With no dot there is one part, and reversing leaves it alone.
    EXPECT_EQ(GooglePlusConfiguration::reversedComponents("single"), "single");
}

TEST(GooglePlusConfigurationTest, PageOptionsBecomeTheSignInSettings) {
    // The web client's ID is passed on only when offline is true, so here it is dropped although
    // the page gave it. The scopes arrive as one text and are split at the space.
    const auto offlineOff = GooglePlusConfiguration::settings(
        {{"webClientId", "server.apps"}, {"offline", false}, {"scopes", "a b"}}, "id");
    EXPECT_EQ(offlineOff.serverClientId, std::nullopt);
    EXPECT_EQ(offlineOff.scopes, (std::vector<std::string>{"a", "b"}));

    const auto offlineOn = GooglePlusConfiguration::settings(
        {{"webClientId", "server.apps"},
         {"offline", true},
         {"hostedDomain", "example.com"},
         {"loginHint", "ada@example.com"}},
        "id");
    EXPECT_EQ(offlineOn.clientId, "id");
    EXPECT_EQ(offlineOn.serverClientId, "server.apps");
    EXPECT_EQ(offlineOn.hostedDomain, "example.com");
    EXPECT_EQ(offlineOn.loginHint, "ada@example.com");
    EXPECT_TRUE(offlineOn.scopes.empty());

    // "offline" must be the boolean; wrong types are left out; no options at all is fine.
    const auto loose = GooglePlusConfiguration::settings(
        {{"webClientId", "server.apps"}, {"offline", "true"}, {"loginHint", 5}}, "id");
    EXPECT_EQ(loose.serverClientId, std::nullopt);
    EXPECT_EQ(loose.loginHint, std::nullopt);
    // Null stands for a page that passed no options.
    EXPECT_TRUE(GooglePlusConfiguration::settings(nullptr, "id").scopes.empty());
}

TEST(GooglePlusConfigurationTest, EndpointsComeFromThePreferences) {
    TEVPreferences preferences;
    // Both the authorization and the token endpoint are required. With none or only one of them
    // set, the outcome is a text instead of endpoints.
    EXPECT_TRUE(std::holds_alternative<std::string>(GooglePlusConfiguration::endpoints(preferences)));
    preferences.setTevaraSetting("https://a.example/auth", "GooglePlusAuthorizationEndpoint");
    EXPECT_TRUE(std::holds_alternative<std::string>(GooglePlusConfiguration::endpoints(preferences)));
    preferences.setTevaraSetting("https://a.example/token", "GooglePlusTokenEndpoint");
    auto found = GooglePlusConfiguration::endpoints(preferences);
    ASSERT_TRUE(std::holds_alternative<GoogleSignInEndpoints>(found));
    EXPECT_EQ(std::get<GoogleSignInEndpoints>(found).token, "https://a.example/token");
    // Revocation endpoint and client secret are optional: leaving them unset does not spoil the
    // result.
    EXPECT_EQ(std::get<GoogleSignInEndpoints>(found).revocation, std::nullopt);
    EXPECT_EQ(std::get<GoogleSignInEndpoints>(found).clientSecret, std::nullopt);
}

TEST(GoogleSignInClientTest, ConsentPageURLCarriesTheRequest) {
    GoogleSignInSettings settings;
    settings.clientId = "id.apps";
    // The empty scope is skipped, and email is already among the three scopes sent every time, so
    // it is not repeated. Only the first entry is added, after openid, email and profile.
    settings.scopes = {"https://x/a", "", "email"};
    const auto plain = GoogleSignInClient::authorizationURL(
        "https://a.example/auth", settings, "http://127.0.0.1:4000/", "st", "ch");
    EXPECT_EQ(plain, "https://a.example/auth?response_type=code&client_id=id.apps"
                     "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4000%2F"
                     "&scope=openid%20email%20profile%20https%3A%2F%2Fx%2Fa"
                     "&code_challenge=ch&code_challenge_method=S256&state=st&access_type=offline");

    settings.scopes.clear();
    // The plus sign has to be sent as %2B, because a form-style reader takes a bare plus for a
    // space and would see another address.
    settings.loginHint = "a+b@example.com";
    settings.hostedDomain = "example.com";
    settings.serverClientId = "server.apps";
    // This endpoint already has a query, so the parameters continue it with an ampersand; a second
    // question mark would become part of the tenant value.
    const auto full = GoogleSignInClient::authorizationURL("https://a.example/auth?tenant=1",
                                                           settings, "r", "s", "c");
    EXPECT_TRUE(full.starts_with("https://a.example/auth?tenant=1&response_type=code&")) << full;
    // The three optional settings come last and in this order. The first URL, made without them,
    // ends at access_type.
    EXPECT_TRUE(full.ends_with("&login_hint=a%2Bb%40example.com&hd=example.com"
                               "&audience=server.apps"))
        << full;
}

TEST(OAuthHttpTest, TokensGoOnlyToHttpsOrThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://oauth2.example.com/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://localhost/token", true},
        {"http://[::1]:9/token", true},
        {"http://oauth2.example.com/token", false},
        {"http://127.0.0.2/token", false},
        {"ftp://127.0.0.1/token", false},
        {"/token", false},
        {"", false},
    };
    for (const auto& [url, acceptable] : cases)
        EXPECT_EQ(OAuthHttp::isAcceptableEndpoint(url), acceptable) << url;
}

} // namespace
