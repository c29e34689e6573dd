#pragma once

#include "Platform/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

// The objects the push bridge builds itself; everything else passes through from the push
// client as it is.
namespace OneSignalJSON {

// A subscription state with its "isSubscribed" moved to `renamedKey` ("isEmailSubscribed",
// "isSMSSubscribed"), value unchanged; a state without the key gets none.
Platform::JsonValue renameStateChangesKey(const Platform::JsonValue& state,
                                          std::string_view renamedKey);
// {"from": ..., "to": ...} of an e-mail or SMS subscription change.
Platform::JsonValue subscriptionChange(const Platform::JsonValue& from, const Platform::JsonValue& to,
                                       std::string_view renamedKey);

// What the push client tells of a click in an in-app message.
struct InAppMessageAction {
    std::optional<std::string> clickName;
    std::optional<std::string> clickUrl;
    bool firstClick = false;
    bool closesMessage = false;
    // The action's JSON representation; its "outcomes" and "tags" are forwarded.
    Platform::JsonValue json;
};
// The six-key click object.
Platform::JsonValue inAppMessageClick(const InAppMessageAction& action);

// {"accepted": "true"} or {"accepted": "false"}: text, not booleans.
Platform::JsonValue provisionalAuthorization(bool accepted);
// {"value": value}
Platform::JsonValue valueAnswer(Platform::JsonValue value);
// What a failed notification post answers: the server's answer when there was one.
Platform::JsonValue postNotificationFailure(const Platform::JsonValue& errorUserInfo);

} // namespace OneSignalJSON
