/*
 * Gives every page action one shape: it takes the invoked command and returns nothing, so
 * arguments come from the command and an answer has to go back another way than the return value.
 * Control runs in both directions through the class. The page calls in through the public actions,
 * while the client hands holdBack a notification's JSON together with a completion. The two
 * private maps have matching string keys and can keep those two halves until completeNotification
 * brings the page's decision.
 */
#pragma once

#include "OneSignalClient.hpp"
#include "TEVPlugin.hpp"

#include <map>
#include <string>

// The page's side of the push client: page actions become client calls, the client's events go
// to the page's callbacks as JSON, and notifications that arrive while the app is in front wait
// for the page to say whether to show them. One per process: the client and the callbacks are
// process-wide, and the client starts with the application, before any page.
class OneSignalPush : public TEVPlugin {
public:
    explicit OneSignalPush(TEVWebViewEngineProtocol* webViewEngine);

    // The command is the only input an action gets, so a handler or observer action identifies its
    // page callback from the command alone.
    void init(const TEVInvokedUrlCommand& command);
    void setNotificationWillShowInForegroundHandler(const TEVInvokedUrlCommand& command);
    void setNotificationOpenedHandler(const TEVInvokedUrlCommand& command);
    // The other end of holdBack: the page's decision arrives as an ordinary command, so the held
    // notification it concerns has to be found from the command's arguments.
    void completeNotification(const TEVInvokedUrlCommand& command);
    void addPermissionObserver(const TEVInvokedUrlCommand& command);
    void addSubscriptionObserver(const TEVInvokedUrlCommand& command);
    void addEmailSubscriptionObserver(const TEVInvokedUrlCommand& command);
    void addSMSSubscriptionObserver(const TEVInvokedUrlCommand& command);
    void setInAppMessageClickHandler(const TEVInvokedUrlCommand& command);
    void setInAppMessageLifecycleHandler(const TEVInvokedUrlCommand& command);
    void setOnWillDisplayInAppMessageHandler(const TEVInvokedUrlCommand& command);
    void setOnDidDisplayInAppMessageHandler(const TEVInvokedUrlCommand& command);
    void setOnWillDismissInAppMessageHandler(const TEVInvokedUrlCommand& command);
    void setOnDidDismissInAppMessageHandler(const TEVInvokedUrlCommand& command);

    void getDeviceState(const TEVInvokedUrlCommand& command);
    void userProvidedPrivacyConsent(const TEVInvokedUrlCommand& command);
    void requiresUserPrivacyConsent(const TEVInvokedUrlCommand& command);
    void isLocationShared(const TEVInvokedUrlCommand& command);
    void getTriggerValueForKey(const TEVInvokedUrlCommand& command);

    void setLanguage(const TEVInvokedUrlCommand& command);
    void getTags(const TEVInvokedUrlCommand& command);
    void promptForPushNotificationsWithUserResponse(const TEVInvokedUrlCommand& command);
    void registerForProvisionalAuthorization(const TEVInvokedUrlCommand& command);
    void postNotification(const TEVInvokedUrlCommand& command);
    void setEmail(const TEVInvokedUrlCommand& command);
    void setUnauthenticatedEmail(const TEVInvokedUrlCommand& command);
    void logoutEmail(const TEVInvokedUrlCommand& command);
    void setSMSNumber(const TEVInvokedUrlCommand& command);
    void setUnauthenticatedSMSNumber(const TEVInvokedUrlCommand& command);
    void logoutSMSNumber(const TEVInvokedUrlCommand& command);
    void setExternalUserId(const TEVInvokedUrlCommand& command);
    void enterLiveActivity(const TEVInvokedUrlCommand& command);
    void exitLiveActivity(const TEVInvokedUrlCommand& command);

    void removeExternalUserId(const TEVInvokedUrlCommand& command);
    void sendOutcome(const TEVInvokedUrlCommand& command);
    void sendUniqueOutcome(const TEVInvokedUrlCommand& command);
    void sendOutcomeWithValue(const TEVInvokedUrlCommand& command);

    void setProvidesNotificationSettingsView(const TEVInvokedUrlCommand& command);
    void setLogLevel(const TEVInvokedUrlCommand& command);
    void sendTags(const TEVInvokedUrlCommand& command);
    void deleteTags(const TEVInvokedUrlCommand& command);
    void disablePush(const TEVInvokedUrlCommand& command);
    void setRequiresUserPrivacyConsent(const TEVInvokedUrlCommand& command);
    void provideUserConsent(const TEVInvokedUrlCommand& command);
    void setLaunchURLsInApp(const TEVInvokedUrlCommand& command);
    void addTriggers(const TEVInvokedUrlCommand& command);
    void removeTriggersForKeys(const TEVInvokedUrlCommand& command);
    void pauseInAppMessages(const TEVInvokedUrlCommand& command);
    void promptLocation(const TEVInvokedUrlCommand& command);
    void setLocationShared(const TEVInvokedUrlCommand& command);
    void ignored(const TEVInvokedUrlCommand& command);

private:
    // A notification the client was about to show while the app was in front.
    void holdBack(const std::string& notificationJSON, OneSignalClient::DisplayCompletion done);

    // The JSON half of a held notification; its completion sits in the map below. A map has one
    // entry per key, so two notifications with the same key cannot both wait here. Code that adds
    // to or removes from one map has to keep the other in step, or one half is left without its
    // partner.
    std::map<std::string, Platform::JsonValue> receivedNotificationCache_;
    // The completion is the way back to the client for a held notification, so dropping an entry
    // uncalled loses that way back. The class has no mutex, so access to both maps must not
    // overlap between threads.
    std::map<std::string, OneSignalClient::DisplayCompletion> notificationCompletionCache_;
};
