/*
 * onesignal.js: tevara.plugins.OneSignal, push notifications through the OneSignal service, over
 * the OneSignalPush plugin. Load it with a <script> after tevara.js. Usable once deviceready has
 * fired. The service's REST API and keys come from config.xml (the preferences
 * OneSignalRESTAPIURL, OneSignalRESTAPIKey and, unless init() is given one, OneSignalAppId);
 * messages come through a UnifiedPush distributor when one is installed.
 *
 * Set the handlers first, then call init(appId): a notification the user opened to start the app
 * reaches the opened handler once init() has run.
 *
 * Events (each setter takes over from the handler set before it):
 *   setNotificationWillShowInForegroundHandler(handler)
 *       handler(notification, complete): a notification arrived while the app is in front;
 *       complete(true) shows it, complete(false) does not. notification: { notificationId,
 *       title, body, additionalData, launchURL, rawPayload }
 *   setNotificationOpenedHandler(handler)     handler({ notification, action })
 *   addPermissionObserver(fn), addSubscriptionObserver(fn)          fn({ from, to })
 *   addEmailSubscriptionObserver(fn), addSMSSubscriptionObserver(fn) fn({ from, to }); the
 *       states say isEmailSubscribed / isSMSSubscribed
 *   setInAppMessageClickHandler(fn), setInAppMessageLifecycleHandlers({ onWillDisplay,
 *       onDidDisplay, onWillDismiss, onDidDismiss })   accepted; the desktop shows no in-app
 *       messages, so they are never called
 *
 * Promises:
 *   init(appId)                       -> undefined
 *   completeNotification(id, show)    -> undefined (what complete() above calls)
 *   getDeviceState()                  -> { userId, pushToken, isSubscribed, ... }
 *   userProvidedPrivacyConsent(), requiresUserPrivacyConsent(), isLocationShared() -> boolean
 *   getTriggerValueForKey(key)        -> the value, or null
 *   promptForPushNotificationsWithUserResponse(fallbackToSettings) -> accepted (boolean)
 *   registerForProvisionalAuthorization() -> accepted (boolean)
 *   setLanguage(code), setEmail(email, authHash), setUnauthenticatedEmail(email),
 *   logoutEmail()                     -> undefined
 *   getTags()                         -> the tags object
 *   postNotification(notification)    -> the service's answer
 *   setSMSNumber(number, authHash), setUnauthenticatedSMSNumber(number), logoutSMSNumber(),
 *   setExternalUserId(id, authHash?), removeExternalUserId(),
 *   enterLiveActivity(id, token), exitLiveActivity(id) -> the client's result object
 *   sendOutcome(name), sendUniqueOutcome(name), sendOutcomeWithValue(name, value)
 *                                     -> the outcome event (null for a unique one sent before)
 *   Calls of the same kind share one answer slot: a second call before the first one's answer
 *   takes its place, and only the second settles.
 *
 * No answer (they return undefined): setProvidesNotificationSettingsView(bool),
 *   setLogLevel(level, visualLevel), sendTags(object), sendTag(key, value), deleteTags(keys),
 *   deleteTag(key), disablePush(bool), setRequiresUserPrivacyConsent(bool),
 *   provideUserConsent(bool), setLaunchURLsInApp(bool), addTriggers(object),
 *   addTrigger(key, value), removeTriggersForKeys(keys), removeTriggerForKey(key),
 *   pauseInAppMessages(bool), promptLocation(), setLocationShared(bool),
 *   clearOneSignalNotifications(), unsubscribeWhenNotificationsAreDisabled(bool),
 *   removeNotification(id), removeGroupedNotifications(id)
 *
 * Failures reject with the page modules' one error ('tevara/error' of tevara.js); its
 * nativeMessage is the client's error object ({ error, returned, statusCode } where the service
 * answered), and for postNotification the service's answer itself.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('onesignal.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'OneSignalPush';

    tevara.define('onesignal-tevara-plugin/OneSignal', function (require, exports, module) {
        const exec = require('tevara/exec');
        const callService = require('tevara/call');

        function call(action, args, shape) {
            const answer = callService(SERVICE, action, args);
            return shape ? answer.then(shape) : answer;
        }

        // Events: every answer on the callback goes to the listener, as long as it is set.
        function listen(action, listener) {
            exec(
                function (event) {
                    if (typeof listener === 'function') {
                        listener(event);
                    }
                },
                null,
                SERVICE,
                action,
                []
            );
        }

        function tell(action, args) {
            exec(null, null, SERVICE, action, args);
        }

        function completeNotification(id, show) {
            tell('completeNotification', [id, show === true]);
            return Promise.resolve();
        }

        const value = function (answer) {
            return answer === null || answer === undefined ? null : answer.value;
        };
        const nothing = function () {
            return undefined;
        };

        module.exports = Object.freeze({
            init: function (appId) {
                tell('init', [appId === undefined ? null : appId]);
                return Promise.resolve();
            },
            setNotificationWillShowInForegroundHandler: function (handler) {
                listen('setNotificationWillShowInForegroundHandler', function (notification) {
                    handler(notification, function (show) {
                        return completeNotification(notification.notificationId, show);
                    });
                });
            },
            setNotificationOpenedHandler: function (handler) {
                listen('setNotificationOpenedHandler', handler);
            },
            completeNotification: completeNotification,
            addPermissionObserver: function (fn) {
                listen('addPermissionObserver', fn);
            },
            addSubscriptionObserver: function (fn) {
                listen('addSubscriptionObserver', fn);
            },
            addEmailSubscriptionObserver: function (fn) {
                listen('addEmailSubscriptionObserver', fn);
            },
            addSMSSubscriptionObserver: function (fn) {
                listen('addSMSSubscriptionObserver', fn);
            },
            setInAppMessageClickHandler: function (fn) {
                listen('setInAppMessageClickHandler', fn);
            },
            setInAppMessageLifecycleHandlers: function (handlers) {
                const given = handlers || {};
                listen('setOnWillDisplayInAppMessageHandler', given.onWillDisplay);
                listen('setOnDidDisplayInAppMessageHandler', given.onDidDisplay);
                listen('setOnWillDismissInAppMessageHandler', given.onWillDismiss);
                listen('setOnDidDismissInAppMessageHandler', given.onDidDismiss);
                tell('setInAppMessageLifecycleHandler', []);
            },

            getDeviceState: function () {
                return call('getDeviceState', []);
            },
            userProvidedPrivacyConsent: function () {
                return call('userProvidedPrivacyConsent', []);
            },
            requiresUserPrivacyConsent: function () {
                return call('requiresUserPrivacyConsent', [], value);
            },
            isLocationShared: function () {
                return call('isLocationShared', [], value);
            },
            getTriggerValueForKey: function (key) {
                return call('getTriggerValueForKey', [key], value);
            },
            promptForPushNotificationsWithUserResponse: function (fallbackToSettings) {
                return call('promptForPushNotificationsWithUserResponse',
                    [fallbackToSettings === true]);
            },
            registerForProvisionalAuthorization: function () {
                return call('registerForProvisionalAuthorization', [], function (answer) {
                    return answer !== null && answer.accepted === 'true';
                });
            },
            setLanguage: function (code) {
                return call('setLanguage', [code], nothing);
            },
            getTags: function () {
                return call('getTags', []);
            },
            postNotification: function (notification) {
                return call('postNotification', [notification]);
            },
            setEmail: function (email, authHash) {
                return call('setEmail', [email, authHash], nothing);
            },
            setUnauthenticatedEmail: function (email) {
                return call('setUnauthenticatedEmail', [email], nothing);
            },
            logoutEmail: function () {
                return call('logoutEmail', [], nothing);
            },
            setSMSNumber: function (number, authHash) {
                return call('setSMSNumber', [number, authHash]);
            },
            setUnauthenticatedSMSNumber: function (number) {
                return call('setUnauthenticatedSMSNumber', [number]);
            },
            logoutSMSNumber: function () {
                return call('logoutSMSNumber', []);
            },
            setExternalUserId: function (id, authHash) {
                return call('setExternalUserId', authHash === undefined ? [id] : [id, authHash]);
            },
            removeExternalUserId: function () {
                return call('removeExternalUserId', []);
            },
            enterLiveActivity: function (id, token) {
                return call('enterLiveActivity', [id, token]);
            },
            exitLiveActivity: function (id) {
                return call('exitLiveActivity', [id]);
            },
            sendOutcome: function (name) {
                return call('sendOutcome', [name]);
            },
            sendUniqueOutcome: function (name) {
                return call('sendUniqueOutcome', [name]);
            },
            sendOutcomeWithValue: function (name, amount) {
                return call('sendOutcomeWithValue', [name, amount]);
            },

            setProvidesNotificationSettingsView: function (provides) {
                tell('setProvidesNotificationSettingsView', [provides === true]);
            },
            setLogLevel: function (level, visualLevel) {
                tell('setLogLevel', [level, visualLevel]);
            },
            sendTags: function (tags) {
                tell('sendTags', [tags]);
            },
            sendTag: function (key, tagValue) {
                const tags = {};
                tags[key] = tagValue;
                tell('sendTags', [tags]);
            },
            deleteTags: function (keys) {
                tell('deleteTags', Array.isArray(keys) ? keys.slice() : []);
            },
            deleteTag: function (key) {
                tell('deleteTags', [key]);
            },
            disablePush: function (disabled) {
                tell('disablePush', [disabled === true]);
            },
            setRequiresUserPrivacyConsent: function (required) {
                tell('setRequiresUserPrivacyConsent', [required === true]);
            },
            provideUserConsent: function (granted) {
                tell('provideUserConsent', [granted === true]);
            },
            setLaunchURLsInApp: function (inApp) {
                tell('setLaunchURLsInApp', [inApp === true]);
            },
            addTriggers: function (triggers) {
                tell('addTriggers', [triggers]);
            },
            addTrigger: function (key, triggerValue) {
                const triggers = {};
                triggers[key] = triggerValue;
                tell('addTriggers', [triggers]);
            },
            removeTriggersForKeys: function (keys) {
                tell('removeTriggersForKeys', [keys]);
            },
            removeTriggerForKey: function (key) {
                tell('removeTriggersForKeys', [[key]]);
            },
            pauseInAppMessages: function (paused) {
                tell('pauseInAppMessages', [paused === true]);
            },
            promptLocation: function () {
                tell('promptLocation', []);
            },
            setLocationShared: function (shared) {
                tell('setLocationShared', [shared === true]);
            },
            clearOneSignalNotifications: function () {
                tell('clearOneSignalNotifications', []);
            },
            unsubscribeWhenNotificationsAreDisabled: function (unsubscribe) {
                tell('unsubscribeWhenNotificationsAreDisabled', [unsubscribe === true]);
            },
            removeNotification: function (id) {
                tell('removeNotification', [id]);
            },
            removeGroupedNotifications: function (id) {
                tell('removeGroupedNotifications', [id]);
            },
        });
    });

    tevara.plugins.OneSignal = tevara.require('onesignal-tevara-plugin/OneSignal');
})();
