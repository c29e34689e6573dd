/*
 * Checks the JSON that the OneSignal bridge builds, by comparing whole values rather than single
 * keys, so an extra or a lost key fails as well. The first tests feed plain values and an
 * InAppMessageAction to OneSignalJSON; the last passes raw message bytes to OneSignalClient. No
 * test needs a running client or shares state with another.
 */
#include "OneSignalClient.hpp"
#include "OneSignalJSON.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;

TEST(OneSignalJSONTest, SubscriptionStatesGetTheirChannelsKey) {
    // Each row holds the state, the channel's key and the expected result. The old key must be
    // gone afterwards, while its value, false included, and the other keys stay.
    const std::tuple<JsonValue, const char*, JsonValue> cases[] = {
        {{{"emailAddress", "a@example.com"}, {"isSubscribed", true}},
         "isEmailSubscribed",
         {{"emailAddress", "a@example.com"}, {"isEmailSubscribed", true}}},
        {{{"isSubscribed", false}, {"smsNumber", nullptr}},
         "isSMSSubscribed",
         {{"smsNumber", nullptr}, {"isSMSSubscribed", false}}},
        // Nothing to rename: left as it is.
        {{{"smsNumber", "+1"}}, "isSMSSubscribed", {{"smsNumber", "+1"}}},
        {nullptr, "isSMSSubscribed", nullptr},
    };
    for (const auto& [state, key, renamed] : cases)
        EXPECT_EQ(OneSignalJSON::renameStateChangesKey(state, key), renamed) << state.dump();

    // Both halves go through the same renaming, so neither "from" nor "to" may keep isSubscribed.
    EXPECT_EQ(OneSignalJSON::subscriptionChange({{"isSubscribed", false}}, {{"isSubscribed", true}},
                                                "isEmailSubscribed"),
              (JsonValue{{"from", {{"isEmailSubscribed", false}}},
                         {"to", {{"isEmailSubscribed", true}}}}));
}

TEST(OneSignalJSONTest, InAppClickHasSixKeysWithNullsForWhatIsMissing) {
    OneSignalJSON::InAppMessageAction action;
    action.clickName = "buy";
    action.firstClick = true;
    // Only outcomes and tags are taken out of the json, so "other" must not show up in the answer.
    // The URL and closesMessage are left unset to pin what their defaults turn into: null and
    // false.
    action.json = {{"outcomes", JsonValue::array({{{"name", "o"}}})}, {"other", 1}};
    EXPECT_EQ(OneSignalJSON::inAppMessageClick(action),
              (JsonValue{{"clickName", "buy"},
                         {"clickUrl", nullptr},
                         {"firstClick", true},
                         {"closesMessage", false},
                         {"outcomes", JsonValue::array({{{"name", "o"}}})},
                         {"tags", nullptr}}));
}

TEST(OneSignalJSONTest, AnswersTheBridgeBuilds) {
    // The flag travels as the text "true" or "false", not as a JSON boolean.
    EXPECT_EQ(OneSignalJSON::provisionalAuthorization(true), (JsonValue{{"accepted", "true"}}));
    EXPECT_EQ(OneSignalJSON::provisionalAuthorization(false), (JsonValue{{"accepted", "false"}}));
    EXPECT_EQ(OneSignalJSON::valueAnswer(nullptr), (JsonValue{{"value", nullptr}}));
    // A "returned" object is passed on as it is and wins over "error". Without one the answer is a
    // fixed text, whatever the error said, and null info gives that text too.
    const std::pair<JsonValue, JsonValue> failures[] = {
        {{{"error", "x"}, {"returned", {{"errors", {"bad"}}}}}, {{"errors", {"bad"}}}},
        {{{"error", "Couldn't connect"}}, {{"error", "HTTP no response error"}}},
        {nullptr, {{"error", "HTTP no response error"}}},
    };
    for (const auto& [info, answer] : failures)
        EXPECT_EQ(OneSignalJSON::postNotificationFailure(info), answer) << info.dump();
}

TEST(OneSignalClientTest, PushMessagesBecomeNotifications) {
    const auto notification = [](const std::string& text, const std::string& id) {
        return OneSignalClient::notificationFromMessage(Platform::Bytes(text.begin(), text.end()),
                                                        id);
    };
    const std::string full =
        R"({"notificationId":"n1","title":"T","body":"B","additionalData":{"k":1},"launchURL":"https://x/"})";
    // rawPayload must be the received text itself, not a fresh dump of the parsed object.
    EXPECT_EQ(notification(full, "bus-id"), (JsonValue{{"notificationId", "n1"},
                                                      {"title", "T"},
                                                      {"body", "B"},
                                                      {"additionalData", {{"k", 1}}},
                                                      {"launchURL", "https://x/"},
                                                      {"rawPayload", full}}));
    // No id of its own: the distributor's message id stands in; plain text is the body.
    EXPECT_EQ(notification(R"({"title":"T"})", "bus-id")["notificationId"], "bus-id");
    // Text that is no JSON still yields all six keys, with null for those it cannot fill.
    EXPECT_EQ(notification("hello", "m2"), (JsonValue{{"notificationId", "m2"},
                                                     {"title", nullptr},
                                                     {"body", "hello"},
                                                     {"additionalData", nullptr},
                                                     {"launchURL", nullptr},
                                                     {"rawPayload", "hello"}}));
}

} // namespace
