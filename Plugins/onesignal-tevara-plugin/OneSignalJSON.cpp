/*
 * Pure functions that reshape what the push client reports into the JSON objects the page
 * receives; they share no state and leave the caller's objects unchanged.
 */
#include "OneSignalJSON.hpp"

namespace OneSignalJSON {

namespace {

// An action whose JSON is not an object, or lacks the member, gives null, so the click object has
// the same keys either way.
Platform::JsonValue memberOrNull(const Platform::JsonValue& object, const char* name) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? Platform::JsonValue(nullptr) : *found;
}

Platform::JsonValue textOrNull(const std::optional<std::string>& text) {
    return text ? Platform::JsonValue(*text) : Platform::JsonValue(nullptr);
}

} // namespace

Platform::JsonValue renameStateChangesKey(const Platform::JsonValue& state,
                                          std::string_view renamedKey) {
    Platform::JsonValue renamed = state;
    if (!renamed.is_object() || !renamed.contains("isSubscribed"))
        return renamed;
    // The copy comes before the erase, which destroys the old value, and `renamedKey` must not
    // itself be "isSubscribed", or the state would lose it.
    renamed[std::string(renamedKey)] = renamed["isSubscribed"];
    renamed.erase("isSubscribed");
    return renamed;
}

Platform::JsonValue subscriptionChange(const Platform::JsonValue& from, const Platform::JsonValue& to,
                                       std::string_view renamedKey) {
    return {{"from", renameStateChangesKey(from, renamedKey)},
            {"to", renameStateChangesKey(to, renamedKey)}};
}

Platform::JsonValue inAppMessageClick(const InAppMessageAction& action) {
    return {{"clickName", textOrNull(action.clickName)},
            {"clickUrl", textOrNull(action.clickUrl)},
            {"firstClick", action.firstClick},
            {"closesMessage", action.closesMessage},
            {"outcomes", memberOrNull(action.json, "outcomes")},
            {"tags", memberOrNull(action.json, "tags")}};
}

Platform::JsonValue provisionalAuthorization(bool accepted) {
    return {{"accepted", accepted ? "true" : "false"}};
}

Platform::JsonValue valueAnswer(Platform::JsonValue value) {
    return {{"value", std::move(value)}};
}

Platform::JsonValue postNotificationFailure(const Platform::JsonValue& errorUserInfo) {
    // Only the presence of "returned" counts, so a null stored there is passed on as null; a
    // failure without it gets the fixed text.
    if (errorUserInfo.is_object() && errorUserInfo.contains("returned"))
        return errorUserInfo["returned"];
    return {{"error", "HTTP no response error"}};
}

} // namespace OneSignalJSON
