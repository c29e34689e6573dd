#pragma once

#include "OneSignalJSON.hpp"
#include "Platform/HttpRequest.hpp"
#include "Platform/Json.hpp"
#include "Platform/UnifiedPushConnector.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The push client: the device's subscription with the push service (its public REST API, at a
// base URL from the app's settings), messages through a UnifiedPush distributor on the session
// bus, shown as desktop notifications. One per process; main thread only.
//
// Its JSON: a notification is {"notificationId", "title", "body", "additionalData",
// "launchURL", "rawPayload"}; an opened result {"notification", "action": {"type": 0}}; the
// permission state {"hasPrompted", "provisional", "status"} (status 0 not asked, 2 allowed); the
// push subscription state {"userId", "pushToken", "isSubscribed", "isPushDisabled"}; e-mail and
// SMS states {"emailUserId", "emailAddress", "isSubscribed"} and {"smsUserId", "smsNumber",
// "isSubscribed"}; a change of any of them {"from", "to"}. A failure's user-info object is
// {"error": text}, with "returned" (the server's answer) and "statusCode" when it answered.
class OneSignalClient {
public:
    using Object = Platform::JsonValue;
    // ok: `value` is the result (null for none); otherwise the failure's user-info object.
    using Completion = std::function<void(bool ok, Object value)>;
    // Given the notification, shows it; given none, does not.
    using DisplayCompletion = std::function<void(std::optional<Object> notification)>;
    using ChangeObserver = std::function<void(const Object& change)>;
    using FromToObserver = std::function<void(const Object& from, const Object& to)>;
    struct InAppLifecycle {
        std::function<void(const Object&)> willDisplay, didDisplay, willDismiss, didDismiss;
    };

    static OneSignalClient& shared();

    // Settings of the app: the REST API's base URL ("https://host/api/v1") and, when the app
    // has one, its key. Tokens and keys never go to the log.
    void setRESTConfiguration(std::optional<std::string> baseURL, std::optional<std::string> key);
    void setWrapperType(std::string type) { wrapperType_ = std::move(type); }
    void setAppId(std::optional<std::string> appId) { appId_ = std::move(appId); }
    // Starts taking opened notifications; with an app id, registers the device and listens for
    // push messages.
    void initWithLaunchOptions(const Object& launchOptions);

    // The notification and the opened result come as JSON text.
    void setNotificationWillShowInForegroundHandler(
        std::function<void(const std::string& notification, DisplayCompletion)> handler);
    void setNotificationOpenedHandler(std::function<void(const std::string& result)> handler);
    void addPermissionObserver(ChangeObserver observer);
    void addSubscriptionObserver(ChangeObserver observer);
    void addEmailSubscriptionObserver(FromToObserver observer);
    void addSMSSubscriptionObserver(FromToObserver observer);
    // The desktop shows no in-app messages: the handlers are kept and never called.
    void setInAppMessageClickHandler(
        std::function<void(const OneSignalJSON::InAppMessageAction&)> handler);
    void setInAppMessageLifecycleHandler(InAppLifecycle handler);

    Object deviceState() const;
    bool requiresUserPrivacyConsent() const { return consentRequired_ && !consentGiven_; }
    void setRequiresUserPrivacyConsent(bool required);
    void consentGranted(bool granted);
    bool isLocationShared() const { return locationShared_; }
    void setLocationShared(bool shared) { locationShared_ = shared; }
    void promptLocation();
    void addTriggers(const Object& triggers);
    void removeTriggersForKeys(const Object& keys);
    Object triggerValueForKey(const std::string& key) const;
    void pauseInAppMessages(bool paused) { inAppPaused_ = paused; }
    void setLaunchURLsInApp(bool inApp) { launchURLsInApp_ = inApp; }
    void setProvidesNotificationSettingsView(bool provides) { providesSettingsView_ = provides; }
    bool providesNotificationSettingsView() const { return providesSettingsView_; }
    void setLogLevel(int logLevel, int visualLevel);
    // Lines at `level` or below the log level (1 fatal ... 6 verbose) go to the app's log.
    void log(int level, const std::string& message) const;
    void disablePush(bool disabled);

    void setLanguage(const std::string& language, Completion done);
    void getTags(Completion done);
    void sendTags(const Object& tags);
    void deleteTags(const Object& keys);
    void promptForPushNotifications(bool fallbackToSettings, std::function<void(bool)> done);
    void registerForProvisionalAuthorization(std::function<void(bool)> done);
    void postNotification(const Object& notification, Completion done);
    void setEmail(const std::string& email, const std::optional<std::string>& authHash,
                  Completion done);
    void logoutEmail(Completion done);
    void setSMSNumber(const std::string& number, const std::optional<std::string>& authHash,
                      Completion done);
    void logoutSMSNumber(Completion done);
    void setExternalUserId(const std::string& id, const std::optional<std::string>& authHash,
                           Completion done);
    void removeExternalUserId(Completion done);
    void sendOutcome(const std::string& name, std::optional<double> value, bool unique,
                     Completion done);
    void enterLiveActivity(const std::string& activityId, const std::string& token,
                           Completion done);
    void exitLiveActivity(const std::string& activityId, Completion done);

    // A push message as the distributor delivered it; public for the connector's events.
    void messageArrived(const Platform::Bytes& message, const std::string& messageId);
    // The notification a push message describes.
    static Object notificationFromMessage(const Platform::Bytes& message,
                                          const std::string& messageId);

private:
    OneSignalClient();

    // Runs once the device has its id with the service (at once when it has), or fails with
    // the reason it cannot get one.
    void whenRegistered(std::function<void()> work, Completion failed);
    void registerDevice();
    void registrationEnded(std::optional<Object> failure);
    // Tells the service the distributor's latest endpoint.
    void syncToken();
    void request(const std::string& method, const std::string& path, const Object& body,
                 Completion done);
    void startNextRequest();
    static void answerRequest(const Platform::HttpResult& result, const Platform::Bytes& bytes,
                              const Completion& done);
    Object appBody(Object body) const;
    Object pushState() const;
    Object permissionState() const;
    Object emailState() const;
    Object smsState() const;
    void changePushState(const std::function<void()>& change);
    void changeEmailState(const std::function<void()>& change);
    void changeSMSState(const std::function<void()>& change);
    void display(const Object& notification);
    void opened(const std::string& payload);
    void keep(const char* key, const std::optional<std::string>& value);
    std::optional<std::string> kept(const char* key) const;

    std::optional<std::string> baseURL_, apiKey_, appId_;
    std::string wrapperType_;
    bool initialized_ = false;
    bool registering_ = false;
    std::vector<std::pair<std::function<void()>, Completion>> waiting_;
    std::shared_ptr<Platform::UnifiedPushConnector> connector_;
    std::deque<Platform::HttpRequest> queuedRequests_;
    bool requestInFlight_ = false;

    std::optional<std::string> playerId_, emailId_, email_, smsId_, sms_;
    // The endpoint the service knows, and the distributor's latest.
    std::optional<std::string> pushToken_, pendingToken_;
    std::optional<std::string> emailAuthHash_;
    bool pushDisabled_ = false;
    bool hasPrompted_ = false;
    bool consentRequired_ = false, consentGiven_ = false;
    bool locationShared_ = true;
    bool inAppPaused_ = false, launchURLsInApp_ = false, providesSettingsView_ = false;
    int logLevel_ = 3;
    Object triggers_ = Object::object();
    std::set<std::string> uniqueOutcomesSent_;

    std::function<void(const std::string&, DisplayCompletion)> willShow_;
    std::function<void(const std::string&)> openedHandler_;
    std::vector<std::string> openedWaiting_;
    std::vector<ChangeObserver> permissionObservers_, subscriptionObservers_;
    std::vector<FromToObserver> emailObservers_, smsObservers_;
    std::function<void(const OneSignalJSON::InAppMessageAction&)> inAppClick_;
    InAppLifecycle inAppLifecycle_;
};
