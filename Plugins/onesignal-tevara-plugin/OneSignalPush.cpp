/*
 * Carries plugin actions from the page to the process's one push client, and the client's answers
 * and events back as plugin results. An action reads its arguments, stores its callback id in a
 * slot or hands it to a lambda, and calls the client; the answer then leaves through send. Results
 * go out through the delegate that init stores, so nothing reaches the page before init has run,
 * and the opened handler has to be set before init if a stored opening is to find its callback id.
 * Foreground notifications wait in two caches of the plugin object until the page calls
 * completeNotification.
 */
#include "OneSignalPush.hpp"

#include "OneSignalJSON.hpp"
#include "Platform/Application.hpp"
#include "TEVCommandDelegate.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVPluginResult.hpp"
#include "TEVPreferences.hpp"

#include <optional>

namespace {

using Object = Platform::JsonValue;
using CallbackId = std::optional<std::string>;

// Process-wide, as the client is: events can come before any page, and one bridge serves them.
std::weak_ptr<TEVCommandDelegate> pluginCommandDelegate;
// The latest opened result as JSON text, waiting for a page. A second opening before init replaces
// the first.
std::optional<std::string> actionNotification;
// Weak, so the handler that the client keeps does not hold the plugin object alive.
std::weak_ptr<TEVPlugin> bridge;

// Callback id slots: empty until the page calls the matching action, then overwritten by later
// calls. They live at namespace scope because lambdas held by the client refer to them, so they
// must outlast the plugin object.
CallbackId notificationWillShowInForegoundCallbackId;
CallbackId notificationOpenedCallbackId;
CallbackId permissionObserverCallbackId;
CallbackId subscriptionObserverCallbackId;
CallbackId emailSubscriptionCallbackId;
CallbackId smsSubscriptionCallbackId;
CallbackId setLanguageCallbackId;
CallbackId getTagsCallbackId;
CallbackId promptForPushNotificationsWithUserResponseCallbackId;
CallbackId registerForProvisionalAuthorizationCallbackId;
CallbackId postNotificationCallbackId;
CallbackId setEmailCallbackId;
CallbackId setUnauthenticatedEmailCallbackId;
CallbackId logoutEmailCallbackId;
CallbackId setSMSNumberCallbackId;
CallbackId setUnauthenticatedSMSNumberCallbackId;
CallbackId logoutSMSNumberCallbackId;
CallbackId setExternalIdCallbackId;
CallbackId inAppMessageWillDisplayCallbackId;
CallbackId inAppMessageDidDisplayCallbackId;
CallbackId inAppMessageWillDismissCallbackId;
CallbackId inAppMessageDidDismissCallbackId;
CallbackId enterLiveActivityCallbackId;
CallbackId exitLiveActivityCallbackId;

OneSignalClient& client() {
    return OneSignalClient::shared();
}

void send(const CallbackId& callbackId, TEVPluginResult result) {
    // The page's callback is kept after an answer, since observers and notification handlers send
    // many results to the same id; this covers one-time answers as well.
    result.setKeepCallbackAsBool(true);
    if (const auto delegate = pluginCommandDelegate.lock())
        delegate->sendPluginResult(result, callbackId);
}

void successCallback(const CallbackId& callbackId, Object message) {
    send(callbackId, TEVPluginResult::messageAsDictionary(TEVCommandStatus_OK, std::move(message)));
}

void successCallbackBoolean(const CallbackId& callbackId, bool message) {
    send(callbackId, TEVPluginResult::messageAsBool(TEVCommandStatus_OK, message));
}

void failureCallback(const CallbackId& callbackId, Object message) {
    send(callbackId,
         TEVPluginResult::messageAsDictionary(TEVCommandStatus_ERROR, std::move(message)));
}

// A client completion that answers the callback the slot holds when the answer comes.
OneSignalClient::Completion answerSlot(const CallbackId& slot) {
    // Captures the slot itself, not its current id, so the argument must have static lifetime: a
    // local CallbackId would dangle by the time the answer comes.
    return [&slot](bool ok, Object value) {
        if (ok)
            successCallback(slot, std::move(value));
        else
            failureCallback(slot, std::move(value));
    };
}

// Copies the id into the closure, so two sendOutcome calls in flight are each answered on their
// own callback.
OneSignalClient::Completion answerCall(CallbackId callbackId) {
    return [callbackId](bool ok, Object value) {
        if (ok)
            successCallback(callbackId, std::move(value));
        else
            failureCallback(callbackId, std::move(value));
    };
}

// Called from the launch hook with no app id, so that the client can take opened notifications,
// and again from init with the id found there, so that it can register. The app id is set first
// because initWithLaunchOptions acts on it.
void initOneSignalObject(const Object& launchOptions, std::optional<std::string> appId) {
    client().setWrapperType("tevara");
    client().setAppId(std::move(appId));
    client().initWithLaunchOptions(launchOptions);
}

// The opened result as JSON; none when it does not parse (it stays stored then).
void processNotificationOpened(const std::string& result) {
    auto parsed = Object::parse(result, nullptr, false);
    if (parsed.is_discarded())
        return;
    successCallback(notificationOpenedCallbackId, std::move(parsed));
    // Has to come last: when init calls this, `result` refers to the string inside
    // actionNotification, and the reset destroys it.
    actionNotification.reset();
}

void notificationOpened(const std::string& result) {
    // Stored before the delegate is checked, so an opening that arrives with no page stays until
    // init sends it.
    actionNotification = result;
    if (!pluginCommandDelegate.expired())
        processNotificationOpened(result);
}

// The client starts with the application, so a notification opened to start the app is taken
// before the page exists, and kept for "init".
const bool launchHookInstalled = [] {
    Platform::Application::addLaunchHook([] {
        client().setNotificationOpenedHandler(notificationOpened);
        initOneSignalObject(nullptr, std::nullopt);
    });
    // The value only gives the initializer something to return; running it while static objects
    // are set up is what installs the hook.
    return true;
}();

std::optional<std::string> textArgument(const TEVInvokedUrlCommand& command, std::size_t index) {
    const Object value = command.argumentAtIndex(index);
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

// Accepts true, or a number other than zero: 1 and -0.5 give true, while 0, null and the text
// "true" give false.
bool boolArgument(const TEVInvokedUrlCommand& command, std::size_t index) {
    const Object value = command.argumentAtIndex(index);
    return value.is_boolean() ? value.get<bool>() : value.is_number() && value.get<double>() != 0;
}

std::optional<std::string> settingText(const TEVCommandDelegate& delegate, const char* name) {
    auto text = delegate.settings()->tevaraStringSettingForKey(name);
    return text && !text->empty() ? text : std::nullopt;
}

} // namespace

OneSignalPush::OneSignalPush(TEVWebViewEngineProtocol* webViewEngine) : TEVPlugin(webViewEngine) {
    (void)launchHookInstalled;
// The macro turns the method name into the action name the page calls, so renaming a method here
// also changes what the page has to call.
#define ACTION(name) registerAction(#name, &OneSignalPush::name)
    ACTION(init);
    ACTION(setNotificationWillShowInForegroundHandler);
    ACTION(setNotificationOpenedHandler);
    ACTION(completeNotification);
    ACTION(addPermissionObserver);
    ACTION(addSubscriptionObserver);
    ACTION(addEmailSubscriptionObserver);
    ACTION(addSMSSubscriptionObserver);
    ACTION(setInAppMessageClickHandler);
    ACTION(setInAppMessageLifecycleHandler);
    ACTION(setOnWillDisplayInAppMessageHandler);
    ACTION(setOnDidDisplayInAppMessageHandler);
    ACTION(setOnWillDismissInAppMessageHandler);
    ACTION(setOnDidDismissInAppMessageHandler);
    ACTION(getDeviceState);
    ACTION(userProvidedPrivacyConsent);
    ACTION(requiresUserPrivacyConsent);
    ACTION(isLocationShared);
    ACTION(getTriggerValueForKey);
    ACTION(setLanguage);
    ACTION(getTags);
    ACTION(promptForPushNotificationsWithUserResponse);
    ACTION(registerForProvisionalAuthorization);
    ACTION(postNotification);
    ACTION(setEmail);
    ACTION(setUnauthenticatedEmail);
    ACTION(logoutEmail);
    ACTION(setSMSNumber);
    ACTION(setUnauthenticatedSMSNumber);
    ACTION(logoutSMSNumber);
    ACTION(setExternalUserId);
    ACTION(enterLiveActivity);
    ACTION(exitLiveActivity);
    ACTION(removeExternalUserId);
    ACTION(sendOutcome);
    ACTION(sendUniqueOutcome);
    ACTION(sendOutcomeWithValue);
    ACTION(setProvidesNotificationSettingsView);
    ACTION(setLogLevel);
    ACTION(sendTags);
    ACTION(deleteTags);
    ACTION(disablePush);
    ACTION(setRequiresUserPrivacyConsent);
    ACTION(provideUserConsent);
    ACTION(setLaunchURLsInApp);
    ACTION(addTriggers);
    ACTION(removeTriggersForKeys);
    ACTION(pauseInAppMessages);
    ACTION(promptLocation);
    ACTION(setLocationShared);
#undef ACTION
    for (const char* name : {"clearOneSignalNotifications", "unsubscribeWhenNotificationsAreDisabled",
                             "removeNotification", "removeGroupedNotifications"})
        registerAction(name, &OneSignalPush::ignored);
}

// MARK: Set-up and events

void OneSignalPush::init(const TEVInvokedUrlCommand& command) {
    const auto delegate = commandDelegate();
    if (!delegate)
        return;
    // Completions held for an earlier page are dropped without being run; a completeNotification
    // for one of their ids then only logs.
    receivedNotificationCache_.clear();
    notificationCompletionCache_.clear();
    // Set before the client is started and the stored opening is sent, because send reaches the
    // page only through this delegate.
    pluginCommandDelegate = delegate;
    bridge = weak_from_this();
    client().setRESTConfiguration(settingText(*delegate, "OneSignalRESTAPIURL"),
                                  settingText(*delegate, "OneSignalRESTAPIKey"));
    // The page's app id, else the app's setting.
    auto appId = textArgument(command, 0);
    // An empty text counts as no app id: init("") with the setting "abc" uses "abc". With neither,
    // the client gets none.
    if (!appId || appId->empty())
        appId = settingText(*delegate, "OneSignalAppId");
    initOneSignalObject(nullptr, appId);
    // A stored text that does not parse stays in place and is tried again at the next init.
    if (actionNotification)
        processNotificationOpened(*actionNotification);
}

// The lambda captures nothing and looks up the plugin object through `bridge` when a notification
// comes, so a later init redirects it without a new handler.
void OneSignalPush::setNotificationWillShowInForegroundHandler(const TEVInvokedUrlCommand& command) {
    notificationWillShowInForegoundCallbackId = command.callbackId();
    client().setNotificationWillShowInForegroundHandler(
        [](const std::string& notification, OneSignalClient::DisplayCompletion done) {
            // `bridge` is assigned only in init, from a OneSignalPush, which makes the downcast
            // hold. With no live object nobody could call completeNotification, so the
            // notification is handed back for display at once.
            if (const auto self = std::static_pointer_cast<OneSignalPush>(bridge.lock()))
                self->holdBack(notification, std::move(done));
            else
                done(Object::parse(notification, nullptr, false));
        });
}

void OneSignalPush::holdBack(const std::string& notificationJSON,
                             OneSignalClient::DisplayCompletion done) {
    auto notification = Object::parse(notificationJSON, nullptr, false);
    if (notification.is_discarded())
        return;
    const Object id = notification.value("notificationId", Object());
    // Must match the key completeNotification builds from its first argument: "a1" stays a1, the
    // number 7 becomes "7", and a missing id becomes "null".
    const std::string key = id.is_string() ? id.get<std::string>() : id.dump();
    // Both caches get the same key, and they get it before the page hears of the notification, so
    // its completeNotification finds the entry. A second notification with the same id replaces
    // the first in both.
    receivedNotificationCache_[key] = notification;
    notificationCompletionCache_[key] = std::move(done);
    successCallback(notificationWillShowInForegoundCallbackId, std::move(notification));
}

void OneSignalPush::completeNotification(const TEVInvokedUrlCommand& command) {
    // Text is taken as it is and anything else in its dumped form, so the number 7 finds the entry
    // that holdBack stored under "7".
    const std::string id = textArgument(command, 0).value_or(command.argumentAtIndex(0).dump());
    const bool show = boolArgument(command, 1);
    const auto completion = notificationCompletionCache_.find(id);
    if (completion == notificationCompletionCache_.end()) {
        client().log(2, "OneSignal (objc): could not find notification completion block with id: " +
                            id);
        return;
    }
    // Completion and notification are taken out before their entries are erased, and the entries
    // are gone before `done` runs, so a held completion runs at most once and a repeated call ends
    // in the log line above.
    auto done = std::move(completion->second);
    const Object notification = receivedNotificationCache_[id];
    notificationCompletionCache_.erase(completion);
    receivedNotificationCache_.erase(id);
    done(show ? std::optional(notification) : std::nullopt);
}

// Installs the same function as the launch hook, so only the callback id is new. An opening
// already in actionNotification is sent by init, not here.
void OneSignalPush::setNotificationOpenedHandler(const TEVInvokedUrlCommand& command) {
    notificationOpenedCallbackId = command.callbackId();
    client().setNotificationOpenedHandler(notificationOpened);
}

void OneSignalPush::addPermissionObserver(const TEVInvokedUrlCommand& command) {
    // The client has no call to remove an observer, so this flag adds it once per process; later
    // calls, for example after a page reload, only change the slot the lambda reads. Without it a
    // reload would add a second observer and the page would get each change twice. The three
    // observers below work the same way.
    static bool registered = false;
    permissionObserverCallbackId = command.callbackId();
    if (!std::exchange(registered, true))
        client().addPermissionObserver(
            [](const Object& change) { successCallback(permissionObserverCallbackId, change); });
}

void OneSignalPush::addSubscriptionObserver(const TEVInvokedUrlCommand& command) {
    static bool registered = false;
    subscriptionObserverCallbackId = command.callbackId();
    if (!std::exchange(registered, true))
        client().addSubscriptionObserver(
            [](const Object& change) { successCallback(subscriptionObserverCallbackId, change); });
}

void OneSignalPush::addEmailSubscriptionObserver(const TEVInvokedUrlCommand& command) {
    static bool registered = false;
    emailSubscriptionCallbackId = command.callbackId();
    if (!std::exchange(registered, true))
        client().addEmailSubscriptionObserver([](const Object& from, const Object& to) {
            successCallback(emailSubscriptionCallbackId,
                            OneSignalJSON::subscriptionChange(from, to, "isEmailSubscribed"));
        });
}

void OneSignalPush::addSMSSubscriptionObserver(const TEVInvokedUrlCommand& command) {
    static bool registered = false;
    smsSubscriptionCallbackId = command.callbackId();
    if (!std::exchange(registered, true))
        client().addSMSSubscriptionObserver([](const Object& from, const Object& to) {
            successCallback(smsSubscriptionCallbackId,
                            OneSignalJSON::subscriptionChange(from, to, "isSMSSubscribed"));
        });
}

void OneSignalPush::setInAppMessageClickHandler(const TEVInvokedUrlCommand& command) {
    client().setInAppMessageClickHandler(
        [callbackId = command.callbackId()](const OneSignalJSON::InAppMessageAction& action) {
            successCallback(callbackId, OneSignalJSON::inAppMessageClick(action));
        });
}

void OneSignalPush::setInAppMessageLifecycleHandler(const TEVInvokedUrlCommand&) {
    const auto forward = [](const CallbackId& slot) {
        // The reference reaches the namespace-scope slot, so it stays valid after `forward`
        // returns, and the id is read when the event comes. Events whose slot the page has not set
        // are not sent.
        return [&slot](const Object& message) {
            if (slot)
                successCallback(slot, message);
        };
    };
    // Positional, in the order of InAppLifecycle's members. All four have the same type, so a swap
    // would still compile and send events to the wrong callback.
    client().setInAppMessageLifecycleHandler({forward(inAppMessageWillDisplayCallbackId),
                                              forward(inAppMessageDidDisplayCallbackId),
                                              forward(inAppMessageWillDismissCallbackId),
                                              forward(inAppMessageDidDismissCallbackId)});
}

// This and the next three only fill slots; the forwarders above read them at event time, so the
// page may make these calls before or after setInAppMessageLifecycleHandler.
void OneSignalPush::setOnWillDisplayInAppMessageHandler(const TEVInvokedUrlCommand& command) {
    inAppMessageWillDisplayCallbackId = command.callbackId();
}
void OneSignalPush::setOnDidDisplayInAppMessageHandler(const TEVInvokedUrlCommand& command) {
    inAppMessageDidDisplayCallbackId = command.callbackId();
}
void OneSignalPush::setOnWillDismissInAppMessageHandler(const TEVInvokedUrlCommand& command) {
    inAppMessageWillDismissCallbackId = command.callbackId();
}
void OneSignalPush::setOnDidDismissInAppMessageHandler(const TEVInvokedUrlCommand& command) {
    inAppMessageDidDismissCallbackId = command.callbackId();
}

// MARK: Immediate answers

void OneSignalPush::getDeviceState(const TEVInvokedUrlCommand& command) {
    successCallback(command.callbackId(), client().deviceState());
}

// Answers true also when consent is not required at all, because the client's check holds only for
// required and not yet given. Required and not given answers false; not required answers true,
// whatever was granted.
void OneSignalPush::userProvidedPrivacyConsent(const TEVInvokedUrlCommand& command) {
    successCallbackBoolean(command.callbackId(), !client().requiresUserPrivacyConsent());
}

void OneSignalPush::requiresUserPrivacyConsent(const TEVInvokedUrlCommand& command) {
    successCallback(command.callbackId(),
                    OneSignalJSON::valueAnswer(client().requiresUserPrivacyConsent()));
}

void OneSignalPush::isLocationShared(const TEVInvokedUrlCommand& command) {
    successCallback(command.callbackId(), OneSignalJSON::valueAnswer(client().isLocationShared()));
}

void OneSignalPush::getTriggerValueForKey(const TEVInvokedUrlCommand& command) {
    successCallback(command.callbackId(), OneSignalJSON::valueAnswer(client().triggerValueForKey(
                                              textArgument(command, 0).value_or(""))));
}

// MARK: Answers through a slot

void OneSignalPush::setLanguage(const TEVInvokedUrlCommand& command) {
    // The slot is filled before the client is called, so the right id is there even if the
    // completion runs within the call. The other actions in this section keep the same order.
    setLanguageCallbackId = command.callbackId();
    client().setLanguage(textArgument(command, 0).value_or(""), answerSlot(setLanguageCallbackId));
}

void OneSignalPush::getTags(const TEVInvokedUrlCommand& command) {
    getTagsCallbackId = command.callbackId();
    client().getTags(answerSlot(getTagsCallbackId));
}

void OneSignalPush::promptForPushNotificationsWithUserResponse(const TEVInvokedUrlCommand& command) {
    promptForPushNotificationsWithUserResponseCallbackId = command.callbackId();
    client().promptForPushNotifications(boolArgument(command, 0), [](bool accepted) {
        successCallbackBoolean(promptForPushNotificationsWithUserResponseCallbackId, accepted);
    });
}

void OneSignalPush::registerForProvisionalAuthorization(const TEVInvokedUrlCommand& command) {
    registerForProvisionalAuthorizationCallbackId = command.callbackId();
    client().registerForProvisionalAuthorization([](bool accepted) {
        successCallback(registerForProvisionalAuthorizationCallbackId,
                        OneSignalJSON::provisionalAuthorization(accepted));
    });
}

void OneSignalPush::postNotification(const TEVInvokedUrlCommand& command) {
    postNotificationCallbackId = command.callbackId();
    // Does not use answerSlot because a failure is cut down first: the page gets the server's own
    // answer when there is one, else {"error": "HTTP no response error"}, not the whole error
    // object.
    client().postNotification(command.argumentAtIndex(0), [](bool ok, Object value) {
        if (ok)
            successCallback(postNotificationCallbackId, std::move(value));
        else
            failureCallback(postNotificationCallbackId,
                            OneSignalJSON::postNotificationFailure(value));
    });
}

void OneSignalPush::setEmail(const TEVInvokedUrlCommand& command) {
    setEmailCallbackId = command.callbackId();
    // The second argument is the auth hash. When it is missing or not text the client gets none,
    // as from setUnauthenticatedEmail, but the answer uses a different slot. setSMSNumber treats
    // its hash the same way.
    client().setEmail(textArgument(command, 0).value_or(""), textArgument(command, 1),
                      answerSlot(setEmailCallbackId));
}

void OneSignalPush::setUnauthenticatedEmail(const TEVInvokedUrlCommand& command) {
    setUnauthenticatedEmailCallbackId = command.callbackId();
    client().setEmail(textArgument(command, 0).value_or(""), std::nullopt,
                      answerSlot(setUnauthenticatedEmailCallbackId));
}

void OneSignalPush::logoutEmail(const TEVInvokedUrlCommand& command) {
    logoutEmailCallbackId = command.callbackId();
    client().logoutEmail(answerSlot(logoutEmailCallbackId));
}

void OneSignalPush::setSMSNumber(const TEVInvokedUrlCommand& command) {
    setSMSNumberCallbackId = command.callbackId();
    client().setSMSNumber(textArgument(command, 0).value_or(""), textArgument(command, 1),
                          answerSlot(setSMSNumberCallbackId));
}

void OneSignalPush::setUnauthenticatedSMSNumber(const TEVInvokedUrlCommand& command) {
    setUnauthenticatedSMSNumberCallbackId = command.callbackId();
    client().setSMSNumber(textArgument(command, 0).value_or(""), std::nullopt,
                          answerSlot(setUnauthenticatedSMSNumberCallbackId));
}

void OneSignalPush::logoutSMSNumber(const TEVInvokedUrlCommand& command) {
    logoutSMSNumberCallbackId = command.callbackId();
    client().logoutSMSNumber(answerSlot(logoutSMSNumberCallbackId));
}

void OneSignalPush::setExternalUserId(const TEVInvokedUrlCommand& command) {
    setExternalIdCallbackId = command.callbackId();
    client().setExternalUserId(textArgument(command, 0).value_or(""), textArgument(command, 1),
                               [](bool ok, Object value) {
                                   if (ok) {
                                       successCallback(setExternalIdCallbackId, std::move(value));
                                       return;
                                   }
                                   // The dump has to come before the move below, which may leave
                                   // `value` empty.
                                   client().log(6, "Set external user id Failure with error: " +
                                                       value.dump());
                                   failureCallback(setExternalIdCallbackId, std::move(value));
                               });
}

void OneSignalPush::enterLiveActivity(const TEVInvokedUrlCommand& command) {
    enterLiveActivityCallbackId = command.callbackId();
    client().enterLiveActivity(textArgument(command, 0).value_or(""),
                               textArgument(command, 1).value_or(""),
                               answerSlot(enterLiveActivityCallbackId));
}

void OneSignalPush::exitLiveActivity(const TEVInvokedUrlCommand& command) {
    exitLiveActivityCallbackId = command.callbackId();
    client().exitLiveActivity(textArgument(command, 0).value_or(""),
                              answerSlot(exitLiveActivityCallbackId));
}

// MARK: Answers on the action's own callback

void OneSignalPush::removeExternalUserId(const TEVInvokedUrlCommand& command) {
    // The id is captured by value and not kept in a slot, so overlapping calls are answered
    // separately.
    client().removeExternalUserId([callbackId = command.callbackId()](bool ok, Object value) {
        if (ok) {
            successCallback(callbackId, std::move(value));
            return;
        }
        client().log(6, "Remove external user id Failure with error: " + value.dump());
        failureCallback(callbackId, std::move(value));
    });
}

void OneSignalPush::sendOutcome(const TEVInvokedUrlCommand& command) {
    // None is the outcome's value and false its unique flag; sendUniqueOutcome differs only in the
    // flag, sendOutcomeWithValue only in the value.
    client().sendOutcome(textArgument(command, 0).value_or(""), std::nullopt, false,
                         answerCall(command.callbackId()));
}

void OneSignalPush::sendUniqueOutcome(const TEVInvokedUrlCommand& command) {
    client().sendOutcome(textArgument(command, 0).value_or(""), std::nullopt, true,
                         answerCall(command.callbackId()));
}

void OneSignalPush::sendOutcomeWithValue(const TEVInvokedUrlCommand& command) {
    // A number is passed as a double, so 2 becomes 2.0; the text "2" is not converted, and the
    // client gets the outcome without a value.
    const Object value = command.argumentAtIndex(1);
    client().sendOutcome(textArgument(command, 0).value_or(""),
                         value.is_number() ? std::optional(value.get<double>()) : std::nullopt,
                         false, answerCall(command.callbackId()));
}

// MARK: No answer

void OneSignalPush::setProvidesNotificationSettingsView(const TEVInvokedUrlCommand& command) {
    client().setProvidesNotificationSettingsView(boolArgument(command, 0));
}

void OneSignalPush::setLogLevel(const TEVInvokedUrlCommand& command) {
    // Anything but a number gives 0, which is below the client's lowest level, 1 for fatal. A
    // fraction is cut off: 3.7 gives 3.
    const auto level = [&](std::size_t index) {
        const Object value = command.argumentAtIndex(index);
        return value.is_number() ? value.get<int>() : 0;
    };
    client().setLogLevel(level(0), level(1));
}

void OneSignalPush::sendTags(const TEVInvokedUrlCommand& command) {
    client().sendTags(command.argumentAtIndex(0));
}

// Passes the whole argument list as the keys, so the page calls it with "a", "b" and not with one
// list.
void OneSignalPush::deleteTags(const TEVInvokedUrlCommand& command) {
    client().deleteTags(command.arguments());
}

void OneSignalPush::disablePush(const TEVInvokedUrlCommand& command) {
    client().disablePush(boolArgument(command, 0));
}

// Without arguments the client's setting stays as it was; with one, null or text counts as false
// and turns the requirement off. provideUserConsent has the same guard, so an empty call neither
// grants nor withdraws consent.
void OneSignalPush::setRequiresUserPrivacyConsent(const TEVInvokedUrlCommand& command) {
    if (!command.arguments().empty())
        client().setRequiresUserPrivacyConsent(boolArgument(command, 0));
}

void OneSignalPush::provideUserConsent(const TEVInvokedUrlCommand& command) {
    if (!command.arguments().empty())
        client().consentGranted(boolArgument(command, 0));
}

void OneSignalPush::setLaunchURLsInApp(const TEVInvokedUrlCommand& command) {
    client().setLaunchURLsInApp(boolArgument(command, 0));
}

void OneSignalPush::addTriggers(const TEVInvokedUrlCommand& command) {
    client().addTriggers(command.argumentAtIndex(0));
}

// The keys are the first argument itself, so here the page passes one list, ["a", "b"], unlike
// deleteTags.
void OneSignalPush::removeTriggersForKeys(const TEVInvokedUrlCommand& command) {
    client().removeTriggersForKeys(command.argumentAtIndex(0));
}

void OneSignalPush::pauseInAppMessages(const TEVInvokedUrlCommand& command) {
    client().pauseInAppMessages(boolArgument(command, 0));
}

void OneSignalPush::promptLocation(const TEVInvokedUrlCommand&) {
    client().promptLocation();
}

void OneSignalPush::setLocationShared(const TEVInvokedUrlCommand& command) {
    client().setLocationShared(boolArgument(command, 0));
}

// Sends no result, so a page must not wait for an answer from the action names registered to it.
void OneSignalPush::ignored(const TEVInvokedUrlCommand&) {}
