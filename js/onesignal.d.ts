/*
 * onesignal.d.ts: the types of onesignal.js (tevara.plugins.OneSignal).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.OneSignal {
    interface Notification {
        notificationId: string;
        title: string | null;
        body: string | null;
        additionalData: Record<string, unknown> | null;
        launchURL: string | null;
        /** The message as it came. */
        rawPayload: string;
    }

    interface OpenedResult {
        notification: Notification;
        action: { type: number };
    }

    /** What an observer hears: the state before and after. */
    interface StateChanges<State> {
        from: State;
        to: State;
    }
    interface PermissionState {
        hasPrompted: boolean;
        provisional: boolean;
        /** 2 once permission was asked for, 0 before. */
        status: number;
    }
    interface PushSubscriptionState {
        userId: string | null;
        pushToken: string | null;
        isSubscribed: boolean;
        isPushDisabled: boolean;
    }
    interface EmailSubscriptionState {
        emailUserId: string | null;
        emailAddress: string | null;
        isEmailSubscribed: boolean;
    }
    interface SMSSubscriptionState {
        smsUserId: string | null;
        smsNumber: string | null;
        isSMSSubscribed: boolean;
    }

    interface DeviceState {
        hasNotificationPermission: boolean;
        isPushDisabled: boolean;
        isSubscribed: boolean;
        userId: string | null;
        pushToken: string | null;
        notificationPermissionStatus: number;
        emailUserId: string | null;
        emailAddress: string | null;
        isEmailSubscribed: boolean;
        smsUserId: string | null;
        smsNumber: string | null;
        isSMSSubscribed: boolean;
    }

    interface OutcomeEvent {
        session: string;
        notification_ids: string[];
        id: string;
        timestamp: number;
        weight: number;
    }

    /** The client's answer to the calls that change a subscription. */
    type ClientResult = Record<string, unknown>;

    /** In-app messages: accepted, never shown on the desktop. */
    interface InAppMessageAction {
        clickName: string | null;
        clickUrl: string | null;
        firstClick: boolean;
        closesMessage: boolean;
        outcomes: unknown;
        tags: unknown;
    }
    interface InAppMessageLifecycleHandlers {
        onWillDisplay?: (message: unknown) => void;
        onDidDisplay?: (message: unknown) => void;
        onWillDismiss?: (message: unknown) => void;
        onDidDismiss?: (message: unknown) => void;
    }

    type TagValue = string | number;

    interface Module {
        /** appId: config.xml's OneSignalAppId when not given. */
        init(appId?: string): Promise<void>;

        // Events: each setter takes over from the handler set before.
        /** complete(true) shows the notification, complete(false) does not. */
        setNotificationWillShowInForegroundHandler(
            handler: (
                notification: Notification,
                complete: (show: boolean) => Promise<void>
            ) => void
        ): void;
        setNotificationOpenedHandler(handler: (result: OpenedResult) => void): void;
        completeNotification(id: string, show: boolean): Promise<void>;
        addPermissionObserver(fn: (changes: StateChanges<PermissionState>) => void): void;
        addSubscriptionObserver(fn: (changes: StateChanges<PushSubscriptionState>) => void): void;
        addEmailSubscriptionObserver(
            fn: (changes: StateChanges<EmailSubscriptionState>) => void
        ): void;
        addSMSSubscriptionObserver(fn: (changes: StateChanges<SMSSubscriptionState>) => void): void;
        setInAppMessageClickHandler(fn: (action: InAppMessageAction) => void): void;
        setInAppMessageLifecycleHandlers(handlers: InAppMessageLifecycleHandlers): void;

        // Calls of the same kind share one answer slot: only the later of two settles.
        getDeviceState(): Promise<DeviceState>;
        userProvidedPrivacyConsent(): Promise<boolean>;
        requiresUserPrivacyConsent(): Promise<boolean>;
        isLocationShared(): Promise<boolean>;
        /** The value, or null. */
        getTriggerValueForKey(key: string): Promise<unknown>;
        /** Resolves with whether permission was given. */
        promptForPushNotificationsWithUserResponse(fallbackToSettings?: boolean): Promise<boolean>;
        registerForProvisionalAuthorization(): Promise<boolean>;
        setLanguage(code: string): Promise<void>;
        getTags(): Promise<Record<string, TagValue>>;
        /** Resolves with the service's answer; its error's nativeMessage is that answer too. */
        postNotification(notification: Record<string, unknown>): Promise<unknown>;
        setEmail(email: string, authHash?: string): Promise<void>;
        setUnauthenticatedEmail(email: string): Promise<void>;
        logoutEmail(): Promise<void>;
        setSMSNumber(number: string, authHash?: string): Promise<ClientResult>;
        setUnauthenticatedSMSNumber(number: string): Promise<ClientResult>;
        logoutSMSNumber(): Promise<ClientResult>;
        setExternalUserId(id: string, authHash?: string): Promise<ClientResult>;
        removeExternalUserId(): Promise<ClientResult>;
        enterLiveActivity(id: string, token: string): Promise<ClientResult>;
        exitLiveActivity(id: string): Promise<ClientResult>;
        sendOutcome(name: string): Promise<OutcomeEvent>;
        /** null when this outcome was sent before in this run of the app. */
        sendUniqueOutcome(name: string): Promise<OutcomeEvent | null>;
        sendOutcomeWithValue(name: string, value: number): Promise<OutcomeEvent>;

        // No answer.
        setProvidesNotificationSettingsView(provides: boolean): void;
        setLogLevel(level: number, visualLevel: number): void;
        sendTags(tags: Record<string, TagValue>): void;
        sendTag(key: string, value: TagValue): void;
        deleteTags(keys: string[]): void;
        deleteTag(key: string): void;
        disablePush(disabled: boolean): void;
        setRequiresUserPrivacyConsent(required: boolean): void;
        provideUserConsent(granted: boolean): void;
        setLaunchURLsInApp(inApp: boolean): void;
        addTriggers(triggers: Record<string, unknown>): void;
        addTrigger(key: string, value: unknown): void;
        removeTriggersForKeys(keys: string[]): void;
        removeTriggerForKey(key: string): void;
        pauseInAppMessages(paused: boolean): void;
        promptLocation(): void;
        setLocationShared(shared: boolean): void;
        clearOneSignalNotifications(): void;
        unsubscribeWhenNotificationsAreDisabled(unsubscribe: boolean): void;
        removeNotification(id: number): void;
        removeGroupedNotifications(id: string): void;
    }
}

declare namespace Tevara {
    interface Modules {
        'onesignal-tevara-plugin/OneSignal': OneSignal.Module;
    }
    interface Plugins {
        OneSignal: OneSignal.Module;
    }
}
